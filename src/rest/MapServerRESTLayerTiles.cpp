#include "platform/Files.h"
#include "rest/MapServerRESTLayer.h"
#include "tilecache/CacheFolders.h"

namespace
{

// The interfaces that hand out cache objects know them only as IUnknown.
template <class Server, class Info>
HRESULT AskCache(IUnknown* proxy, HRESULT (Server::*getter)(BSTR, Info**) noexcept, IUnknown** answer) noexcept
{
    RETURN_IF_FAILED(ClearOut(answer));
    const auto server = As<Server>(proxy);
    ComPtr<Info> info;
    RETURN_IF_FAILED(server ? (server.Get()->*getter)(nullptr, &info) : E_FAIL);
    return Answer(answer, info);
}

} // namespace

bool MapServerRESTLayer::HasSingleFusedCache() const noexcept
{
    VARIANT_BOOL hasCache = VARIANT_FALSE;
    if (const auto server = As<ITiledMapServer>(proxy_))
        server->get_HasSingleFusedCache(nullptr, &hasCache);
    return hasCache;
}

// The service's tiles carry no expiry, so each connection starts without those of the last. A description that still
// holds stays, as another layer may be drawing from the folder.
void MapServerRESTLayer::PrepareCacheFolder(ITileCacheInfo* grid)
{
    cacheFolder_ = FileSystemPath::Append(CacheRootFolder(), CacheKeyOf(url_));
    if (HoldsAnotherGrid(cacheFolder_, grid))
        File::DeleteDirectory(cacheFolder_);
    for (const String& name : File::List(cacheFolder_))
    {
        if (const String tiles = FileSystemPath::Append(cacheFolder_, name); FileSystemPath::IsDirectory(tiles))
            File::DeleteDirectory(tiles);
    }
}

HRESULT MapServerRESTLayer::SetUpTiledDrawing() noexcept
try
{
    tiles_ = {};
    const auto server = Require<ITiledMapServer2>(proxy_);
    TileCacheDescription description{.extent = CloneAs<IEnvelope>(fullExtent_)};
    RETURN_IF_FAILED(server->get_CacheInfo(nullptr, &description.cacheInfo));
    RETURN_IF_FAILED(server->get_CacheInfoItem(nullptr, &description.imageInfo));
    PrepareCacheFolder(description.cacheInfo);
    description.folder = cacheFolder_;

    tiles_.CreateCache(description);
    RETURN_IF_FAILED(WriteDescriptionFiles(description));
    const auto bounds = BoundsOf(description.extent);
    if (const auto geographic = As<IGeographicExtent>(serviceSpatialReference_); geographic && bounds)
        geographic->PutUsableExtent(std::addressof(*bounds));
    tiles_.CreateDataset(description, serviceSpatialReference_, CanReuseCachedInfo(checkCachedInfo_));
    SetNewTileReader();
    tiles_.CreateRenderer(cacheFolder_);

    const String format = Get(tiles_.Cache(), &ITileCacheSetup::get_TileFormat);
    if (EqualsNoCase(format, L"PNG32") || EqualsNoCase(format, L"MIXED"))
        tiles_.UseAlpha();
    tiles_.SetTransparentColor(Variant(true));
    tiles_.SetTransparency(transparency_);
    tiles_.SetResamplingType(resamplingType_);
    if (outputSpatialReference_)
        ProjectTiles();

    if (localCacheMode_ != CacheMode::Permanent)
        MakeCacheFolderTemporary(cacheFolder_);
    return S_OK;
}
CATCH_RETURN()

void MapServerRESTLayer::SetNewTileReader()
{
    const auto reader = Create<IMapServerTileReader2>(CLSID_MapServerRESTTileReader);
    ThrowIfFailed(reader->Init2(As<ITiledMapServer>(proxy_), tiles_.Cache(), nullptr,
                                ToVariantBool(localCacheMode_ != CacheMode::None)));
    tiles_.SetReader(reader);
    cacheModeChanged_ = false;
}

void MapServerRESTLayer::ProjectTiles() noexcept
{
    tiles_.SetOutputReference(outputSpatialReference_);
    if (ComPtr<IEnvelope> extent; SUCCEEDED(get_Extent(&extent)))
        tiles_.SetOutputExtent(extent);
}

HRESULT MapServerRESTLayer::DrawTiled(IDisplay* display, ITrackCancel* cancel)
{
    if (cacheModeChanged_)
    {
        if (localCacheMode_ == CacheMode::Temporary || localCacheMode_ == CacheMode::None)
            RefreshCache();
        SetNewTileReader();
    }

    const HRESULT result = tiles_.Draw(display, cancel);
    if (SUCCEEDED(result))
        return S_OK;
    if (FileSystemPath::Exists(cacheFolder_))
        return result;

    // Somebody has cleaned the cache away under the open layer.
    ClearImageCache();
    RETURN_IF_FAILED(SetUpTiledDrawing());
    return tiles_.Draw(display, cancel);
}

HRESULT MapServerRESTLayer::get_CacheInfo(IUnknown** tiling) noexcept
{
    return AskCache(proxy_, &ITiledMapServer::get_CacheInfo, tiling);
}

HRESULT MapServerRESTLayer::get_CacheInfoItem(IUnknown** tileImages) noexcept
{
    return AskCache(proxy_, &ITiledMapServer2::get_CacheInfoItem, tileImages);
}

HRESULT MapServerRESTLayer::get_HasMapCache(VARIANT_BOOL* hasCache) noexcept
{
    RETURN_IF_FAILED(ClearOut(hasCache));
    return tiles_.Cache() ? Answer(hasCache, true) : E_FAIL;
}

HRESULT MapServerRESTLayer::get_CacheRasterDataset(IUnknown** dataset) noexcept
{
    return Answer(dataset, As<ITiledRasterSource>(tiles_.Dataset()));
}

HRESULT MapServerRESTLayer::put_LocalCacheMode(long mode) noexcept
{
    cacheModeChanged_ |= static_cast<CacheMode>(mode) != localCacheMode_;
    return Store(localCacheMode_, mode);
}

HRESULT MapServerRESTLayer::put_CheckCachedInfo(VARIANT_BOOL check) noexcept
{
    return Store(checkCachedInfo_, check == VARIANT_TRUE);
}

HRESULT MapServerRESTLayer::ClearImageCache() noexcept
{
    DropImages();
    tiles_.ResetCache();
    return S_OK;
}

HRESULT MapServerRESTLayer::get_CacheTiledMapServer(IUnknown** server) noexcept
{
    RETURN_IF_FAILED(ClearOut(server));
    return tiles_.Cache() ? Answer(server, As<ITiledMapServer>(proxy_)) : E_FAIL;
}
