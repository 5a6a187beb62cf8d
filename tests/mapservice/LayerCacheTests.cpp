// No sample service has caches for single layers, so here a stand-in says so of a real one.
#include "ServerTesting.h"

namespace
{

// The group "Land" has a cache of its own, which clients may not keep. The map server is aggregated.
class PerLayerServer final : public Extends<ComRoot, ITiledMapServer2, ICacheInfo, ILayerCacheInfos>
{
public:
    explicit PerLayerServer(IServerObjectName2* name)
    {
        // COM aggregation: this object is the outer one, and the inner one must be asked for
        // IUnknown. That pointer is the only one whose QueryInterface does not lead back here.
        ThrowIfFailed(
            KvCreateInstance(CLSID_MapServerClient, ControllingUnknown(), CLSCTX_ALL, IID_IUnknown, real_.PutVoid()));
        const auto sender = Create<IServiceRequest>(CLSID_ServiceConnection);
        // The real server is connected to CachedCounty whatever the name says; the name only has
        // to be one that Connect accepts.
        ThrowIfFailed(Require<IServerObjectClient>(real_)->Connect(name, BString(MapUrl(L"CachedCounty")), sender));
    }

    HRESULT InternalQueryInterface(REFIID iid, void** object) noexcept override
    {
        // The interfaces in the base list win, and the real server answers for the rest. Swapping
        // the order would let the real server's own cache answers through.
        return SUCCEEDED(Extends::InternalQueryInterface(iid, object)) ? S_OK : real_->QueryInterface(iid, object);
    }

    // One object plays all the roles: it is the server, its cache information and the list of
    // layer caches, so these getters hand out this.
    HRESULT get_TileCacheInfo(BSTR, ICacheInfo** info) noexcept override { return Answer(info, this); }
    HRESULT get_CacheKind(CacheKind* kind) noexcept override { return Answer(kind, CacheKind::PerLayer); }
    // This refusal is what the test sees as LocalCacheMode 2.
    HRESULT get_ClientCachingAllowed(VARIANT_BOOL* allowed) noexcept override { return Answer(allowed, false); }
    HRESULT get_LayerCacheInfos(ILayerCacheInfos** layers) noexcept override { return Answer(layers, this); }
    HRESULT get_Count(long* count) noexcept override { return Answer(count, 1); }
    // The index is ignored because get_Count promises a single entry, the group with id 1.
    HRESULT GetItem(long, long* id, VARIANT_BOOL* has) noexcept override { return *id = 1, Answer(has, true); }

    HRESULT get_CacheInfo(BSTR map, ITileCacheInfo** tiling) noexcept override
    {
        // The tiling scheme is the real one, so the layer works with true levels and extents.
        return As<ITiledMapServer>(real_)->get_CacheInfo(map, tiling);
    }

    // The layer gets by without the calls from here on. One that it comes to need fails here and
    // does not reach the real server, because this object answers for the interface.
    HRESULT get_TileCacheInfo(ITileCacheInfo**) noexcept override { return E_NOTIMPL; }
    HRESULT get_TileImageInfo(ITileImageInfo**) noexcept override { return E_NOTIMPL; }
    HRESULT get_HasCache(BSTR, VARIANT_BOOL*) noexcept override { return E_NOTIMPL; }
    HRESULT get_HasSingleFusedCache(BSTR, VARIANT_BOOL*) noexcept override { return E_NOTIMPL; }
    HRESULT GetMapTile(BSTR, long, long, long, SAFEARRAY**) noexcept override { return E_NOTIMPL; }
    HRESULT get_HasLayerCache(BSTR, long, VARIANT_BOOL*) noexcept override { return E_NOTIMPL; }
    HRESULT GetLayerTile(BSTR, long, long, long, long, SAFEARRAY**) noexcept override { return E_NOTIMPL; }
    HRESULT ReservedForTiles() noexcept override { return E_NOTIMPL; }
    HRESULT get_CacheName(BSTR, long, BSTR*) noexcept override { return E_NOTIMPL; }
    HRESULT GetMapTileEx(BSTR, long, long, long, long, SAFEARRAY**) noexcept override { return E_NOTIMPL; }
    HRESULT GetLayerTileEx(BSTR, long, long, long, long, long, SAFEARRAY**) noexcept override { return E_NOTIMPL; }
    HRESULT get_CacheInfoItem(BSTR, ITileImageInfo**) noexcept override { return E_NOTIMPL; }
    HRESULT ReservedForCaches() noexcept override { return E_NOTIMPL; }

private:
    // Has to stay the inner object's own IUnknown. Any other interface of it counts its references
    // on this object, which would then keep itself alive.
    ComPtr<IUnknown> real_;
};

class PerLayerName final : public Extends<ComRoot, IName>
{
public:
    PerLayerName()
    {
        ThrowIfFailed(
            KvCreateInstance(CLSID_ServerObjectName, ControllingUnknown(), CLSCTX_ALL, IID_IUnknown, real_.PutVoid()));
    }

    HRESULT InternalQueryInterface(REFIID iid, void** object) noexcept override
    {
        return SUCCEEDED(Extends::InternalQueryInterface(iid, object)) ? S_OK : real_->QueryInterface(iid, object);
    }

    HRESULT put_NameString(BSTR) noexcept override { return E_NOTIMPL; }
    HRESULT get_NameString(BSTR*) noexcept override { return E_NOTIMPL; }

    HRESULT Open(IUnknown** server) noexcept override
    {
        // As asks this object, which passes the question on to the real name. Each call makes a
        // new server.
        return Answer(server, Make<PerLayerServer>(As<IServerObjectName2>(this))->ControllingUnknown());
    }

private:
    ComPtr<IUnknown> real_;
};

} // namespace

TEST(LayerCache, FixesTheLayersOfACachedGroupAndDrawsImages)
{
    const auto layer = ServerLayer(Require<IServerObjectName>(Make<PerLayerName>()));
    const auto cache = Require<ICachedQuorvel>(layer);
    EXPECT_TRUE(Get(cache, &ICachedQuorvel::get_HasMultiLayerCache));
    EXPECT_EQ(Get(cache, &ICachedQuorvel::get_LocalCacheMode), 2);

    SubLayer(layer, {0})->put_Visible(VARIANT_FALSE);
    // Roads, id 2, belongs to the cached group and stays in the request below, while Towns, id 0,
    // can be hidden.
    SubLayer(layer, {1, 0})->put_Visible(VARIANT_FALSE);
    Drawn(layer);
    EXPECT_EQ(TakeRequest(L"/export")[L"layers"], L"show:2,3,4");

    BString details;
    Require<IPublishLayer>(layer)->get_DataDetails(nullptr, &details);
    EXPECT_TRUE(
        Contains(details, L"Cached (Multi-Layered)\r\nFile Format: \t\r\nRestriction: \tSublayers of cached group"));

    Require<IQuorvel>(layer)->ServerConnect(MakeServerObjectName(MapUrl()), nullptr);
    EXPECT_EQ(Get(cache, &ICachedQuorvel::get_LocalCacheMode), 0);
}
