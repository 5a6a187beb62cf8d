#include "tilecache/TileCacheDescription.h"

#include "platform/Files.h"
#include "tilecache/CacheFolders.h"

namespace
{

constexpr size_t digestLength = 8;

} // namespace

TileCacheDescription TileCacheDescription::Of(ITileCacheSetup* tileCache)
{
    return {TryGet(tileCache, &ITileCacheSetup::get_FolderPath), TryGet(tileCache, &ITileCacheSetup::get_Extent),
            TryGet(tileCache, &ITileCacheSetup::get_TileCacheInfo),
            TryGet(As<ITileCacheStorage>(tileCache), &ITileCacheStorage::get_StorageInfo)};
}

ComPtr<ITileCacheSetup> CreateTileCache(const TileCacheDescription& description)
{
    const auto cache = Create<ITileCacheSetup>(CLSID_TileCache);
    ThrowIfFailed(cache->put_FolderPath(BString(description.folder)));
    ThrowIfFailed(cache->SelectTileSet(nullptr));
    ThrowIfFailed(cache->putref_Extent(description.extent));
    EnableTileCacheOption(cache);
    ThrowIfFailed(cache->putref_TileCacheInfo(description.cacheInfo));
    ThrowIfFailed(Require<ITileCacheStorage>(cache)->putref_StorageInfo(description.imageInfo));
    return cache;
}

void EnableTileCacheOption(IUnknown* tileCache) noexcept
{
    if (const auto options = TryGet(As<ITileCacheOptions>(tileCache), &ITileCacheOptions::get_StorageOptions))
        options->put_Shared(VARIANT_TRUE);
}

HRESULT SaveTileCacheDescription(ITileCacheSetup* tileCache, IStream* stream, BOOL clearDirty) noexcept
try
{
    const auto description = TileCacheDescription::Of(tileCache);
    StreamWriter out(stream, clearDirty);
    out << description.folder << description.extent << description.cacheInfo << description.imageInfo;
    return out.Result();
}
CATCH_RETURN()

HRESULT LoadTileCacheDescription(IStream* stream, ITileCacheSetup** tileCache) noexcept
try
{
    RETURN_IF_FAILED(ClearOut(tileCache));
    TileCacheDescription description;
    StreamReader in(stream);
    in >> description.folder >> description.extent >> description.cacheInfo >> description.imageInfo;
    RETURN_IF_FAILED(in.Result());
    if (!description.extent && !description.cacheInfo && !description.imageInfo)
        return S_FALSE;
    return Answer(tileCache, CreateTileCache(description));
}
CATCH_RETURN()

HRESULT WriteDescriptionFiles(const TileCacheDescription& description) noexcept
try
{
    if (FAILED(File::CreateDirectories(description.folder)))
        return Fail(E_FAIL, Format(L"The cache folder %s cannot be made", description.folder));
    return Require<ITileCacheStorage>(CreateTileCache(description))
        ->CreateCache(nullptr, nullptr, BString(description.folder));
}
CATCH_RETURN()

String GridDigest(ITileCacheInfo* info)
{
    const auto reference = Get(info, &ITileCacheInfo::get_SpatialReference);
    const long code = EpsgCodeOf(reference);
    const WKSPoint origin = CoordinatesOf(Get(info, &ITileCacheInfo::get_Origin)).value_or(WKSPoint{});
    String grid =
        Format(L"%d %s %.12g %.12g %d %d", code, code ? String() : String(Trim(WellKnownTextOf(reference))), origin.x,
               origin.y, Get(info, &ITileCacheInfo::get_TileCols), Get(info, &ITileCacheInfo::get_TileRows));
    for (const TileLevel& level : ElementsOf(Get(info, &ITileCacheInfo::get_Levels)))
        grid += Format(L" %d:%.12g", level.level, level.resolution);
    return CacheKeyOf(grid).substr(0, digestLength);
}

bool HoldsAnotherGrid(TextView folder, ITileCacheInfo* info)
{
    const String path = FileSystemPath::Append(folder, schemeFileName);
    if (!FileSystemPath::Exists(path))
        return false;
    const String digest = GridDigest(info);
    try
    {
        return GridDigest(Get(ReadSchemeFile(path), &ITilingScheme::get_TileCacheInfo)) != digest;
    }
    catch (const ComFailure&)
    {
        return true;
    }
}
