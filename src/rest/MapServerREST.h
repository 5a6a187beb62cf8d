/*
 * Declares the object that stands for a map service inside the host. Setting the URL comes first,
 * because requests are built on the parsed address; after that, the description and what is
 * derived from it are loaded when first asked for and kept in members. Layer and legend items are
 * looked up by id in maps beside the answers they came in. Tile downloads share little of this
 * state and borrow their senders from a pool, so they can run side by side.
 */
#pragma once

#include "framework/Unknown.h"
#include "platform/Geometry.h"
#include "platform/ServerProxy.h"
#include "platform/TileCache.h"
#include "plexa/ClassIds.h"
#include "plexa/Rest.h"
#include "tilecache/LendingPool.h"

#include <map>
#include <set>

// The proxy of one map service: sends every request to it, and keeps what it has said of itself and of its layers.
class MapServerREST final
    : public Object<IZPNServerObject2, IServerObjectProxy, IMessageProxy, IServerObjectInternetProxy2, ITiledMapServer2,
                    ITiledMapServer3, IMapServerRESTImpl, PersistStream, SavedFromDocumentVersion<5>>
{
public:
    // The class map reads the class id and name from here for creation and registration.
    static constexpr ClassInfo info{L"MapServerREST", CLSID_MapServerREST};
    MapServerREST() : Object(info) {}

    HRESULT get_ServerObjectName(IName** name) noexcept override { return Answer(name, serverObjectName_); }
    // Anything below 1 is stored as -1: both 0 and -7 become -1, while 3 stays 3. The initial 0
    // can therefore not be set again through this method.
    HRESULT put_LongValue(long value) noexcept override { return Store(longValue_, value < 1 ? -1 : value); }
    HRESULT get_LongValue(long* value) noexcept override { return Answer(value, longValue_); }
    HRESULT putref_ServerObjectName(IName* name) noexcept override;

    HRESULT get_RequestHandler(IRequestHandler** handler) noexcept override;
    HRESULT putref_RequestHandler(IUnknown* handler) noexcept override;
    // Returns the address as parsed by put_URL, which may differ from the text that the host
    // passed in.
    HRESULT get_URL(BSTR* url) noexcept override { return Answer(url, serviceUrl_); }
    HRESULT put_URL(BSTR url) noexcept override;
    HRESULT put_Text(BSTR text) noexcept override { return Store(messageText_, text); }

    HRESULT putref_Connection(IUnknown* connection) noexcept override;
    HRESULT get_Connection(IUnknown** connection) noexcept override { return Answer(connection, connection_); }

    // One cache serves every map and layer.
    HRESULT get_HasCache(BSTR mapName, VARIANT_BOOL* hasCache) noexcept override;
    HRESULT get_HasSingleFusedCache(BSTR mapName, VARIANT_BOOL* hasCache) noexcept override;
    HRESULT get_CacheInfo(BSTR mapName, ITileCacheInfo** tiling) noexcept override;
    HRESULT GetMapTile(BSTR mapName, long level, long row, long column, SAFEARRAY** tile) noexcept override;
    // Answers false because the cache belongs to the map as a whole. GetLayerTile still works and
    // returns the tile of the fused cache.
    HRESULT get_HasLayerCache(BSTR, long, VARIANT_BOOL* hasCache) noexcept override { return ClearOut(hasCache); }
    HRESULT GetLayerTile(BSTR mapName, long layerId, long level, long row, long column,
                         SAFEARRAY** tile) noexcept override;
    // Like the other two Reserved methods, fills a slot of its interface and has no effect.
    HRESULT ReservedForTiles() noexcept override { return S_OK; }
    // The same name for each map and layer, in line with the single cache.
    HRESULT get_CacheName(BSTR, long, BSTR* name) noexcept override { return Answer(name, L"_alllayers"); }
    HRESULT GetMapTileEx(BSTR mapName, long level, long row, long column, long format,
                         SAFEARRAY** tile) noexcept override;
    HRESULT GetLayerTileEx(BSTR mapName, long layerId, long level, long row, long column, long format,
                           SAFEARRAY** tile) noexcept override;
    HRESULT get_CacheInfoItem(BSTR mapName, ITileImageInfo** images) noexcept override;
    HRESULT ReservedForCaches() noexcept override { return S_OK; }
    // Hands out nothing, even when cacheInfo_ is filled. Its two parts are available through
    // get_CacheInfo and get_CacheInfoItem.
    HRESULT get_TileCacheInfo(BSTR, ICacheInfo** cacheInfo) noexcept override { return ClearOut(cacheInfo); }
    HRESULT ReservedForStorage() noexcept override { return S_OK; }

    // This and the server's address are parts of parsedUrl_, which put_URL fills.
    HRESULT get_ServiceName(BSTR* name) noexcept override { return Answer(name, parsedUrl_.serviceName); }
    HRESULT get_ServerURL(BSTR* url) noexcept override { return Answer(url, parsedUrl_.serverURL); }
    HRESULT get_FullExtent(IEnvelope** extent) noexcept override;
    HRESULT get_InitialExtent(IEnvelope** extent) noexcept override;
    HRESULT get_SpatialReference(ISpatialReference** spatialReference) noexcept override;
    HRESULT get_ServiceJSON(IJSONObject** description) noexcept override;
    HRESULT get_LayerJSON(long id, IJSONObject** description) noexcept override;
    HRESULT get_ServiceLayerJSON(long id, IJSONObject** item) noexcept override;
    HRESULT get_LegendJSON(long id, IJSONObject** legend) noexcept override;
    HRESULT SendJSONRequest(BSTR resource, BSTR subresource, IUnknown* parameters,
                            IJSONObject** answer) noexcept override;
    HRESULT SendRequest(BSTR resource, BSTR subresource, IUnknown* parameters, IUnknown** body) noexcept override;
    HRESULT Download(BSTR url, IUnknown** body) noexcept override;
    // Differs from the persistence Save below in the type of the second argument alone.
    // VARIANT_BOOL is a short and BOOL an int, so a plain true or 1 selects the other overload.
    HRESULT Save(IStream* stream, VARIANT_BOOL keepJSON) noexcept override;
    HRESULT AddDynamicLayers(IJSONArray* layers) noexcept override;

    HRESULT Load(IStream* stream) noexcept override;
    HRESULT Save(IStream* stream, BOOL clearDirty) noexcept override;

private:
    using LayerIndex = std::map<long, ComPtr<IJSONObject>>;

    // An answer that lists layers, and its items by layer id.
    struct LayerList
    {
        ComPtr<IJSONObject> answer;
        // A map holds one item for an id, so a lookup has at most one result.
        LayerIndex index;
    };

    // One of the service's resources that describe all layers. Once it has failed, it is not asked for again.
    struct LayerResource
    {
        // The const members rule out assigning a whole LayerResource. To reset one, clear its
        // lists and its failed flag separately.
        const wchar_t* const name;
        // The member that holds the id differs between resources: "id" in "layers", "layerId" in
        // "legend".
        const wchar_t* const idKey;
        LayerList ofService{};
        // Kept apart from the service's own list, so the same id can have a different item in
        // each.
        LayerList ofDynamicLayers{};
        bool failed = false;
    };

    void FinalRelease() noexcept override;

    static ComPtr<IJSONObject> NewParameters();
    void CheckFederation() noexcept;
    void SetUpRequestHandler();
    String ResourceUrl(TextView resource, TextView subresource) const;
    HRESULT SendResourceRequest(TextView resource, TextView subresource, RequestKind kind, IUnknown* parameters,
                                String* etag, IJSONObject** answer);
    HRESULT SendWithETag(TextView url, RequestKind kind, IUnknown* parameters, String* etag, IJSONObject** answer);
    HRESULT GetServiceInfo() noexcept;
    HRESULT FetchServiceInfo() noexcept;
    HRESULT RefreshCredentials();

    static void BuildLayerMap(IJSONArray* items, TextView idKey, LayerIndex& index);
    void LoadLayerList(LayerResource& resource, IJSONArray* dynamicLayers);
    void LoadLayer(long id);
    void LoadDynamicLayers();
    // The finders return plain pointers that carry no reference. A caller that keeps the item for
    // longer has to hold it in a ComPtr.
    IJSONObject* FindIn(LayerResource& resource, long id);
    IJSONObject* FindLayer(long id);
    IJSONObject* FindServiceLayer(long id);

    // The common end of the four public tile methods, which drop the map name, layer id and format
    // before they call it.
    HRESULT GetTile(long level, long row, long column, SAFEARRAY** tile) noexcept;
    // May throw, unlike its neighbours here; GetTile turns the exception into an HRESULT.
    HRESULT DownloadTile(BSTR url, IUnknown** body);
    // Success guarantees that cacheInfo_ is set, and the cache getters rely on that.
    HRESULT GetCacheInfo() noexcept;
    // The field is passed by reference so that one method can fill either fullExtent_ or
    // initialExtent_ in place.
    HRESULT AnswerExtent(TextView key, ComPtr<IEnvelope>& held, IEnvelope** extent) noexcept;

    HRESULT Write(IStream* stream, BOOL clearDirty, bool keepJSON) noexcept;
    void RestoreConnectionProperties(IPropertySet* properties);
    void RebuildIndexes(bool keepJSON);

    String serviceUrl_;
    ServiceURLInfo parsedUrl_;
    // When empty, tiles are requested below serviceUrl_.
    String tileBaseUrl_;
    // Shared state: DownloadTile sets it up and reads its connection properties under tileLock_.
    // The host can replace it through putref_RequestHandler.
    ComPtr<IRequestSender> sender_;
    // Tiles are asked for on several threads at once, each over a sender of its own that tells what sender_ tells.
    std::mutex tileLock_;
    // The function makes a sender without any connection properties, so DownloadTile has to supply
    // them before each download.
    LendingPool<ComPtr<IServiceDownload>> tileSenders_{
        [] { return Create<IServiceDownload>(CLSID_ServiceConnection); }};
    ComPtr<IServerConnectionHandler> serverObject_;
    // Checked for IServerObjectName when it is set, since FinalRelease depends on that interface.
    ComPtr<IName> serverObjectName_;
    // Any object is accepted here. One without IServerObjectConnection is simply not notified at
    // the end.
    ComPtr<IUnknown> connection_;
    bool federated_ = false;
    bool tokenApplied_ = false;
    bool reachable_ = true;
    String unreachableReason_;

    // Read for the extents, spatial reference and cache info. A method must have had success from
    // GetServiceInfo before it uses this.
    ComPtr<IJSONObject> serviceDescription_;
    LayerIndex serviceLayers_;
    // The braces give the name and the id key; the lists start empty and failed starts false.
    LayerResource layers_{L"layers", L"id"};
    LayerResource legend_{L"legend", L"layerId"};
    // The layers that were asked for one by one, because "layers" had failed.
    std::set<long> singleLayersAsked_;
    LayerIndex dynamicLayers_;
    ComPtr<IJSONArray> pendingDynamicLayers_;
    ComPtr<IJSONArray> allDynamicLayers_;

    // Null until the description has shown a single fused cache with tile info.
    ComPtr<ICacheInfo> cacheInfo_;
    // Filled at the first request and handed out as clones, as is initialExtent_.
    ComPtr<IEnvelope> fullExtent_;
    ComPtr<IEnvelope> initialExtent_;
    ComPtr<ISpatialReference> spatialReference_;

    // Only kept for the host and for documents.
    long longValue_ = 0;
    String messageText_;
    String streamTexts_[3];
};
