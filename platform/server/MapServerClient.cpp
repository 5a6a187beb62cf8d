/*
 * Translates the map server interfaces into requests to a map service's REST operations and turns
 * the answers back into objects. Connect must come first: it stores the address and the sender,
 * and fetches the service description that most later calls consult. JSON requests go through Ask,
 * images and tiles through AskBytes, and both throw on failure, which the public methods turn into
 * an HRESULT. GetMapInfo fetches the description again and completes its layers, and Find does the
 * same completion when it first needs object id fields.
 */
#include "platform/MapJson.h"
#include "platform/ServerProxy.h"
#include "platform/TileCache.h"
#include "server/Answers.h"
#include "server/RestParameters.h"

namespace
{

// A map service, through its REST operations. It has one map, and a cache only for the whole of that.
class MapServerClient final
    : public Component<IServerObjectClient, IZPNServerObject, IMapServer, IMapServerProperties, ITiledMapServer2>
{
public:
    HRESULT Connect(IServerObjectName2* name, BSTR serviceUrl, IServiceRequest* sender) noexcept override
    try
    {
        if (!name || !sender)
            return E_POINTER;
        name_ = name;
        url_ = serviceUrl;
        sender_ = sender;
        // Ask uses url_ and sender_, so both must be set before this line.
        description_ = AskResource({});
        return name->put_Capabilities(BString(Json::Text(description_, L"capabilities").value_or(L"")));
    }
    CATCH_RETURN()

    HRESULT get_ServerObjectName(IName** name) noexcept override { return Query(name_, name); }

    HRESULT get_DefaultMapName(BSTR* name) noexcept override
    try
    {
        return Answer(name, MapName());
    }
    CATCH_RETURN()

    HRESULT GetMapInfo(BSTR mapName, IMapServerInfo** info) noexcept override
    try
    {
        RETURN_IF_FAILED(ClearOut(info));
        // The description is fetched afresh, so the information reflects the service as it is now,
        // and later calls use the new description too.
        description_ = AskResource({});
        if (TextView(mapName) != MapName())
            return Fail(E_INVALIDARG, Format(L"The service has no map \"%s\"", mapName));
        // Changes the items inside description_, so it must run before MakeMapServerInfo, which
        // expects the layers' own members there.
        AddLayerDetails();
        return Answer(info, MakeMapServerInfo(description_));
    }
    CATCH_RETURN()

    HRESULT DrawMapImage(IMapRequestDescription* map, IImageRequestDescription* image,
                         IServerImage** answer) noexcept override
    try
    {
        RETURN_IF_FAILED(ClearOut(answer));
        const auto& request = RequestOf<ImageRequestDescription>(image);
        const auto& display = RequestOf<ImageRequestDisplay>(request.display);
        const auto parameters = ExportParameters(description_, RequestOf<MapRequestDescription>(map), request);
        const bool wantsBytes = RequestOf<ImageRequestType>(request.type).returnKind == ImageReturnKind::Data;
        // Exactly one export request is made: either this one, for JSON that names the image's
        // address, or the one below for the image itself.
        const String href = wantsBytes ? L"" : Json::Text(Ask(L"/export", parameters), L"href").value_or(L"");
        return Answer(answer, MakeServerImage(wantsBytes ? AskBytes(L"/export", parameters) : Bytes(), href,
                                              display.size.cx, display.Dpi()));
    }
    CATCH_RETURN()

    HRESULT Find(IMapRequestDescription* map, IImageRequestDisplay*, BSTR text, VARIANT_BOOL contains, BSTR fields,
                 FindOption, ILongArray* layerIds, IArray** results) noexcept override
    try
    {
        RETURN_IF_FAILED(ClearOut(results));
        const auto& request = RequestOf<MapRequestDescription>(map);
        const auto layers = ShownLayers(description_, request, ElementsOf(layerIds));
        // Shapes are read in the reference of the request, or in that of the service when the
        // request has none.
        const auto reference = request.reference ? request.reference : ReadSpatialReference(description_);
        std::vector<ComPtr<IUnknown>> found;
        for (const auto& result : AskResults(L"/find", FindParameters(request, text, contains, fields, layers)))
            found.push_back(MakeFindResult(result, reference, ObjectIdField(Json::Long(result, L"layerId"))));
        return Answer(results, MakeArray(found));
    }
    CATCH_RETURN()

    HRESULT Identify(IMapRequestDescription* map, IImageRequestDisplay* display, IGeometry* geometry, long tolerance,
                     IdentifyOption option, ILongArray* layerIds, IArray** results) noexcept override
    try
    {
        RETURN_IF_FAILED(ClearOut(results));
        const auto& request = RequestOf<MapRequestDescription>(map);
        const auto parameters = IdentifyParameters(request, RequestOf<ImageRequestDisplay>(display), geometry,
                                                   tolerance, option == IdentifyOption::TopmostWithPopups,
                                                   ShownLayers(description_, request, ElementsOf(layerIds)));
        // A geometry's own spatial reference decides how returned shapes are read; without one,
        // that of the requested extent does.
        const auto own = SpatialReferenceOf(geometry);
        const auto reference = own ? own : SpatialReferenceOf(request.Extent());
        std::vector<ComPtr<IUnknown>> rows;
        for (const auto& result : AskResults(L"/identify", parameters))
            rows.push_back(MakeIdentifyResult(result, reference, option != IdentifyOption::AllFeatures));
        return Answer(results, MakeArray(rows));
    }
    CATCH_RETURN()

    HRESULT GetMapLegend(BSTR, ILegendPatchSettings*, IImageRequestType*, IServerLegendInfos** legend) noexcept override
    try
    {
        RETURN_IF_FAILED(ClearOut(legend));
        return Answer(legend, MakeLegendInfos(AskResource(L"/legend")));
    }
    CATCH_RETURN()

    HRESULT get_Properties(IPropertySet** properties) noexcept override
    try
    {
        const auto set = Create<IPropertySet>(CLSID_PropertySet);
        if (const auto formats = Json::Text(description_, L"supportedImageFormatTypes"))
            SetProperty(set, L"SupportedImageFormatTypes", *formats);
        return Answer(properties, set);
    }
    CATCH_RETURN()

    HRESULT get_TileCacheInfo(BSTR, ICacheInfo** info) noexcept override
    try
    {
        RETURN_IF_FAILED(ClearOut(info));
        const auto tileInfo = Json::Object(description_, L"tileInfo");
        // Tiling information alone is not enough: the service must also say that a single cache
        // holds the whole map. Otherwise the output is null and the result S_FALSE, which FAILED
        // does not catch, so callers must look at the pointer or at S_OK.
        const bool cached = tileInfo && Json::Boolean(description_, L"singleFusedMapCache") == true;
        return cached ? JSONDeserializerPlexa::ToICacheInfo(tileInfo, info) : S_FALSE;
    }
    CATCH_RETURN()

    HRESULT get_HasCache(BSTR, VARIANT_BOOL* hasCache) noexcept override
    {
        // Answered from the description already held, without a request to the service.
        return Answer(hasCache, Cache() != nullptr);
    }
    HRESULT get_HasSingleFusedCache(BSTR map, VARIANT_BOOL* has) noexcept override { return get_HasCache(map, has); }
    HRESULT get_HasLayerCache(BSTR, long, VARIANT_BOOL* hasCache) noexcept override { return Answer(hasCache, false); }
    // The name is fixed because the one cache covers all layers.
    HRESULT get_CacheName(BSTR, long, BSTR* name) noexcept override { return Answer(name, L"_alllayers"); }
    HRESULT ReservedForTiles() noexcept override { return S_OK; }
    HRESULT ReservedForCaches() noexcept override { return S_OK; }

    HRESULT get_CacheInfo(BSTR, ITileCacheInfo** tiling) noexcept override
    {
        RETURN_IF_FAILED(ClearOut(tiling));
        const auto cache = Cache();
        return cache ? cache->get_TileCacheInfo(tiling) : S_FALSE;
    }

    HRESULT get_CacheInfoItem(BSTR, ITileImageInfo** images) noexcept override
    {
        RETURN_IF_FAILED(ClearOut(images));
        const auto cache = Cache();
        return cache ? cache->get_TileImageInfo(images) : S_FALSE;
    }

    HRESULT GetMapTile(BSTR, long level, long row, long column, SAFEARRAY** tile) noexcept override
    try
    {
        RETURN_IF_FAILED(ClearOut(tile));
        // The address has the level first, then the row, then the column: level 3, row 5, column 7
        // gives "/tile/3/5/7". Null parameters make AskBytes send this as a plain resource and not
        // as an operation.
        const Bytes bytes = AskBytes(Format(L"/tile/%ld/%ld/%ld", level, row, column), nullptr);
        return Answer(tile, bytes);
    }
    CATCH_RETURN()

    HRESULT GetMapTileEx(BSTR map, long level, long row, long column, long, SAFEARRAY** tile) noexcept override
    {
        // The last number is ignored, so this gives the same tile as GetMapTile.
        return GetMapTile(map, level, row, column, tile);
    }

    HRESULT GetLayerTile(BSTR, long, long, long, long, SAFEARRAY** tile) noexcept override
    {
        // The output is cleared even though the call is bound to fail, so the caller is not left
        // with a stale pointer.
        RETURN_IF_FAILED(ClearOut(tile));
        return Fail(E_INVALIDARG, L"No layer of the service has a cache of its own");
    }

    HRESULT GetLayerTileEx(BSTR map, long id, long level, long row, long column, long,
                           SAFEARRAY** tile) noexcept override
    {
        return GetLayerTile(map, id, level, row, column, tile);
    }

private:
    String MapName() const { return Json::Text(description_, L"mapName").value_or(L""); }

    ComPtr<ICacheInfo> Cache() noexcept
    {
        ComPtr<ICacheInfo> info;
        // The result can be dropped because info is null when there is no cache, and that is what
        // callers test. The object is built anew at each call.
        get_TileCacheInfo(nullptr, &info);
        return info;
    }

    ComPtr<IJSONObject> Ask(TextView resource, IJSONObject* parameters) const
    {
        ComPtr<IJSONObject> answer;
        ThrowIfFailed(
            Require<IServiceRequest>(sender_)->SendJSON(BString(Concat(url_, resource)), parameters, &answer));
        return answer;
    }

    ComPtr<IJSONObject> AskResource(TextView resource) const
    {
        const auto parameters = Json::NewObject();
        Json::Set(parameters, L"f", L"json");
        return Ask(resource, parameters);
    }

    // Returns the objects in the answer's "results" member, which both find and identify use.
    std::vector<ComPtr<IJSONObject>> AskResults(TextView operation, IJSONObject* parameters) const
    {
        return Json::Objects(Json::Array(Ask(operation, parameters), L"results"));
    }

    Bytes AskBytes(TextView resource, IJSONObject* parameters) const
    {
        const auto request = Create<IWebRequestInit>(CLSID_WebRequest);
        // Parameters decide the kind of request: an export has them, a tile does not.
        const RequestKind kind = parameters ? RequestKind::Operation : RequestKind::Resource;
        ThrowIfFailed(request->Init(BString(Concat(url_, resource)), kind, parameters));
        ComPtr<IWebResponse> response;
        // Image requests need the sender's IRequestSender while Ask needs its IServiceRequest,
        // which is why sender_ is kept as a plain IUnknown.
        ThrowIfFailed(Require<IRequestSender>(sender_)->Send(Require<IWebRequest>(request), &response));

        const auto body = Get(response, &IWebResponse::get_Body);
        const ByteView bytes = BytesOf(body);
        // A service can answer a request for an image with something else, such as an error text.
        // Looking at the bytes themselves catches that before they are passed on as a picture. The
        // message names the service without any user information in its address.
        if (EncodingOf(bytes) == ImageEncoding::Unknown)
            throw ComFailure{
                Fail(E_SERVICE_BAD_ANSWER, Format(L"%s did not answer with an image", WithoutUserInfo(url_)))};
        // The bytes are copied, because the view points into the response body, which is released
        // on return.
        return {bytes.begin(), bytes.end()};
    }

    // Completes the items of the description's "layers" from the layers' own descriptions, which old servers lack.
    void AddLayerDetails()
    {
        // Keyed by layer id so that each item of the description finds its counterpart whatever
        // the order. If an id occurs twice, emplace keeps the first.
        std::map<std::optional<long>, ComPtr<IJSONObject>> details;
        try
        {
            for (const auto& layer : Json::Objects(Json::Array(AskResource(L"/layers"), L"layers")))
                details.emplace(Json::Long(layer, L"id"), layer);
        }
        catch (const ComFailure& failure)
        {
            // Only a service without the "layers" resource is tolerated, and its layers keep what
            // the description says. Any other failure ends the method before objectIdFields_ is
            // touched.
            if (failure.code != E_SERVICE_NOT_FOUND)
                throw;
        }

        // Starts an empty map, which also marks the details as read. ObjectIdField therefore does
        // not ask again, even when no layer has an object id field.
        objectIdFields_.emplace();
        for (const auto& item : Json::Objects(Json::Array(description_, L"layers")))
        {
            const auto id = Json::Long(item, L"id");
            for (const auto& [name, value] : Json::Members(details[id]))
            {
                // The description's own values win; a detail only fills a member that is missing,
                // empty or null.
                if (IsEmptyOrNull(Json::Value(item, name)))
                    Json::SetValue(item, name, value);
            }
            // Must follow the merge above, since the fields may have come from the layer's
            // details.
            for (const auto& field : Json::Objects(Json::Array(item, L"fields")))
            {
                if (Json::Text(field, L"type") == L"tolmFieldTypeOID")
                    objectIdFields_->emplace(id, Json::Text(field, L"name").value_or(L""));
            }
        }
    }

    String ObjectIdField(std::optional<long> layerId)
    {
        if (!objectIdFields_)
            AddLayerDetails();
        // A layer without a known object id field gets an empty name, not an error.
        return (*objectIdFields_)[layerId];
    }

    ComPtr<IServerObjectName2> name_;
    String url_;
    ComPtr<IUnknown> sender_;
    ComPtr<IJSONObject> description_;
    // Empty until AddLayerDetails has run, which differs from a map without entries: the first
    // means "not asked yet", the second "nothing found".
    std::optional<std::map<std::optional<long>, String>> objectIdFields_;
};

const Served<MapServerClient> mapServerClient(CLSID_MapServerClient);

} // namespace
