/*
 * Reads what a WMS service says of itself into a tree of layers, and writes the map requests that
 * fit it. FetchWmsCapabilities settles the version before it reads the layers, because the version
 * decides in which order the numbers of a bounding box are understood. Boxes are held easting
 * first, and GetMapUrl turns them back into the order that the service expects. Layers point to
 * their parents, and SystemText and ExtentIn climb that chain for what a layer does not state
 * itself.
 */
#include "ogc/WmsCapabilities.h"

#include "ogc/Ows.h"
#include "platform/Url.h"

namespace
{
// ReadLayer asks this for boxes that come in and GetMapUrl for boxes that go out, so both must
// keep using the same test. A system written without "EPSG", such as CRS:84, stays easting first
// even in version 1.3.0.
bool IsWrittenNorthingFirst(const WmsCapabilities& service, TextView system)
{
    return service.HasOrderedAxes() && ContainsNoCase(system, L"EPSG") && IsNorthingFirst(CodeOfCrs(system));
}

WKSEnvelope Swapped(const WKSEnvelope& box) noexcept
{
    return {box.yMin, box.xMin, box.yMax, box.xMax};
}

// Goes through a spatial reference instead of using the number in the text directly, so that the
// result can be compared with EpsgCodeOf for a reference that the map holds.
long EpsgCodeOfCrs(TextView crs)
{
    return EpsgCodeOf(SpatialReferenceFromCode(CodeOfCrs(crs)));
}

std::optional<WKSEnvelope> ParseBox(TextView xMin, TextView yMin, TextView xMax, TextView yMax)
{
    const auto value = [](TextView text) { return ParseDouble(text).value_or(Vertex::none); };
    const WKSEnvelope box{value(xMin), value(yMin), value(xMax), value(yMax)};
    // A box without area counts as no box: with xMin and xMax both 10 the width is 0, and ExtentIn
    // later falls back to another source.
    return box.Width() > 0 && box.Height() > 0 ? std::optional(box) : std::nullopt;
}

std::optional<WKSEnvelope> ReadBox(const XmlElement& box)
{
    return ParseBox(box.Attribute(L"minx"), box.Attribute(L"miny"), box.Attribute(L"maxx"), box.Attribute(L"maxy"));
}

std::optional<WKSEnvelope> ReadGeographicBox(const XmlElement& layer)
{
    // Version 1.3.0 uses this element and older versions the one below. Once this one is present
    // its result is final, even if its numbers give no box.
    if (const XmlElement* box = layer.Find(L"EX_GeographicBoundingBox"))
        return ParseBox(box->TextAt(L"westBoundLongitude"), box->TextAt(L"southBoundLatitude"),
                        box->TextAt(L"eastBoundLongitude"), box->TextAt(L"northBoundLatitude"));
    const XmlElement* box = layer.Find(L"LatLonBoundingBox");
    return box ? ReadBox(*box) : std::nullopt;
}

std::shared_ptr<const WmsLayerInfo> ReadLayer(const WmsCapabilities& service, const XmlElement& layer,
                                              const std::shared_ptr<const WmsLayerInfo>& parent)
{
    WmsLayerInfo info{parent, layer.TextAt(L"Name"), layer.TextAt(L"Title")};
    info.geographicBox = ReadGeographicBox(layer);
    // The parent's size is copied here and not looked up later, which works because ReadLayers
    // finishes a parent before it reads the children.
    info.fixedWidth = ParseDouble(layer.Attribute(L"fixedWidth")).value_or(parent ? parent->fixedWidth : 0);
    info.fixedHeight = ParseDouble(layer.Attribute(L"fixedHeight")).value_or(parent ? parent->fixedHeight : 0);

    for (const XmlElement& child : layer.children)
    {
        // Older services list several systems in one element.
        if (child.name == L"CRS" || child.name == L"SRS")
            for (String& system : DelimitedList(ReplaceAll(child.text, L"\n", L" "), L' '))
                info.systems.push_back(std::move(system));
        if (const auto box = child.name == L"BoundingBox" ? ReadBox(child) : std::nullopt)
        {
            // The attribute is called CRS or SRS depending on the version, so joining the two
            // yields whichever is there.
            const String system = Concat(child.Attribute(L"CRS"), child.Attribute(L"SRS"));
            // The first box wins when two systems lead to the same code. In version 1.3.0 an
            // EPSG:4326 box with minx 50, miny 10, maxx 60 and maxy 20 is stored as xMin 10, yMin
            // 50, xMax 20 and yMax 60.
            info.boxes.emplace(EpsgCodeOfCrs(system), IsWrittenNorthingFirst(service, system) ? Swapped(*box) : *box);
        }
    }
    return std::make_shared<const WmsLayerInfo>(std::move(info));
}

// The parser bounds the depth of the document, and with it this recursion.
std::vector<WmsLayerTree> ReadLayers(const WmsCapabilities& service, const XmlElement& element,
                                     const std::shared_ptr<const WmsLayerInfo>& parent)
{
    std::vector<WmsLayerTree> layers;
    for (const XmlElement* layer : element.All(L"Layer"))
    {
        WmsLayerTree tree{ReadLayer(service, *layer, parent)};
        tree.children = ReadLayers(service, *layer, tree.info);
        // A group without a name stays while something below it can be asked for. A leaf without a
        // name is dropped, which can in turn empty the groups above it.
        if (!tree.children.empty() || !tree.info->name.empty())
            layers.push_back(std::move(tree));
    }
    return layers;
}

String WithoutRequest(TextView url)
{
    // Removes the parameters that the requests set themselves, so that none is stated twice.
    // Others in the user's URL are kept and go out with each request.
    return WithoutParameters(Trim(url), {L"service", L"request", L"version", L"layers", L"styles", L"srs", L"crs",
                                         L"bbox", L"width", L"height", L"format", L"transparent", L"bgcolor"});
}

// The tile requests carry the user's credentials, which go to no other server than the one that the user named.
String ReadGetMapUrl(const XmlElement& root, IPropertySet* connection, TextView url)
{
    const XmlElement* address = root.Find(L"Capability/Request/GetMap/DCPType/HTTP/Get/OnlineResource");
    const String stated = address ? WithoutRequest(address->Attribute(L"href")) : String();
    const bool isUsable = PropertyText(connection, L"USER").empty() ? IsHttpUrl(stated) : IsSameOrigin(stated, url);
    return isUsable ? stated : String(url);
}
} // namespace

String WmsLayerInfo::SystemText(ISpatialReference* reference) const
{
    // A null reference matches nothing, so the answer is then empty after the climb to the root.
    for (const String& system : systems)
        if (reference && EpsgCodeOfCrs(system) == EpsgCodeOf(reference))
            return system;
    return parent ? parent->SystemText(reference) : String();
}

std::optional<WKSEnvelope> WmsLayerInfo::ExtentIn(ISpatialReference* reference) const
{
    // The sources are tried from exact to rough: the layer's own box in this system, its own
    // geographic box projected, the same two for each ancestor, and at the root the whole world
    // projected.
    if (const auto box = boxes.find(EpsgCodeOf(reference)); box != boxes.end())
        return box->second;

    const auto fromDegrees = Projection::Between(SpatialReferenceFromCode(wgs84Code), reference);
    if (fromDegrees && geographicBox)
        return (*fromDegrees)(*geographicBox);
    if (parent)
        return parent->ExtentIn(reference);
    return fromDegrees ? std::optional((*fromDegrees)(WKSEnvelope{-180, -90, 180, 90})) : std::nullopt;
}

String WmsCapabilities::FormatFor(TextView kind) const
{
    const String plain = Concat(L"image/", kind);
    String variant;
    for (const String& format : formats)
    {
        // An exact match ends the search, while a variant is only remembered. With "image/png;
        // mode=8bit" listed before "image/png", asking for "png" still gives "image/png".
        if (EqualsNoCase(format, plain))
            return format;
        if (variant.empty() && StartsWithNoCase(format, plain))
            variant = format;
    }
    return variant;
}

WmsCapabilities FetchWmsCapabilities(IPropertySet* connection)
{
    const String given = PropertyText(connection, L"URL");
    const String url = WithoutRequest(given);
    // A service that does not speak the version answers in the nearest one that it does.
    const String version = ParameterOf(given, L"version");
    const String query = Concat(L"SERVICE=WMS&REQUEST=GetCapabilities&VERSION=",
                                version.empty() ? String(L"1.3.0") : PercentEncode(version));
    const XmlElement root =
        FetchCapabilities(connection, AppendQuery(url, query), L"WMS", {L"WMS_Capabilities", L"WMT_MS_Capabilities"});

    WmsCapabilities service{root.Attribute(L"version"), root.TextAt(L"Service/Title"),
                            ReadGetMapUrl(root, connection, url)};
    // Must come before ReadLayers, which reads the version through HasOrderedAxes. The root
    // element's name tells the two generations apart when the attribute is missing.
    if (service.version.empty())
        service.version = root.name == L"WMS_Capabilities" ? L"1.3.0" : L"1.1.1";
    if (const XmlElement* getMap = root.Find(L"Capability/Request/GetMap"))
        for (const XmlElement* format : getMap->All(L"Format"))
            service.formats.push_back(format->text);
    if (const XmlElement* capability = root.Find(L"Capability"))
        service.layers = ReadLayers(service, *capability, nullptr);
    return service;
}

String GetMapUrl(const WmsCapabilities& service, const WmsMapRequest& request)
{
    std::vector<String> layers;
    for (const String& layer : request.layers)
        layers.push_back(PercentEncode(layer, L":/"));
    // For EPSG:4326 in version 1.3.0, a box of longitudes 10 to 20 and latitudes 50 to 60 is sent
    // as BBOX=50,10,60,20.
    const WKSEnvelope box = IsWrittenNorthingFirst(service, request.system) ? Swapped(request.box) : request.box;

    String query =
        Format(L"SERVICE=WMS&VERSION=%s&REQUEST=GetMap&LAYERS=%s&STYLES=&%s=%s", PercentEncode(service.version),
               Join(layers, L","), service.HasOrderedAxes() ? L"CRS" : L"SRS", PercentEncode(request.system, L":/"));
    query += Format(L"&BBOX=%s,%s,%s,%s&WIDTH=%ld&HEIGHT=%ld&FORMAT=%s", ValueToUSString(box.xMin),
                    ValueToUSString(box.yMin), ValueToUSString(box.xMax), ValueToUSString(box.yMax), request.width,
                    request.height, PercentEncode(request.format, L"/"));
    if (ContainsNoCase(request.format, L"png"))
        query += L"&TRANSPARENT=TRUE";
    // A COLORREF holds red in its lowest byte, while BGCOLOR wants red first, so the channels are
    // taken out one by one: 0x000000FF is written as 0xFF0000.
    if (request.background)
        query += Format(L"&BGCOLOR=0x%02X%02X%02X", GetRValue(*request.background), GetGValue(*request.background),
                        GetBValue(*request.background));
    return AppendQuery(service.getMapUrl, query);
}
