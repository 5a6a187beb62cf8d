/*
 * Turns a tile cache into a plain description and back, passes that through a stream, and finds a
 * folder for it under the cache root. KeepUnderCacheRoot reads the description,
 * PlaceUnderCacheRoot picks the folder, and only a changed path goes back into the cache. Whether
 * an existing folder may be shared is decided by comparing two grid digests, that of the folder's
 * scheme file and that of the wanted grid.
 */
#include "tilecache/TileCacheDescription.h"

#include "platform/Files.h"
#include "tilecache/CacheFolders.h"

namespace
{

constexpr size_t digestLength = 8;
constexpr int mostNeighbours = 1000;

// A folder that holds nothing yet, or the tiles of this grid.
bool CanHold(TextView folder, ITileCacheInfo* grid)
{
    if (!FileSystemPath::Exists(folder))
        return true;
    const bool described = FileSystemPath::Exists(FileSystemPath::Append(folder, schemeFileName));
    // An existing folder without a scheme file is refused when a grid is wanted, since nothing
    // tells whose tiles it holds. Without a grid, only a folder that has no scheme file will do.
    return grid ? described && !HoldsAnotherGrid(folder, grid) : !described;
}

// Another process may want the same new folder at the same moment, for another grid: making the folder is the
// claim, which only one of them wins.
bool ClaimNewFolder(const String& folder)
{
    // Several processes may make the parents alike. Only the last folder is made with
    // CreateDirectoryW, which fails if it exists, so success proves that this call made it.
    const String parent = FileSystemPath::Parent(folder);
    const String root = CacheRootFolder();
    ThrowIfFailed(FileSystemPath::IsInside(parent, root) ? File::CreateDirectoriesUnder(parent, root)
                                                         : File::CreateDirectories(root));
    if (CreateDirectoryW(folder.c_str(), nullptr))
        return true;
    if (GetLastError() == ERROR_ALREADY_EXISTS)
        return false;
    throw ComFailure{LastErrorResult()};
}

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
    // LoadTileCacheDescription reads the fields in this same order, so a change here must be made
    // there too.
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
    // A folder alone does not count as a saved cache.
    if (!description.extent && !description.cacheInfo && !description.imageInfo)
        return S_FALSE;
    return Answer(tileCache, CreateTileCache(description));
}
CATCH_RETURN()

HRESULT WriteDescriptionFiles(const TileCacheDescription& description) noexcept
try
{
    if (FAILED(File::CreateDirectoriesUnder(description.folder, CacheRootFolder())))
        return Fail(E_FAIL, Format(L"The cache folder %s cannot be made", description.folder));
    return Require<ITileCacheStorage>(CreateTileCache(description))
        ->CreateCache(nullptr, nullptr, BString(description.folder));
}
CATCH_RETURN()

bool PlaceUnderCacheRoot(TileCacheDescription& description, TextView kept)
{
    if (description.folder.empty() || FileSystemPath::IsInside(description.folder, CacheRootFolder()))
        return false;
    const String wanted =
        FolderUnderCacheRoot(kept.empty() ? FileSystemPath::FileName(description.folder) : String(kept));
    for (int copy = 1; copy <= mostNeighbours; ++copy)
    {
        // For a wanted folder "roads" the names tried are "roads", "roads (2)" and so on up to
        // "roads (1000)".
        const String folder = copy == 1 ? wanted : Format(L"%s (%d)", wanted, copy);
        // Asked once: a folder that another process makes meanwhile is its claim, not one that this may share.
        const bool isNew = !FileSystemPath::Exists(folder);
        if (!isNew && !CanHold(folder, description.cacheInfo))
            continue;
        description.folder = folder;
        // A folder that exists is shared as it is. Without a grid there is nothing to describe, so
        // a new folder is chosen but not made here.
        if (!isNew || !description.cacheInfo)
            return true;
        // Losing the claim moves on to the next number, since the winner may be writing the files
        // of another grid.
        if (!ClaimNewFolder(folder))
            continue;
        ThrowIfFailed(WriteDescriptionFiles(description));
        return true;
    }
    throw ComFailure{Fail(E_FAIL, Format(L"No folder under the cache root can hold the cache of %s", wanted))};
}

void KeepUnderCacheRoot(ITileCacheSetup* tileCache, TextView key)
{
    auto description = TileCacheDescription::Of(tileCache);
    // With the key "tiles", the folder "D:\old\tiles\roads" keeps "tiles\roads". A key that is
    // empty or not found keeps nothing, and the folder's last name is used instead.
    const size_t keyPosition = key.empty() ? String::npos : FindNoCase(description.folder, key);
    const String kept = keyPosition == String::npos ? String() : description.folder.substr(keyPosition);
    if (PlaceUnderCacheRoot(description, kept))
        ThrowIfFailed(tileCache->put_FolderPath(BString(description.folder)));
}

String GridDigest(ITileCacheInfo* info)
{
    const auto reference = Get(info, &ITileCacheInfo::get_SpatialReference);
    const long code = EpsgCodeOf(reference);
    const WKSPoint origin = CoordinatesOf(Get(info, &ITileCacheInfo::get_Origin)).value_or(WKSPoint{});
    // An EPSG code stands for the reference, and only without one is its text used. Twelve
    // significant digits absorb tiny rounding differences: 0.1 and 0.1 + 1e-15 both print as 0.1.
    // A missing origin counts as 0, 0.
    String grid =
        Format(L"%d %s %.12g %.12g %d %d", code, code ? String() : String(Trim(WellKnownTextOf(reference))), origin.x,
               origin.y, Get(info, &ITileCacheInfo::get_TileCols), Get(info, &ITileCacheInfo::get_TileRows));
    // Level 3 with a resolution of 0.5 adds " 3:0.5". The order of the levels counts too.
    for (const TileLevel& level : ElementsOf(Get(info, &ITileCacheInfo::get_Levels)))
        grid += Format(L" %d:%.12g", level.level, level.resolution);
    return CacheKeyOf(grid).substr(0, digestLength);
}

bool HoldsAnotherGrid(TextView folder, ITileCacheInfo* info)
{
    const String path = FileSystemPath::Append(folder, schemeFileName);
    if (!FileSystemPath::Exists(path))
        return false;
    // Computed outside the try: trouble with the caller's grid is thrown, while a scheme file that
    // cannot be read counts as another grid.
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
