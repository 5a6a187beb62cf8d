#include "featureservice/datasource/ServiceQuery.h"

#include "featureservice/datasource/ServiceRequests.h"
#include "platform/GeometryJson.h"
#include "platform/Time.h"

namespace
{

std::span<const long> EntriesOf(const VARIANT& fieldMap) noexcept
{
    if (fieldMap.vt != (VT_ARRAY | VT_I4) || !fieldMap.parray || fieldMap.parray->cDims != 1)
        return {};
    return {static_cast<const long*>(fieldMap.parray->pvData), fieldMap.parray->rgsabound[0].cElements};
}

String OutFields(IFields* requestedFields)
{
    std::vector<String> names;
    for (IFieldInfo* field : FieldsOf(requestedFields))
        if (Get(field, &IFieldInfo::get_Type) != FieldType::Geometry)
            names.push_back(Get(field, &IFieldInfo::get_Name));
    return Join(names, L",");
}

// An object without members for a table.
ComPtr<IJSONObject> SpatialReferenceJson(const FeatureServiceLayerInfo& layer)
{
    ComPtr<ISpatialReference> reference;
    ThrowIfFailed(layer.IsTable() ? S_OK : layer.get_SpatialReference(&reference));
    const auto json = Create<IJSONObject>(CLSID_EditableJSONObject);
    ThrowIfFailed(Create<IJSONGeometryConverter>(CLSID_JSONGeometryConverter)->SpatialReferenceToJSON(reference, json));
    return json;
}

String WhereText(const FeatureServiceLayerInfo& layer, const ServiceQuery& query)
{
    if (!query.objectId)
        return query.where;
    const auto field = FieldAt(layer.fieldNameMap.serviceFields, layer.oidFieldIndex);
    return Format(L"%s=%ld", Get(field, &IFieldInfo::get_Name), *query.objectId);
}

String EnvelopeText(const WKSEnvelope& box)
{
    return Format(L"%s, %s, %s, %s", ValueToUSString(box.xMin), ValueToUSString(box.yMin), ValueToUSString(box.xMax),
                  ValueToUSString(box.yMax));
}

String ObjectIdsText(IObjectIdSet* set)
{
    ThrowIfFailed(set->Reset());
    std::vector<String> ids;
    for (long count = Get(set, &IObjectIdSet::get_Count); count > 0; --count)
    {
        long id = 0;
        if (set->Next(&id) != S_OK)
            throw ComFailure{E_FAIL};
        ids.push_back(LongToText(id));
    }
    return Join(ids, L", ");
}

void AddExtraPairs(IJSONObject* parameters, IPropertySet* pairs)
{
    for (const auto& [name, value] : AllProperties(pairs))
    {
        if (value.vt == VT_BSTR && !value.bstrVal)
            Json::SetValue(parameters, name, Variant::Null());
        else if (value.vt == VT_BOOL || value.vt == VT_BSTR || As<IJSONArray>(ObjectOf(value)) ||
                 As<IJSONObject>(ObjectOf(value)))
            Json::SetValue(parameters, name, value);
    }
}

} // namespace

ComPtr<IFields> RequestedFields(const FeatureServiceLayerInfo& layer, const VARIANT& fieldMap)
{
    ComPtr<IFields> copy;
    ThrowIfFailed(layer.get_ServiceFields(&copy));
    const auto fields = FieldsOf(copy);
    const auto places = EntriesOf(fieldMap);
    if (places.size() < fields.size())
        throw ComFailure{E_INVALIDARG};

    std::vector<IFieldInfo*> ordered(fields.size());
    for (size_t index = 0; index < fields.size(); ++index)
    {
        if (places[index] == fieldNotWanted)
            continue;
        if (places[index] < 0 || places[index] >= std::ssize(ordered))
            throw ComFailure{E_INVALIDARG};
        ordered[places[index]] = fields[index];
    }

    const auto requested = Create<IFieldsSetup>(CLSID_Fields);
    for (IFieldInfo* field : ordered)
        ThrowIfFailed(field ? requested->AddField(field) : S_OK);
    return requested;
}

ComPtr<IJSONObject> QueryParameters(const FeatureServiceLayerInfo& layer, const ServiceQuery& query,
                                    IFields* requestedFields, IPropertySet* extraPairs)
{
    const auto box = BoundsOf(query.envelope);
    const String ids = query.objectIdSet ? ObjectIdsText(query.objectIdSet) : String();
    if ((query.objectIdSet && ids.empty()) || (query.envelope && !box && !layer.IsTable()))
        return nullptr;

    const bool withGeometry = FieldIndex(requestedFields, FieldType::Geometry) >= 0;
    const auto parameters = JsonParameters();
    Json::Set(parameters, L"where", WhereText(layer, query));
    Json::Set(parameters, L"outFields", OutFields(requestedFields));
    Json::Set(parameters, L"returnGeometry", withGeometry);
    Json::Set(parameters, L"returnIdsOnly", false);
    if (withGeometry && !query.objectId)
        Json::Set(parameters, L"outSR", SpatialReferenceJson(layer).Get());
    if (box)
    {
        Json::Set(parameters, L"geometry", EnvelopeText(*box));
        Json::Set(parameters, L"geometryType", L"tolmGeometryEnvelope");
        Json::Set(parameters, L"spatialRel",
                  query.strictSearch ? L"tolmSpatialRelIntersects" : L"tolmSpatialRelEnvelopeIntersects");
        Json::Set(parameters, L"inSR", SpatialReferenceJson(layer).Get());
    }
    if (query.maxAllowableOffset != 0)
        Json::Set(parameters, L"maxAllowableOffset", query.maxAllowableOffset);
    if (const String time = TimeParameterText(query.timeValue); !time.empty())
        Json::Set(parameters, L"time", time);
    if (!ids.empty())
        Json::Set(parameters, L"objectIds", ids);
    AddExtraPairs(parameters, extraPairs);
    if (layer.hasM)
        Json::Set(parameters, L"returnM", true);
    if (layer.hasZ)
        Json::Set(parameters, L"returnZ", true);
    return parameters;
}
