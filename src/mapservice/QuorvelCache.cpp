#include "mapservice/Quorvel.h"
#include "mapservice/ServiceCacheFolder.h"
#include "platform/Files.h"
#include "tilecache/CacheFolders.h"

namespace
{

bool IsAnyOf(TextView text, std::initializer_list<TextView> choices)
{
    return std::ranges::any_of(choices, [&](TextView choice) { return EqualsNoCase(text, choice); });
}

std::optional<COLORREF> RgbOf(IColor* color)
{
    return color ? std::optional(TryGet(color, &IColor::get_RGB)) : std::nullopt;
}

} // namespace

void Quorvel::ChooseLocalCacheFolder() noexcept
try
{
    if (serverObjectName_)
        map_.cacheFolder = ServiceCacheFolder(serverObjectName_);
}
catch (...)
{
    // Without a folder the layer draws images.
}

HRESULT Quorvel::put_CacheFolder(BSTR folder) noexcept
{
    if (tiles_.Cache())
        tiles_.Cache()->put_FolderPath(folder);
    return Store(map_.cacheFolder, folder);
}

bool Quorvel::HasCacheInfoFile() const
{
    return !map_.cacheFolder.empty() && FileSystemPath::Exists(CacheInfoFile::PathIn(map_.cacheFolder));
}

// A file that describes another map is passed over. No name wants whichever map it describes.
void Quorvel::ReadCacheInfoFile(TextView wantedMapName)
{
    const auto file = HasCacheInfoFile() ? CacheInfoFile::Read(CacheInfoFile::PathIn(map_.cacheFolder)) : std::nullopt;
    if (!file || (!wantedMapName.empty() && file->mapName != wantedMapName))
        return;
    mapName_ = file->mapName;
    map_.capabilities = file->capabilities;
    map_.info = file->mapServerInfo;
    map_.tileCacheInfo = file->tileCacheInfo;
    map_.imageReturnKind = static_cast<ImageReturnKind>(file->imageReturnKind);
    map_.hasMapCache = file->hasMapCache;
    map_.hasMultiLayerCache = file->hasMultiLayerCache;
    map_.serviceProperties = file->serviceProperties;
    map_.legendInfos = file->legendInfos;
    map_.loadedFromCacheFile = true;
}

// Only a service with a map cache gets one, and only when it has none or a new one is to replace it.
HRESULT Quorvel::WriteCacheInfoFile(bool replace)
{
    if (!map_.hasMapCache || !map_.info || map_.cacheFolder.empty() || (HasCacheInfoFile() && !replace))
        return S_OK;
    TryGet(this, &IQuorvelImpl::get_ServerLegendInfos);
    RETURN_IF_FAILED(File::CreateDirectoriesUnder(map_.cacheFolder, CacheRootFolder()));
    const CacheInfoFile file{.mapName = mapName_,
                             .capabilities = map_.capabilities,
                             .mapServerInfo = map_.info,
                             .tileCacheInfo = map_.tileCacheInfo,
                             .imageReturnKind = static_cast<short>(map_.imageReturnKind),
                             .hasMapCache = map_.hasMapCache,
                             .hasMultiLayerCache = map_.hasMultiLayerCache,
                             .serviceProperties = map_.serviceProperties,
                             .legendInfos = map_.legendInfos};
    return file.Write(CacheInfoFile::PathIn(map_.cacheFolder), replace);
}

HRESULT Quorvel::RefreshCache() noexcept
try
{
    tiles_.ResetCache();
    return RefreshCacheInfoFile();
}
CATCH_RETURN()

// Every document of the service draws its stored tiles through the file while the server is away, so only what the
// server says now replaces it, and whole.
HRESULT Quorvel::RefreshCacheInfoFile()
{
    const std::lock_guard lock(CacheInfoFile::Lock());
    if (!HasCacheInfoFile() || !mapServer_)
        return S_OK;
    RETURN_IF_FAILED(Reconnect());
    if (map_.hasMapCache)
        return WriteCacheInfoFile(true);
    return SUCCEEDED(File::Delete(CacheInfoFile::PathIn(map_.cacheFolder))) ? S_OK : E_FAIL;
}

HRESULT Quorvel::Reconnect()
{
    if (!serverObjectName_)
        return E_FAIL;
    ReadCapabilities();
    const String mapName = mapName_.empty() ? Get(mapServer_, &IMapServer::get_DefaultMapName) : mapName_;
    ComPtr<IMapServerInfo> fresh;
    RETURN_IF_FAILED(mapServer_->GetMapInfo(BString(mapName), &fresh));
    map_.info = fresh;
    map_.legendInfos = nullptr;
    ReadTileCacheInfo();
    if (!map_.hasMapCache && tiles_.Renderer())
        tiles_ = {};
    return S_OK;
}

void Quorvel::ReadTileCacheInfo()
{
    const BString mapName(mapName_);
    if (const auto tiled = As<ITiledMapServer2>(mapServer_))
        tiled->get_TileCacheInfo(mapName, &map_.tileCacheInfo);
    if (map_.tileCacheInfo)
    {
        ApplyCacheKind();
    }
    else if (const auto tiled = As<ITiledMapServer>(mapServer_))
    {
        tiled->get_HasSingleFusedCache(mapName, &map_.hasMapCache);
        if (!map_.hasMapCache)
            tiled->get_HasCache(mapName, &map_.hasMultiLayerCache);
    }
    if (const auto properties = As<IMapServerProperties>(mapServer_))
        properties->get_Properties(&map_.serviceProperties);
}

void Quorvel::ApplyCacheKind()
{
    const CacheKind kind = Get(map_.tileCacheInfo, &ICacheInfo::get_CacheKind);
    map_.hasMapCache = ToVariantBool(kind == CacheKind::WholeMap);
    map_.hasMultiLayerCache = ToVariantBool(kind == CacheKind::PerLayer);
}

void Quorvel::ApplyTileCacheInfo()
{
    ApplyCacheKind();
    const auto layers =
        map_.hasMultiLayerCache ? TryGet(map_.tileCacheInfo, &ICacheInfo::get_LayerCacheInfos) : nullptr;
    for (long index = 0; index < TryGet(layers, &ILayerCacheInfos::get_Count); ++index)
    {
        long layerId = -1;
        VARIANT_BOOL hasCache = VARIANT_FALSE;
        ThrowIfFailed(layers->GetItem(index, &layerId, &hasCache));
        for (const auto& sublayer : sublayers_.All())
        {
            if (sublayer->LayerId() == layerId)
                sublayer->put_StateFlag2(hasCache);
        }
    }

    map_.tileCacheInfo->get_ClientCachingAllowed(&map_.cachingAllowed);
    if (!map_.cachingAllowed)
        localCacheMode_ = LocalCacheMode::NoReuse;
    if (map_.hasMapCache)
    {
        map_.tiling = Get(map_.tileCacheInfo, &ICacheInfo::get_TileCacheInfo);
        map_.tileImageInfo = TryGet(map_.tileCacheInfo, &ICacheInfo::get_TileImageInfo);
    }
}

// S_FALSE when the layer is to draw images instead.
HRESULT Quorvel::SetUpCacheDrawing() noexcept
try
{
    if ((!As<ITiledMapServer>(mapServer_) && !map_.loadedFromCacheFile) || map_.cacheFolder.empty())
        return S_FALSE;
    TileCacheDescription description{map_.cacheFolder, OwnFullExtent()};
    if (!description.extent)
        return E_FAIL;
    tiles_ = {};
    tiles_.CreateCache(description);
    if (map_.tileCacheInfo)
        ApplyTileCacheInfo();
    if (!map_.hasMapCache || !TryGet(this, &IQuorvelImpl::get_CacheInfo))
    {
        for (const auto& sublayer : sublayers_.All())
            sublayer->PropagateStateFlags();
        return S_FALSE;
    }

    description.cacheInfo = map_.tiling;
    description.imageInfo = As<ITileImageInfo>(TryGet(this, &IQuorvelImpl::get_CacheInfoItem));
    RETURN_IF_FAILED(WriteDescriptionFiles(description));
    tiles_.CreateCache(description);
    const WKSEnvelope bounds = BoundsOf(description.extent).value();
    if (const auto geographic = As<IGeographicExtent>(map_.reference))
        geographic->PutUsableExtent(&bounds);
    tiles_.CreateDataset(description, map_.reference, CanReuseCachedInfo(checkCachedInfo_));
    CreateTileReader();
    CreateTileRenderer();
    if (localCacheMode_ != LocalCacheMode::Keep)
        RETURN_IF_FAILED(MakeCacheFolderTemporary(map_.cacheFolder));
    return S_OK;
}
CATCH_RETURN()

void Quorvel::CreateTileReader()
{
    const auto reader = Create<IMapServerTileReader>(CLSID_MapServerTileReader);
    const bool useLocalCache = localCacheMode_ != LocalCacheMode::NoReuse;
    ThrowIfFailed(reader->Init(serverObjectName_, tiles_.Cache(), transparentColor_, ToVariantBool(useLocalCache)));
    tiles_.SetReader(reader);
    tileReaderStale_ = false;
}

void Quorvel::CreateTileRenderer()
{
    const String format = TileFormatText();
    const bool hasAlpha = IsAnyOf(format, {L"PNG32", L"MIXED", L"PNG"});
    const bool hasBackground = !hasAlpha && !EqualsNoCase(format, L"JPEG");
    tiles_.CreateRenderer(map_.cacheFolder,
                          hasBackground ? RgbOf(TryGet(this, &IQuorvel::get_MapBackgroundColor)) : std::nullopt);
    if (hasAlpha)
        tiles_.UseAlpha();
    tiles_.SetTransparentColor(TransparentColorOfTiles());
    tiles_.SetTransparency(transparency_);
    tiles_.SetResamplingType(resamplingType_);
    if (outputSpatialReference_)
        putref_SpatialReference(outputSpatialReference_);
}

// TRUE stands for the map's background.
Variant Quorvel::TransparentColorOfTiles()
{
    const auto color = RgbOf(transparentColor_);
    if (!color)
        return {};
    return color == RgbOf(TryGet(this, &IQuorvel::get_MapBackgroundColor)) ? Variant(true) : Variant(*color);
}

HRESULT Quorvel::putref_TransparentColor(IColor* color) noexcept
try
{
    transparentColor_ = color;
    images_.Clear();
    if (tiles_.Dataset())
    {
        const bool hasKeyColor = map_.tileImageInfo && !IsAnyOf(TileFormatText(), {L"JPEG", L"PNG32", L"PNG"});
        tiles_.SetTransparentColor(hasKeyColor ? TransparentColorOfTiles() : Variant());
    }
    return S_OK;
}
CATCH_RETURN()

String Quorvel::TileFormatText()
{
    return TryGet(As<ITileImageInfo>(TryGet(this, &IQuorvelImpl::get_CacheInfoItem)), &ITileImageInfo::get_Format);
}

// S_FALSE when the layer does not draw tiles.
HRESULT Quorvel::DrawFromCache(IDisplay* display, ITrackCancel* cancel) noexcept
try
{
    if (tiles_.Renderer() && tileReaderStale_ && As<ITiledMapServer>(mapServer_))
    {
        if (localCacheMode_ == LocalCacheMode::NoReuse)
            RefreshCache();
        CreateTileReader();
    }
    if (!tiles_.Renderer())
        return S_FALSE;
    ShowStatusText(cancel, IDS_LOADING_TILES);
    RETURN_IF_FAILED(tiles_.Draw(display, cancel));
    return S_OK;
}
CATCH_RETURN()

HRESULT Quorvel::put_LocalCacheMode(long code) noexcept
{
    const auto mode = static_cast<LocalCacheMode>(code);
    tileReaderStale_ |= std::exchange(localCacheMode_, mode) != mode;
    return S_OK;
}

HRESULT Quorvel::get_CacheInfo(IUnknown** tiling) noexcept
try
{
    RETURN_IF_FAILED(ClearOut(tiling));
    if (!map_.tiling)
    {
        const auto tiled = As<ITiledMapServer>(GetMapServer());
        RETURN_IF_FAILED(tiled ? tiled->get_CacheInfo(BString(mapName_), &map_.tiling) : E_FAIL);
    }
    return Answer(tiling, map_.tiling);
}
CATCH_RETURN()

HRESULT Quorvel::get_CacheInfoItem(IUnknown** tileImages) noexcept
try
{
    RETURN_IF_FAILED(ClearOut(tileImages));
    if (!map_.tileImageInfo)
    {
        const auto tiled = As<ITiledMapServer2>(GetMapServer());
        RETURN_IF_FAILED(tiled ? tiled->get_CacheInfoItem(BString(mapName_), &map_.tileImageInfo) : E_FAIL);
    }
    return Answer(tileImages, map_.tileImageInfo);
}
CATCH_RETURN()

HRESULT Quorvel::get_CacheRasterDataset(IUnknown** dataset) noexcept
{
    return Answer(dataset, As<ITiledRasterSource>(tiles_.Dataset()));
}

HRESULT Quorvel::get_CacheTiledMapServer(IUnknown** server) noexcept
{
    RETURN_IF_FAILED(ClearOut(server));
    return tiles_.Cache() ? Answer(server, As<ITiledMapServer>(mapServer_)) : E_FAIL;
}
