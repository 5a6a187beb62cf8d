#include "server/RestParameters.h"

#include "platform/GeometryJson.h"
#include "platform/MapJson.h"

namespace
{

TextView FormatName(MapImageFormat format)
{
    switch (format)
    {
    case MapImageFormat::Bmp:
    case MapImageFormat::Dib: return L"bmp";
    case MapImageFormat::Jpg: return L"jpg";
    case MapImageFormat::Tiff: return L"tiff";
    case MapImageFormat::Png8: return L"png8";
    case MapImageFormat::Png24: return L"png24";
    case MapImageFormat::Gif: return L"gif";
    default: return L"png32";
    }
}

// An empty list would leave the choice to the service, so it names a layer that does not exist.
String IdList(std::span<const long> ids)
{
    std::vector<String> texts;
    for (const long id : ids)
        texts.push_back(Format(L"%ld", id));
    return ids.empty() ? L"-1" : Join(texts, L",");
}

ComPtr<IJSONObject> ToJson(IGeometry* geometry)
{
    const auto json = Json::NewObject();
    const auto converter = Create<IJSONGeometryConverter>(CLSID_JSONGeometryConverter);
    ThrowIfFailed(converter->GeometryToJSON(geometry, VARIANT_FALSE, json));
    return json;
}

void AddSpatialReference(IJSONObject* parameters, TextView name, ISpatialReference* reference)
{
    if (reference)
        Json::Set(parameters, name, JSONDeserializerPlexa::GetRestSpatialReference(reference));
}

ComPtr<IJSONObject> ToJson(const LayerTimeOptions& options)
{
    const auto json = Json::NewObject();
    Json::Set(json, L"useTime", options.useTime != VARIANT_FALSE);
    Json::Set(json, L"timeDataCumulative", options.cumulative != VARIANT_FALSE);
    Json::Set(json, L"timeOffset", options.offset);
    Json::Set(json, L"timeOffsetUnits", PlexaXTimeHelpers::ConvertTimeUnitsToXMLString(options.offsetUnits));
    return json;
}

// The definition expressions of the layers and, when a time is given, that time and their time options.
void AddFilters(IJSONObject* parameters, const MapRequestDescription& map, std::span<const long> layers,
                ITimeValue* time)
{
    const auto expressions = Json::NewObject();
    const auto timeOptions = Json::NewObject();
    for (const auto& [id, layer] : map.Descriptions())
    {
        if (std::ranges::find(layers, id) == layers.end())
            continue;
        if (!layer->expression.empty())
            Json::Set(expressions, Format(L"%ld", id), layer->expression);
        Json::Set(timeOptions, Format(L"%ld", id), ToJson(layer->time));
    }
    if (Get(expressions, &IJSONObject::get_MemberCount) > 0)
        Json::Set(parameters, L"layerDefs", expressions);
    if (time)
    {
        Json::Set(parameters, L"time", TimeParameterText(time));
        Json::Set(parameters, L"layerTimeOptions", timeOptions);
    }
}

// The factor that brings an image within the service's limits.
double ShrinkFactor(IJSONObject* description, SIZE size)
{
    double factor = 1;
    for (const auto& [name, wanted] : {std::pair{L"maxImageWidth", size.cx}, {L"maxImageHeight", size.cy}})
    {
        if (const long limit = Json::Long(description, name).value_or(0); limit > 0 && wanted > limit)
            factor = std::min(factor, static_cast<double>(limit) / wanted);
    }
    return factor;
}

} // namespace

std::vector<long> ShownLayers(IJSONObject* description, const MapRequestDescription& map, std::span<const long> roots)
{
    struct Node
    {
        long parent;
        bool visible;
    };
    const auto descriptions = map.Descriptions();
    std::map<long, Node> nodes;
    std::vector<long> leaves;
    for (const auto& layer : Json::Objects(Json::Array(description, L"layers")))
    {
        const long id = Json::Long(layer, L"id").value_or(-1);
        const auto described = descriptions.find(id);
        const bool visible = map.layers ? described != descriptions.end() && described->second->visible
                                        : Json::Boolean(layer, L"defaultVisibility").value_or(true);
        const Node node{Json::Long(layer, L"parentLayerId").value_or(-1), visible};
        if (id >= 0 && nodes.emplace(id, node).second && Json::Count(Json::Array(layer, L"subLayerIds")) == 0)
            leaves.push_back(id);
    }

    const auto isHidden = [&](long id) {
        // Counting the steps ends a chain of parents that runs in a circle.
        for (size_t step = 0; step < nodes.size() && nodes.contains(id); ++step, id = nodes[id].parent)
        {
            if (std::ranges::find(roots, id) != roots.end())
                return false;
            if (!nodes[id].visible)
                return true;
        }
        return !roots.empty();
    };
    std::erase_if(leaves, isHidden);
    return leaves;
}

ComPtr<IJSONObject> ExportParameters(IJSONObject* description, const MapRequestDescription& map,
                                     const ImageRequestDescription& image)
{
    const auto& display = RequestOf<ImageRequestDisplay>(image.display);
    const auto& type = RequestOf<ImageRequestType>(image.type);
    const double shrink = ShrinkFactor(description, display.size);
    const auto shrunk = [=](long pixels) { return std::max(std::lround(pixels * shrink), 1L); };
    const auto extent = map.Extent();
    const auto layers = ShownLayers(description, map);

    const auto parameters = Json::NewObject();
    Json::Set(parameters, L"f", type.returnKind == ImageReturnKind::Data ? L"image" : L"json");
    Json::Set(parameters, L"format", FormatName(type.format));
    Json::Set(parameters, L"transparent", map.transparentColor != nullptr);
    Json::Set(parameters, L"size", Format(L"%ld,%ld", shrunk(display.size.cx), shrunk(display.size.cy)));
    Json::Set(parameters, L"dpi", display.Dpi() * shrink);
    Json::Set(parameters, L"bbox", ToJson(extent));
    AddSpatialReference(parameters, L"bboxSR", SpatialReferenceOf(extent));
    AddSpatialReference(parameters, L"imageSR", SpatialReferenceOf(extent));
    if (map.layers)
        Json::Set(parameters, L"layers", Concat(L"show:", IdList(layers)));
    AddFilters(parameters, map, layers, map.time);
    return parameters;
}

ComPtr<IJSONObject> IdentifyParameters(const MapRequestDescription& map, const ImageRequestDisplay& display,
                                       IGeometry* geometry, long tolerance, bool topmostOnly,
                                       std::span<const long> layers)
{
    // The shapes come back in the spatial reference of the one that is asked with.
    const auto extent = map.Extent();
    ThrowIfFailed(extent->Project(SpatialReferenceOf(geometry)));

    const auto parameters = Json::NewObject();
    Json::Set(parameters, L"f", L"json");
    Json::Set(parameters, L"geometry", ToJson(geometry));
    Json::Set(parameters, L"geometryType", GeometryTypeName(ShapeOf(geometry).type));
    Json::Set(parameters, L"tolerance", tolerance);
    Json::Set(parameters, L"mapExtent", ToJson(extent));
    AddSpatialReference(parameters, L"sr", SpatialReferenceOf(extent));
    const auto [width, height] = display.size;
    Json::Set(parameters, L"imageDisplay",
              Format(L"%ld,%ld,%.0f", std::max(width, 1L), std::max(height, 1L), display.Dpi()));
    Json::Set(parameters, L"layers", Concat(topmostOnly ? L"top:" : L"all:", IdList(layers)));
    AddFilters(parameters, map, layers, map.time);
    return parameters;
}

ComPtr<IJSONObject> FindParameters(const MapRequestDescription& map, TextView text, bool contains, TextView fields,
                                   std::span<const long> layers)
{
    const auto parameters = Json::NewObject();
    Json::Set(parameters, L"f", L"json");
    Json::Set(parameters, L"searchText", text);
    Json::Set(parameters, L"contains", contains);
    Json::Set(parameters, L"searchFields", fields);
    Json::Set(parameters, L"layers", IdList(layers));
    AddSpatialReference(parameters, L"sr", map.reference);
    AddFilters(parameters, map, layers, nullptr);
    return parameters;
}
