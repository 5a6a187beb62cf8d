/*
 * Serves tiles from a cache and a map service, and carries both through a document. Load opens the
 * service from its saved name, reopens the cache folder, and lets MoveUnderCacheRoot choose
 * another place for it where needed. FetchTile prefers server2_, whose call carries the tile
 * format, and holds serverLock_ for the length of the request. Save and Load share one field
 * order, in which the grid fields come last and only from stream version 2 on.
 */
#include "tiled/MapTileReader.h"

#include "platform/Files.h"
#include "platform/ServerProxy.h"
#include "tilecache/CacheFolders.h"
#include "tilecache/TileCacheDescription.h"

namespace
{

constexpr short versionWithGrid = 2;
// The first three entries write nothing, the next two the form without the grid, and the last the
// form that adds extent, cache info and image info.
constexpr short saveVersions[] = {notSaved, notSaved, notSaved, 1, 1, versionWithGrid};

ComPtr<IServerObjectName> NameToSave(ITiledMapServer* server)
{
    const auto name =
        As<IServerObjectName>(TryGet(As<IZPNServerObject>(server), &IZPNServerObject::get_ServerObjectName));
    if (const auto properties = ConnectionPropertiesOf(name))
        ThrowIfFailed(SetProperty(properties, L"IGNOREHIDE", true));
    return name;
}

// The cache of a folder that a document names outside the cache root, or that is gone, is kept under the root.
void MoveUnderCacheRoot(ITileCacheSetup* cache, TileCacheDescription saved)
{
    // A version 1 stream holds none of these three, so gaps are filled from the cache that Load
    // has just tried to open.
    saved.extent = saved.extent ? saved.extent : TryGet(cache, &ITileCacheSetup::get_Extent);
    saved.cacheInfo = saved.cacheInfo ? saved.cacheInfo : TryGet(cache, &ITileCacheSetup::get_TileCacheInfo);
    if (!saved.imageInfo)
        saved.imageInfo = TryGet(As<ITileCacheStorage>(cache), &ITileCacheStorage::get_StorageInfo);
    const bool moved = PlaceUnderCacheRoot(saved);
    // A folder that was not moved is left alone if it is unnamed, still exists, or has no known
    // grid. One that is gone but has a grid goes on, and its cache is created again.
    if (!moved && (saved.folder.empty() || FileSystemPath::Exists(saved.folder) || !saved.cacheInfo))
        return;
    const BString folder(saved.folder);
    ThrowIfFailed(cache->put_FolderPath(folder));
    ThrowIfFailed(cache->putref_Extent(saved.extent));
    if (saved.cacheInfo)
        ThrowIfFailed(Require<ITileCacheStorage>(cache)->CreateCache(saved.cacheInfo, saved.imageInfo, folder));
}

} // namespace

bool MapTileReader::Refuses(REFIID iid) const noexcept
{
    // A new reader refuses ITileReader2, as useCache_ starts out false; OpenCache lifts that by
    // setting it.
    return GridTileReader::Refuses(iid) || IsOneOf<ITileAttributeInfo>(iid) ||
           (!useCache_ && IsOneOf<ITileReader2>(iid));
}

HRESULT MapTileReader::get_TileFormat(BSTR* format) noexcept
{
    // An open cache answers for its own tiles, so tileFormat_ counts only while there is none.
    return tileCache_ ? tileCache_->get_TileFormat(format) : Answer(format, tileFormat_);
}

HRESULT MapTileReader::put_TileFormat(TextView format) noexcept
{
    // Only the names that say exactly what to ask of a service.
    const auto code = TileFormatCodeOf(format);
    // These two names are refused even if TileFormatCodeOf knows them. A refusal changes neither
    // tileFormat_ nor tileFormatCode_, which have to agree.
    if (!code || EqualsNoCase(format, L"PNG") || EqualsNoCase(format, L"JPEG32"))
        return E_INVALIDARG;
    RETURN_IF_FAILED(Store(tileFormat_, format));
    return Store(tileFormatCode_, *code);
}

HRESULT MapTileReader::OpenCache(BSTR folder, BSTR name) noexcept
{
    ComPtr<ITileCacheSetup> cache;
    RETURN_IF_FAILED(Create(CLSID_TileCache, &cache));
    RETURN_IF_FAILED(cache->Open(folder, name));
    // Taken over only once Open has succeeded, so a failed call leaves the former cache in use.
    tileCache_ = cache;
    return Store(useCache_, true);
}

HRESULT MapTileReader::FetchTile(const TileAddress& tile, SAFEARRAY** bytes, DATE* expiry, long* status)
{
    const BString map(mapName_);
    const auto [level, row, column] = tile;
    std::unique_lock lock(serverLock_);
    const HRESULT result =
        server2_ ? server2_->GetMapTileEx(map, level, row, column, static_cast<long>(tileFormatCode_), bytes)
                 : server_->GetMapTile(map, level, row, column, bytes);
    lock.unlock();
    if (FAILED(result))
        return missingOnFailure_ ? S_FALSE : result;
    // Written as a pair, and only for a caller that passes both pointers.
    if (expiry && status)
    {
        *expiry = noExpiry;
        *status = TileStatus::Present;
    }
    return S_OK;
}

HRESULT MapTileReader::Save(IStream* stream, BOOL clearDirty) noexcept
try
{
    StreamWriter out(stream, clearDirty);
    // A document version that stores nothing is a failure here. The stream itself is still good at
    // that point, so its result would wrongly read as success.
    if (!out.WriteVersion(saveVersions))
        return out ? E_FAIL : out.Result();

    const auto cache = TileCacheDescription::Of(tileCache_);
    out << mapName_ << tileFormat_ << ToVariantBool(useCache_) << missingOnFailure_ << cache.folder
        << NameToSave(server_) << ToVariantBool(server2_ != nullptr);
    if (out.VersionFrom(saveVersions) >= versionWithGrid)
        out << cache.extent << cache.cacheInfo << cache.imageInfo;
    return out.Result();
}
CATCH_RETURN()

HRESULT MapTileReader::Load(IStream* stream) noexcept
try
{
    String format;
    VARIANT_BOOL cacheOpen = VARIANT_FALSE;
    TileCacheDescription saved;
    ComPtr<IName> serverName;
    VARIANT_BOOL hasServer2 = VARIANT_FALSE;

    StreamReader in(stream);
    const short version = in.ReadVersion(versionWithGrid);
    in >> mapName_ >> format >> cacheOpen >> missingOnFailure_ >> saved.folder >> serverName >> hasServer2;
    if (version >= versionWithGrid)
        in >> saved.extent >> saved.cacheInfo >> saved.imageInfo;
    RETURN_IF_FAILED(in.Result());

    // The result is dropped: a format that is refused leaves the present one, and loading goes on.
    put_TileFormat(format);
    useCache_ = cacheOpen != VARIANT_FALSE;
    // The cached tiles can still be drawn while the service is away.
    server_ = As<ITiledMapServer>(TryGet(serverName, &IName::Open));
    // A service that was saved without the second interface is not asked through it, even if it
    // offers it now.
    server2_ = hasServer2 ? As<ITiledMapServer2>(server_) : nullptr;

    tileCache_ = Create<ITileCacheSetup>(CLSID_TileCache);
    // The path is split for Open: KEY\NAME goes in as KEY and NAME. A failure does not stop the
    // load, because the next call deals with a folder that is gone.
    tileCache_->Open(BString(FileSystemPath::Parent(saved.folder)), BString(FileSystemPath::FileName(saved.folder)));
    MoveUnderCacheRoot(tileCache_, std::move(saved));
    return S_OK;
}
CATCH_RETURN()
