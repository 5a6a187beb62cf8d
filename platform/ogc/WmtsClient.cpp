// Each description object is a view of one element of the capabilities, and keeps the whole document alive.
#include "ogc/Ows.h"
#include "platform/Net.h"
#include "platform/Wmts.h"

#include <algorithm>

namespace
{
using Node = std::shared_ptr<const XmlElement>;
using Elements = std::vector<const XmlElement*>;

// Returns the children called name of the element at path, or an empty list when that element is
// absent, so optional sections need no test by the caller. The pointers lead into the parent's
// document and do not keep it alive.
Elements ElementsAt(const XmlElement& parent, TextView path, TextView name)
{
    const XmlElement* list = parent.Find(path);
    return list ? list->All(name) : Elements();
}

// Holds the element that the derived class describes. The pointer may aim at any element inside
// the document while it shares ownership of the document as a whole.
template <class... Entries>
class View : public Component<Entries...>
{
public:
    explicit View(Node node) noexcept : node_(std::move(node)) {}

protected:
    // The first of the texts that is not empty.
    HRESULT AnswerText(BSTR* text, TextView path, TextView fallbackPath = {}) const noexcept
    {
        const XmlElement* element = node_->Find(path);
        // The second call passes no fallback of its own, so the recursion ends after one step. If
        // neither path has text, the answer is an empty string and not an error.
        if ((!element || element->text.empty()) && !fallbackPath.empty())
            return AnswerText(text, fallbackPath);
        return Answer(text, element ? TextView(element->text) : TextView());
    }

    template <class Class, class Interface>
    HRESULT AnswerView(Interface** view, const Elements& elements, long index) const noexcept
    try
    {
        RETURN_IF_FAILED(ClearOut(view));
        // The two-argument shared pointer shares the ownership of node_ but points at the chosen
        // element. A caller can therefore release the server object and still use a layer or style
        // taken from it. The view is made anew on each call, so two calls with the same index give
        // different objects.
        return HoldsIndex(elements, index) ? Answer(view, Make<Class>(Node(node_, elements[index]))) : E_INVALIDARG;
    }
    CATCH_RETURN()

    HRESULT AnswerBox(IEnvelope** box, TextView path, long code) const noexcept
    try
    {
        RETURN_IF_FAILED(ClearOut(box));
        const auto lower = ParsePosition(node_->TextAt(Concat(path, L"/LowerCorner")));
        const auto upper = ParsePosition(node_->TextAt(Concat(path, L"/UpperCorner")));
        // A box is optional in the capabilities. Without two readable corners the call succeeds
        // and leaves the pointer null, which callers have to test.
        if (!lower || !upper)
            return S_OK;
        WKSEnvelope corners{lower->x, lower->y, upper->x, upper->y};
        // A box across the date line has its western edge east of its eastern one.
        if (code == wgs84Code && corners.Width() < 0)
            corners = {-180, lower->y, 180, upper->y};
        // With a lower corner of 170 -20 and an upper one of -170 -10, the width is -340 and the
        // box becomes -180 to 180, with the latitudes -20 to -10 kept. For another code the
        // corners are passed on unchanged, in the order in which they were parsed.
        return Answer(box, MakeEnvelope(corners, SpatialReferenceFromCode(code)));
    }
    CATCH_RETURN()

    const Node node_;
};

class StyleInfo final : public View<IWMTSStyleInfo>
{
public:
    using View::View;
    HRESULT get_Identifier(BSTR* identifier) noexcept override { return AnswerText(identifier, L"Identifier"); }
};

class DimensionInfo final : public View<IWMTSDimensionInfo>
{
public:
    using View::View;
    HRESULT get_Identifier(BSTR* identifier) noexcept override { return AnswerText(identifier, L"Identifier"); }
    // A dimension without a stated default falls back to a value from its list, so a request can
    // still fill it in.
    HRESULT get_DefaultValue(BSTR* value) noexcept override { return AnswerText(value, L"Default", L"Value"); }
};

class TileMatrixSetLink final : public View<IWMTSTileMatrixSetLink>
{
public:
    using View::View;
    HRESULT get_Identifier(BSTR* identifier) noexcept override { return AnswerText(identifier, L"TileMatrixSet"); }
    HRESULT get_LimitsCount(long* count) noexcept override { return Answer(count, limits_.size()); }

    HRESULT get_Limits(long index, IPropertySet** limits) noexcept override
    try
    {
        RETURN_IF_FAILED(ClearOut(limits));
        // Each entry limits the tiles of one matrix. A link without limits has a count of 0, so
        // every index is then refused.
        if (!HoldsIndex(limits_, index))
            return E_INVALIDARG;
        const auto properties = Create<IPropertySet>(CLSID_PropertySet);
        // A number that cannot be read is left out of the set instead of being stored as 0, which
        // would pass for a real limit. Callers must expect that a property is missing.
        for (const TextView name : {L"MinTileRow", L"MaxTileRow", L"MinTileCol", L"MaxTileCol"})
            if (const auto value = ParseLong(limits_[index]->TextAt(name)))
                RETURN_IF_FAILED(SetProperty(properties, name, *value));
        if (const String matrix = Trim(limits_[index]->TextAt(L"TileMatrix")); !matrix.empty())
            RETURN_IF_FAILED(SetProperty(properties, L"TileMatrix", TextView(matrix)));
        return Answer(limits, properties);
    }
    CATCH_RETURN()

private:
    // The base class is initialized first, so node_ is already set when this runs. The constructor
    // inherited from View runs such initializers too.
    const Elements limits_ = ElementsAt(*node_, L"TileMatrixSetLimits", L"TileMatrixLimits");
};

// One layer of the service. The child lists are gathered once at construction, and the counts and
// the indexed getters use the same lists, so an index below the count stays valid for the life of
// the object.
class LayerInfo final : public View<IWMTSLayerInfo>
{
public:
    using View::View;
    HRESULT get_Identifier(BSTR* identifier) noexcept override { return AnswerText(identifier, L"Identifier"); }
    HRESULT get_Title(BSTR* title) noexcept override { return AnswerText(title, L"Title", L"Identifier"); }
    HRESULT get_Extent(IEnvelope** extent) noexcept override
    {
        // This element is defined in longitude and latitude, longitude first, so the corners need
        // no swap.
        return AnswerBox(extent, L"WGS84BoundingBox", wgs84Code);
    }
    HRESULT get_StyleCount(long* count) noexcept override { return Answer(count, styles_.size()); }
    HRESULT get_FormatCount(long* count) noexcept override { return Answer(count, formats_.size()); }
    HRESULT get_DimensionCount(long* count) noexcept override { return Answer(count, dimensions_.size()); }
    HRESULT get_LinkCount(long* count) noexcept override { return Answer(count, links_.size()); }

    HRESULT get_Style(long index, IWMTSStyleInfo** style) noexcept override
    {
        return AnswerView<StyleInfo>(style, styles_, index);
    }

    HRESULT get_Format(long index, BSTR* format) noexcept override
    {
        RETURN_IF_FAILED(ClearOut(format));
        // The formats are given as the service lists them. Only the address templates in
        // GetResourceURL are filtered by what can be drawn.
        return HoldsIndex(formats_, index) ? Answer(format, formats_[index]->text) : E_INVALIDARG;
    }

    HRESULT get_Dimension(long index, IWMTSDimensionInfo** dimension) noexcept override
    {
        return AnswerView<DimensionInfo>(dimension, dimensions_, index);
    }

    HRESULT get_Link(long index, IWMTSTileMatrixSetLink** link) noexcept override
    {
        return AnswerView<TileMatrixSetLink>(link, links_, index);
    }

    HRESULT GetResourceURL(BSTR resourceType, BSTR* urlTemplate, BSTR* format) noexcept override
    try
    {
        // Both results are cleared before the search. If no template fits, the call succeeds with
        // both empty, which tells the caller that the layer has no address of this type.
        RETURN_IF_FAILED(ClearOut(urlTemplate));
        RETURN_IF_FAILED(ClearOut(format));
        for (const XmlElement* resource : node_->All(L"ResourceURL"))
        {
            // The first template of the wanted type in a drawable format wins, so the order of the
            // service decides between, say, PNG and JPEG.
            if (!EqualsNoCase(resource->Attribute(L"resourceType"), resourceType) ||
                !IsDrawable(resource->Attribute(L"format")))
                continue;
            // Some services leave the layer's own name to the client.
            String url = resource->Attribute(L"template");
            // Only the layer's name is filled in, encoded except for colons and commas. For a
            // layer "main roads", "/{Layer}/{TileMatrix}.png" becomes
            // "/main%20roads/{TileMatrix}.png", and the other placeholders stay for the caller.
            for (const TextView placeholder : {L"{Layer}", L"{layer}"})
                url = ReplaceAll(url, placeholder, PercentEncode(node_->TextAt(L"Identifier"), L":,"));
            RETURN_IF_FAILED(Answer(urlTemplate, url));
            return Answer(format, resource->Attribute(L"format"));
        }
        return S_OK;
    }
    CATCH_RETURN()

private:
    // Layers may also offer vector tiles, or images that no codec here reads.
    static bool IsDrawable(TextView format) noexcept
    {
        // Parts of names are compared, so "tif" also covers "image/tiff", and parameters after the
        // type do not matter. A template without a format is accepted, while
        // "application/x-protobuf" matches nothing and is passed over.
        const TextView known[] = {L"png", L"jpg", L"jpeg", L"gif", L"tif", L"bmp", L"unknown"};
        return format.empty() ||
               std::ranges::any_of(known, [&](TextView name) { return ContainsNoCase(format, name); });
    }

    const Elements styles_ = node_->All(L"Style");
    const Elements formats_ = node_->All(L"Format");
    const Elements dimensions_ = node_->All(L"Dimension");
    const Elements links_ = node_->All(L"TileMatrixSetLink");
};

// One zoom level of a tile matrix set. Its numbers are parsed on each call, and one that is
// missing or unusable is an error that names the matrix, since no tile could be placed without it.
class TileMatrix final : public View<IWMTSTileMatrix>
{
public:
    using View::View;
    HRESULT get_Identifier(BSTR* identifier) noexcept override { return AnswerText(identifier, L"Identifier"); }
    HRESULT get_TileWidth(long* pixels) noexcept override { return Read(pixels, L"TileWidth", ParseSize); }
    HRESULT get_TileHeight(long* pixels) noexcept override { return Read(pixels, L"TileHeight", ParseSize); }
    HRESULT get_MatrixWidth(long* tiles) noexcept override { return Read(tiles, L"MatrixWidth", ParseSize); }
    HRESULT get_MatrixHeight(long* tiles) noexcept override { return Read(tiles, L"MatrixHeight", ParseSize); }

    HRESULT get_ScaleDenominator(double* scale) noexcept override
    {
        return Read(scale, L"ScaleDenominator", ParseDouble);
    }

    HRESULT GetTopLeftCorner(double* first, double* second) noexcept override
    {
        // The numbers are handed out as first and second, not as x and y, because their order
        // depends on the coordinate system of the set, which this object does not know.
        WKSPoint corner;
        RETURN_IF_FAILED(Read(&corner, L"TopLeftCorner", ParsePosition));
        RETURN_IF_FAILED(Answer(first, corner.x));
        return Answer(second, corner.y);
    }

private:
    static std::optional<long> ParseSize(TextView text) noexcept
    {
        const auto size = ParseLong(text);
        // An empty optional compares as less than any number, so this one test refuses unreadable
        // text as well as "0" and "-256".
        return size > 0 ? size : std::nullopt;
    }

    // The parser may be any function from text to an optional, which lets sizes, scales and
    // positions share the clearing, the parsing and the error message.
    template <class T, class Parser>
    HRESULT Read(T* answer, TextView name, Parser parse) const noexcept
    try
    {
        RETURN_IF_FAILED(ClearOut(answer));
        if (const auto value = parse(node_->TextAt(name)))
            return Answer(answer, *value);
        return Fail(E_FAIL, Format(L"The tile matrix \"%s\" has no usable %s.", node_->TextAt(L"Identifier"), name));
    }
    CATCH_RETURN()
};

class TileMatrixSet final : public View<IWMTSTileMatrixSet>
{
public:
    using View::View;
    HRESULT get_Identifier(BSTR* identifier) noexcept override { return AnswerText(identifier, L"Identifier"); }
    HRESULT get_Title(BSTR* title) noexcept override { return AnswerText(title, L"Title"); }
    HRESULT get_SupportedCRS(BSTR* crs) noexcept override { return AnswerText(crs, L"SupportedCRS"); }
    // The code 0 stands for no particular system here, as the box names its own, which
    // get_BoundingBoxCRS returns. The correction for the date line does not apply to it.
    HRESULT get_BoundingBox(IEnvelope** box) noexcept override { return AnswerBox(box, L"BoundingBox", 0); }
    HRESULT get_TileMatrixCount(long* count) noexcept override { return Answer(count, matrices_.size()); }

    HRESULT get_BoundingBoxCRS(BSTR* crs) noexcept override
    try
    {
        const XmlElement* box = node_->Find(L"BoundingBox");
        // Without a box the text is empty, in step with get_BoundingBox, which then gives a null
        // pointer.
        return Answer(crs, box ? box->Attribute(L"crs") : String());
    }
    CATCH_RETURN()

    HRESULT get_TileMatrix(long index, IWMTSTileMatrix** matrix) noexcept override
    {
        return AnswerView<TileMatrix>(matrix, matrices_, index);
    }

private:
    const Elements matrices_ = node_->All(L"TileMatrix");
};

// The root of the description, whose node is the capabilities document itself. Layers, matrix sets
// and everything reached through them are views that share this document.
class WmtsServer final : public View<IWMTSServer, IWMTSServiceDescription>
{
public:
    // The second argument is the address that answered the request in key-value form. It is empty
    // when the capabilities were read as a plain document.
    WmtsServer(Node capabilities, String keyValueUrl) : View(std::move(capabilities)), url_(std::move(keyValueUrl)) {}

    HRESULT get_ServiceType(BSTR* type) noexcept override { return Answer(type, wmtsServiceType); }
    HRESULT get_LayerCount(long* count) noexcept override { return Answer(count, layers_.size()); }
    HRESULT get_TileMatrixSetCount(long* count) noexcept override { return Answer(count, sets_.size()); }

    HRESULT get_Description(BSTR* description) noexcept override
    {
        return AnswerText(description, L"ServiceIdentification/Abstract", L"ServiceIdentification/Title");
    }

    HRESULT get_Version(BSTR* version) noexcept override
    try
    {
        const String stated = node_->Attribute(L"version");
        // A document without a version is taken as 1.0.0, the same version that Discover asks for.
        return Answer(version, stated.empty() ? TextView(L"1.0.0") : TextView(stated));
    }
    CATCH_RETURN()

    HRESULT get_Layer(long index, IWMTSLayerInfo** layer) noexcept override
    {
        return AnswerView<LayerInfo>(layer, layers_, index);
    }

    HRESULT get_TileMatrixSet(long index, IWMTSTileMatrixSet** set) noexcept override
    {
        return AnswerView<TileMatrixSet>(set, sets_, index);
    }

    HRESULT GetOperationURL(BSTR name, BSTR* url) noexcept override
    try
    {
        // A service that lists no operations takes them where it took the request for its capabilities.
        const Elements operations = ElementsAt(*node_, L"OperationsMetadata", L"Operation");
        // An empty answer is possible here: when the capabilities came from a plain document, no
        // key-value address is known.
        if (operations.empty())
            return Answer(url, url_);

        // Takes the first GET address of the named operation that accepts key-value requests. An
        // operation may list several platforms and several addresses, for instance one for RESTful
        // use and one for KVP, so all levels are searched.
        for (const XmlElement* operation : operations)
            if (EqualsNoCase(operation->Attribute(L"name"), name))
                for (const XmlElement* platform : operation->All(L"DCP"))
                    for (const XmlElement* address : ElementsAt(*platform, L"HTTP", L"Get"))
                        if (TakesKeyValues(*address))
                            return Answer(url, Trim(address->Attribute(L"href")));
        // The operation is not listed, or not in key-value form. That is a success with an empty
        // address, so the caller can turn to the resource templates instead.
        return ClearOut(url);
    }
    CATCH_RETURN()

private:
    static bool TakesKeyValues(const XmlElement& address)
    {
        const Elements encodings = ElementsAt(address, L"Constraint/AllowedValues", L"Value");
        // An address without a stated encoding is accepted. One that lists only "RESTful" is
        // refused, and one that lists "KVP" among others is taken.
        return encodings.empty() || std::ranges::any_of(encodings, [](const XmlElement* value) {
                   return EqualsNoCase(value->text, L"KVP");
               });
    }

    const String url_;
    const Elements layers_ = ElementsAt(*node_, L"Contents", L"Layer");
    const Elements sets_ = ElementsAt(*node_, L"Contents", L"TileMatrixSet");
};

class WmtsConnectionName final
    : public ConnectionName<WmtsConnectionName, CLSID_WMTSConnectionName, IWMTSConnectionName, IWMTSConnectionUser>
{
public:
    HRESULT get_User(BSTR* user) noexcept override { return AnswerProperty(user, L"USER"); }

    HRESULT Open(IUnknown** object) noexcept override
    try
    {
        RETURN_IF_FAILED(ClearOut(object));
        const String url(Trim(PropertyText(properties_, L"URL")));
        // The query is cut off before the ending is tested, so "capabilities.xml?key=1" is still
        // read as a document, with its query intact. Any other address is treated as a service to
        // be asked.
        const ComPtr<IWMTSServer> server = EndsWithNoCase(WithoutQuery(url), L".xml") ? Fetch(url, {}) : Discover(url);
        return Answer(object, server);
    }
    CATCH_RETURN()

private:
    // Downloads and parses the capabilities and hands the document to a new server object, whose
    // views then share it. A failure leaves as an exception, on which Discover relies to try its
    // second form.
    ComPtr<WmtsServer> Fetch(TextView url, TextView keyValueUrl) const
    {
        return Make<WmtsServer>(
            std::make_shared<const XmlElement>(FetchCapabilities(properties_, url, L"WMTS", {L"Capabilities"})),
            keyValueUrl);
    }

    // Asks in key-value form, and then for the document at the place where RESTful services keep it.
    ComPtr<WmtsServer> Discover(TextView url) const
    {
        // Parameters that the user may have copied along with the address are removed, so that
        // those added below are not stated twice. The result also becomes the server's key-value
        // address.
        const String base = WithoutParameters(url, {L"service", L"request", L"version", L"acceptVersions"});
        try
        {
            return Fetch(AppendQuery(base, L"service=WMTS&request=GetCapabilities&version=1.0.0"), base);
        }
        catch (const ComFailure& failure)
        {
            // These failures mean that the server gave no answer to judge, so a second request to
            // it would only add another wait. Any other failure may just mean that the service
            // does not take key-value requests.
            if (failure.code == E_SERVICE_UNREACHABLE || failure.code == E_SERVICE_NOT_SENT ||
                failure.code == E_SERVICE_TIMEOUT)
                throw;
            // Taken before the second attempt, since a failure there would replace the current
            // error text.
            const String reason = CurrentErrorText();
            const String path = WithoutQuery(base);
            try
            {
                // The document's path goes between the path and the query of the address:
                // "/wmts/?key=1" becomes "/wmts/1.0.0/WMTSCapabilities.xml?key=1". No key-value
                // address is passed on, because that form has just failed.
                return Fetch(Concat(TrimEnd(path, L"/"), L"/1.0.0/WMTSCapabilities.xml", base.substr(path.size())), {});
            }
            catch (const ComFailure&)
            {
                // Reports the first failure and not the second, as it concerns the address that
                // the user gave and not one derived from it.
                throw ComFailure(Fail(failure.code, reason));
            }
        }
    }
};

// Has the same name as the object in the WMS source, which is possible because both stand in
// unnamed namespaces.
const Served<WmtsConnectionName> connectionName(CLSID_WMTSConnectionName);
} // namespace
