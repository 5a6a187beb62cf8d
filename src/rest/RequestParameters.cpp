#include "rest/RequestParameters.h"

#include "platform/GeometryJson.h"
#include "platform/MapJson.h"

ComPtr<IJSONObject> GeometryJson(IGeometry* geometry)
{
    const auto converter = Create<IJSONGeometryConverter>(CLSID_JSONGeometryConverter);
    const auto envelope = As<IEnvelope>(geometry);
    auto json = Json::NewObject();
    ThrowIfFailed(envelope ? converter->EnvelopeToJSON(envelope, VARIANT_FALSE, json)
                           : converter->GeometryToJSON(geometry, VARIANT_FALSE, json));
    return json;
}

void AddSpatialReference(IJSONObject* parameters, TextView name, IJSONObject* geometryJson)
{
    const auto reference = Json::Object(geometryJson, L"spatialReference");
    if (const long wkid = Json::Long(reference, L"wkid").value_or(0); wkid >= 1)
        Json::Set(parameters, name, wkid);
    else if (reference)
        Json::Set(parameters, name, reference.Get());
}

void AddTime(IJSONObject* parameters, ITimeValue* time)
{
    if (time)
        Json::Set(parameters, L"time", JSONSerializerPlexa::TimeValueToParameterStr(time));
}

void AddTimeOptions(IJSONObject* parameters, IJSONObject* optionsByLayer)
{
    if (Get(optionsByLayer, &IJSONObject::get_MemberCount) > 0)
        Json::Set(parameters, L"layerTimeOptions", optionsByLayer);
}
