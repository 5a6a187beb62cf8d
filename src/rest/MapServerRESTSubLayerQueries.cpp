/*
 * Runs identify and find requests for one sublayer and turns the JSON rows of the answer into
 * result objects. Both methods build a parameter object, describe the layer either as a dynamic
 * layer or by id with its filter and time options, and pass it to SendQuery with a function that
 * makes one result per row. Identify takes size, extent and resolution from the display it is
 * given, while Find has none and relies on the parent for the time. The search fields come from
 * the layer's description and are kept after the first call.
 */
#include "framework/SafeArray.h"
#include "layer/ImageView.h"
#include "platform/Geodatabase.h"
#include "platform/GeometryJson.h"
#include "rest/MapServerRESTLayer.h"
#include "rest/MapServerRESTSubLayer.h"
#include "rest/ProxyFeature.h"
#include "rest/RequestParameters.h"

namespace
{

// In pixels.
constexpr long identifyTolerance = 2;

TextView GeometryTypeWord(IGeometry* shape)
{
    const GeometryType type = Get(shape, &IGeometry::get_GeometryType);
    // A type outside the range from Point to Envelope is sent as a point.
    return GeometryTypeName(type >= GeometryType::Point && type <= GeometryType::Envelope ? type : GeometryType::Point);
}

BString TextMember(IJSONObject* row, TextView name)
{
    return BString(Json::Text(row, name).value_or(L""));
}

// Null for a row without a readable one.
ComPtr<IGeometry> ShapeIn(IJSONObject* row)
{
    ComPtr<IGeometry> shape;
    if (const auto json = Json::Object(row, L"geometry"))
    {
        // The row names its geometry type next to the geometry, and the converter has to be told
        // it. If the conversion yields nothing, shape stays null and the row is still used.
        const GeometryType type = GeometryTypeFromName(TextMember(row, L"geometryType"));
        const auto converter = Create<IJSONGeometryConverter>(CLSID_JSONGeometryConverter);
        converter->ToGeometry(json, type, nullptr, VARIANT_FALSE, &shape);
    }
    return shape;
}

ComPtr<IPropertySet> AttributesIn(IJSONObject* row)
{
    auto attributes = Create<IPropertySet>(CLSID_PropertySet);
    for (const Property& member : Json::Members(Json::Object(row, L"attributes")))
        attributes->SetProperty(BString(member.name), member.value);
    return attributes;
}

ComPtr<IUnknown> MakeIdentifyObject(IJSONObject* json, long)
{
    const auto object = Create<IIdentifyObject>(CLSID_SimpleMapServerIdentifyObject);
    // SendQuery passes null for a row that is not a JSON object. The empty result keeps the list
    // as long as the answer.
    if (!json)
        return object;

    const BString value = TextMember(json, L"value");
    const auto row = Create<IIdentifyResultRow>(CLSID_IdentifyResultRow);
    row->put_LayerId(Json::Long(json, L"layerId").value_or(-1));
    row->putref_Shape(ShapeIn(json));
    row->putref_Attributes(AttributesIn(json));
    ThrowIfFailed(row->put_Value(value));
    // The row's value doubles as the name of the object.
    ThrowIfFailed(object->put_Name(value));
    Require<IMapServerIdentifyObject>(object)->putref_Row(row);
    return object;
}

// The answer names no object id, so the row's position stands in for it.
ComPtr<IUnknown> MakeFindResult(IJSONObject* json, long position, ILayer* layer)
{
    const auto result = Create<IFindResult2>(CLSID_FindResult);
    if (!json)
        return result;

    ThrowIfFailed(result->put_LayerName(TextMember(json, L"layerName")));
    ThrowIfFailed(result->put_FoundFieldName(TextMember(json, L"foundFieldName")));
    ThrowIfFailed(result->put_Value(TextMember(json, L"value")));
    const auto holder = Require<IFindResultFeature>(result);
    holder->putref_Layer(layer);
    holder->putref_Feature(MakeProxyFeature(position, ShapeIn(json), AttributesIn(json)));
    return result;
}

} // namespace

HRESULT MapServerRESTSubLayer::Identify(IDisplay* display, IGeometry* shape, ITrackCancel*, IArray** results) noexcept
try
{
    RETURN_IF_FAILED(ClearOut(results));
    // A group has nothing of its own to identify. The results stay null and S_FALSE says so
    // without an error.
    if (hasSubLayers_)
        return S_FALSE;
    if (!display)
        return FailIdentifyWithoutDisplay();
    if (!shape)
        return E_POINTER;

    const auto parameters = BuildIdentifyParameters(display);
    Json::Set(parameters, L"geometry", GeometryJson(shape).Get());
    Json::Set(parameters, L"geometryType", GeometryTypeWord(shape));
    Json::Set(parameters, L"f", L"json");
    Json::Set(parameters, L"tolerance", identifyTolerance);
    return SendQuery(L"identify", parameters, MakeIdentifyObject, results);
}
CATCH_RETURN()

ComPtr<IJSONObject> MapServerRESTSubLayer::BuildIdentifyParameters(IDisplay* display)
{
    const auto transformation = Get(display, &IDisplay::get_DisplayTransformation);
    const RECT frame = Get(transformation, &IDisplayTransformation::get_DeviceFrame);
    // The parent's last resolution, or the default of an ImageView without a parent, is only a
    // start: a transformation that knows its output resolution overwrites it.
    double dpi = parent_ ? parent_->LastDpi() : ImageView().dpi;
    if (const auto output = As<IOutputTransformation>(transformation))
        output->get_OutputResolution(&dpi);
    const auto mapExtent = GeometryJson(Get(transformation, &IDisplayTransformation::get_VisibleBounds));

    auto parameters = Json::NewObject();
    // Width, height and resolution, such as 800,600,96 for a frame of 800 by 600. The resolution
    // is cut off first, as %.0f would round: 96.7 gives 96, not 97.
    Json::Set(parameters, L"imageDisplay",
              Format(L"%ld,%ld,%.0f", frame.right - frame.left, frame.bottom - frame.top, std::trunc(dpi)));
    Json::Set(parameters, L"mapExtent", mapExtent.Get());
    AddSpatialReference(parameters, L"sr", mapExtent);
    if (parent_)
        AddTime(parameters, parent_->RequestTime(display));
    // The dynamic description takes the place of the layer id, the filter and the time options, so
    // none of them is added after it.
    if (AddDynamicLayer(parameters))
        return parameters;

    // For layer 3 this gives all:3, so the request is limited to this one layer.
    Json::Set(parameters, L"layers", Format(L"all:%ld", layerId_));
    AddDefinitionExpression(parameters);
    AddOwnTimeOptions(parameters);
    return parameters;
}

// What the map shows of the layer depends on these, so a search must be given them too.
void MapServerRESTSubLayer::AddOwnTimeOptions(IJSONObject* parameters)
{
    // Collected into a fresh object, because a group adds the options of its visible descendants
    // and timeOptions_ must not take those in.
    const auto timeOptions = Json::NewObject();
    CollectOwnTimeOptions(timeOptions);
    AddTimeOptions(parameters, timeOptions);
}

// The service knows a web map's dynamic layer only by its description.
bool MapServerRESTSubLayer::AddDynamicLayer(IJSONObject* parameters) const
{
    if (!supportsDynamicLayers_ || !webMapLayer_)
        return false;
    // The service expects an array, so the single description is put in brackets.
    Json::Set(parameters, L"dynamicLayers", Concat(L'[', Json::ToString(webMapLayer_), L']'));
    return true;
}

void MapServerRESTSubLayer::AddDefinitionExpression(IJSONObject* parameters) const
{
    if (!definitionExpression_.empty())
        Json::Set(parameters, L"layerDefs", definitionExpression_);
}

HRESULT MapServerRESTSubLayer::Find(BSTR text, VARIANT_BOOL contains, VARIANT fields, ITrackCancel*,
                                    IArray** results) noexcept
try
{
    RETURN_IF_FAILED(ClearOut(results));
    const auto parameters = Json::NewObject();
    Json::Set(parameters, L"f", L"json");
    Json::Set(parameters, L"searchText", TextView(text));
    Json::Set(parameters, L"contains", contains != VARIANT_FALSE);
    // Field names are joined with commas, so NAME and CITY are sent as NAME,CITY.
    Json::Set(parameters, L"searchFields", Join(SafeArray(fields).Texts(), L","));
    if (!AddDynamicLayer(parameters))
    {
        Json::Set(parameters, L"layers", layerId_);
        AddDefinitionExpression(parameters);
        AddOwnTimeOptions(parameters);
    }
    // Find has no display of its own: it searches what the last draw showed.
    if (parent_)
        AddTime(parameters, parent_->RequestTime(nullptr));
    // Capturing this is enough, as SendQuery calls the function only before it returns.
    const auto make = [this](IJSONObject* row, long position) { return MakeFindResult(row, position, this); };
    return SendQuery(L"find", parameters, make, results);
}
CATCH_RETURN()

HRESULT MapServerRESTSubLayer::SendQuery(TextView operation, IJSONObject* parameters, const ResultMaker& make,
                                         IArray** results)
{
    // Without a proxy there is nobody to ask, which counts as no result, while a failed or empty
    // answer below is an error.
    if (!proxy_)
        return S_FALSE;
    ComPtr<IJSONObject> answer;
    if (FAILED(proxy_->SendJSONRequest(nullptr, BString(operation), parameters, &answer)) || !answer)
        return E_FAIL;

    const auto list = Create<IArray>(CLSID_Array);
    long position = 0;
    // Positions count from 0 in the order of the answer, and Find uses them as feature ids. An
    // answer without results gives an empty array and not a null one.
    for (const Variant& row : Json::Values(Json::Array(answer, L"results")))
        RETURN_IF_FAILED(list->Add(make(As<IJSONObject>(ObjectOf(row)), position++)));
    return Answer(results, list);
}

HRESULT MapServerRESTSubLayer::get_SearchFields(VARIANT* fields) noexcept
try
{
    RETURN_IF_FAILED(ClearOut(fields));
    if (!searchFields_)
    {
        std::vector<String> names;
        for (const auto& field : Json::Objects(Json::Array(LayerDescription(), L"fields")))
        {
            const BString alias = TextMember(field, L"alias");
            // The alias is preferred, and the plain name is used only if the alias is missing or
            // empty.
            names.push_back(alias.empty() ? TextMember(field, L"name").Text() : alias.Text());
        }
        // An empty list is kept as an empty Variant, so a layer without fields is not asked about
        // again.
        searchFields_ = names.empty() ? Variant() : SafeArray::ToVariant(names);
    }
    return Answer(fields, *searchFields_);
}
CATCH_RETURN()
