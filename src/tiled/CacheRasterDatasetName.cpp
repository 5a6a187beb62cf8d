/*
 * Opens a folder of cached tiles as a raster dataset and passes metadata calls on to whoever keeps
 * the metadata. Open gets the workspace first, lets a raster workspace try the folder, and only
 * then builds a dataset from a tile reader, its grid and an extent. Outside a database the
 * metadata methods open the dataset too, so they share the side effects of Open: the name may move
 * under the cache root and folders may be created. The workspace name and datasetName_ together
 * give the folder, so they must change as a pair.
 */
#include "tiled/CacheRasterDatasetName.h"

#include "platform/Files.h"
#include "plexa/Rest.h"
#include "tilecache/CacheFolders.h"
#include "tilecache/TileCacheDescription.h"
#include "tilecache/TiledDrawing.h"

namespace
{

constexpr HRESULT E_WORKSPACE_NOT_FOUND = static_cast<HRESULT>(0x8004100B);
// By position, entries 0 to 3 save nothing and entry 4 carries stream version 1, in step with
// SavedFromDocumentVersion<4> in the class.
constexpr short saveVersions[] = {notSaved, notSaved, notSaved, notSaved, 1};
constexpr DatasetType datasetType = DatasetType::RasterDataset;

// The first interface that the reader supports decides, so the order of the tests matters for a
// reader with several of them. The result can be null, which callers must expect.
ComPtr<ITileCacheSetup> CacheOf(ITileReader* reader)
{
    if (const auto own = As<IMapTileReader>(reader))
        return Get(own, &IMapTileReader::get_TileCache);
    if (const auto ofService = As<IMapServerTileReader>(reader))
        return As<ITileCacheSetup>(Get(ofService, &IMapServerTileReader::get_TileCache));
    return As<ITileCacheSetup>(TryGet(As<ICachedTileReader>(reader), &ICachedTileReader::get_TileCache));
}

// Builds a separate grid object from the reader's answers; later changes to it do not reach the
// reader's own grid.
ComPtr<ITileCacheInfo> GridOf(ITileReaderImpl* reader)
{
    const auto grid = Create<ITileCacheInfoEx>(CLSID_TileCacheInfo);
    grid->putref_SpatialReference(Get(reader, &ITileReaderImpl::get_SpatialReference));
    grid->putref_Origin(Get(reader, &ITileReaderImpl::get_Origin));
    grid->put_PreciseDPI(Get(reader, &ITileReaderImpl::get_DPI));
    grid->put_TileCols(Get(reader, &ITileReaderImpl::get_TileCols));
    grid->put_TileRows(Get(reader, &ITileReaderImpl::get_TileRows));
    return grid;
}

// Points the reader at the cache folder, which is made anew if it is gone and the reader knows its grid.
ComPtr<ITileCacheInfo> OpenGrid(ITileReader* reader, TextView workspaceFolder, TextView name)
{
    const BString folder(FileSystemPath::Append(workspaceFolder, name));
    // The grid is asked for before the reader opens anything, because a folder that is gone can
    // only be rebuilt from a grid known beforehand.
    const auto cache = CacheOf(reader);
    const auto known = TryGet(cache, &ITileCacheSetup::get_TileCacheInfo);
    if (known && !FileSystemPath::Exists(folder))
    {
        // A name that leads out of the workspace folder ends in E_INVALIDARG before anything is
        // created on disk. The cache needs no null test here, since a known grid can only have
        // come from one.
        ThrowIfFailed(FileSystemPath::IsInside(folder, workspaceFolder) ? cache->put_FolderPath(folder) : E_INVALIDARG);
        ThrowIfFailed(Require<ITileCacheStorage>(cache)->CreateCache(known, nullptr, folder));
    }

    // Such a reader opens the folder itself, and its grid is read only afterwards, so the result
    // describes what was opened rather than the grid known before.
    if (const auto opener = As<ITileReaderImpl>(reader))
    {
        ThrowIfFailed(opener->OpenCache(BString(workspaceFolder), BString(name)));
        return GridOf(opener);
    }
    // Any other reader cannot be told the folder, so the grid that it already had is the only
    // source, and having none is a failure.
    ThrowIfFailed(known ? S_OK : E_FAIL);
    return known;
}

} // namespace

HRESULT CacheRasterDatasetName::Open(IUnknown** dataset) noexcept
try
{
    RETURN_IF_FAILED(ClearOut(dataset));
    const auto workspace = OpenWorkspace();
    // Must follow OpenWorkspace, which can change both the workspace path and datasetName_; a
    // folder computed earlier could name the old place.
    const String folder = FileSystemPath::Append(WorkspaceFolder(), datasetName_);
    // A failure here is not reported: the tile reader below gets its turn. Success without a
    // dataset counts as a failure too.
    if (const auto rasters = As<IRasterWorkspace>(workspace))
        if (SUCCEEDED(rasters->OpenRasterDataset(BString(folder), dataset)) && *dataset)
            return S_OK;

    // The default reader serves this dataset alone and is not stored in reader_, so Save does not
    // write it.
    const auto reader = reader_ ? reader_ : Create<ITileReader>(CLSID_MapTileReader);
    const auto grid = OpenGrid(reader, WorkspaceFolder(), datasetName_);
    // A given extent wins over the file in the cache folder. The local copy keeps an extent read
    // from the file out of extent_, and so out of saved documents.
    ComPtr<IEnvelope> extent = extent_;
    if (!extent)
        RETURN_IF_FAILED(ReadObjectFile(FileSystemPath::Append(folder, extentFileName), &extent));

    // The new dataset has neither reader nor cache path, so both must be set before it is handed
    // out.
    const auto tiles = CreateTiledDataset(grid, Get(grid, &ITileCacheInfo::get_SpatialReference), extent);
    RETURN_IF_FAILED(tiles->putref_TileReader(reader));
    RETURN_IF_FAILED(Require<ITiledRasterSource>(tiles)->put_CachePath(BString(folder)));
    return Query(tiles, dataset);
}
CATCH_RETURN()

// A workspace that is gone is made again under the cache root.
ComPtr<IUnknown> CacheRasterDatasetName::OpenWorkspace()
{
    const auto name = As<IName>(workspaceName_);
    // Comes before the first attempt to open, so that the workspace opened is the one under the
    // root.
    if (name && !IsInDatabase())
        KeepUnderCacheRoot();
    ComPtr<IUnknown> workspace = TryGet(name, &IName::Open);
    // One more attempt after creating the folder. A database never gets here, as its workspace is
    // not a folder to be made.
    if (name && !workspace && !IsInDatabase() &&
        SUCCEEDED(File::CreateDirectoriesUnder(WorkspaceFolder(), CacheRootFolder())))
        workspace = TryGet(name, &IName::Open);
    ThrowIfFailed(workspace ? S_OK : E_WORKSPACE_NOT_FOUND);
    return workspace;
}

// A cache that a document names outside the cache root is kept under the root by the last names of its workspace and
// of its own. The tiles of the folder that it named are not used, but its grid is.
void CacheRasterDatasetName::KeepUnderCacheRoot()
{
    const String named = FileSystemPath::Append(WorkspaceFolder(), datasetName_);
    // Once the name points under the root, later opens stop here and leave it alone.
    if (FileSystemPath::IsInside(named, CacheRootFolder()))
        return;

    const auto cache = reader_ ? CacheOf(reader_) : nullptr;
    // Parts that the reader cannot supply stay empty. An extent set on this name goes before the
    // cache's own.
    TileCacheDescription description{named, extent_ ? extent_ : TryGet(cache, &ITileCacheSetup::get_Extent),
                                     TryGet(cache, &ITileCacheSetup::get_TileCacheInfo),
                                     TryGet(As<ITileCacheStorage>(cache), &ITileCacheStorage::get_StorageInfo)};
    // The scheme file is read only if the reader gave no grid. The image information is then
    // replaced as well, so that both come from the same scheme.
    if (const String scheme = FileSystemPath::Append(named, schemeFileName);
        !description.cacheInfo && FileSystemPath::Exists(scheme))
    {
        const auto grid = ReadSchemeFile(scheme);
        description.cacheInfo = Get(grid, &ITilingScheme::get_TileCacheInfo);
        description.imageInfo = TryGet(grid, &ITilingScheme::get_TileImageInfo);
    }
    // For a workspace "D:\maps\tiles" and a dataset "World" this gives "tiles\World".
    const String kept = FileSystemPath::Append(FileSystemPath::FileName(WorkspaceFolder()),
                                               FileSystemPath::SafeComponent(datasetName_));
    if (!PlaceUnderCacheRoot(description, kept))
        return;
    // Splits the folder into the two parts that the name keeps, for example "tiles" as the end of
    // the workspace path and "World" as the dataset. The step that can throw comes first, so a
    // failure leaves datasetName_ matching the old path.
    ThrowIfFailed(workspaceName_->put_PathName(BString(FileSystemPath::Parent(description.folder))));
    datasetName_ = FileSystemPath::FileName(description.folder);
}

// Asks the workspace name alone, so the answer does not need the workspace to be opened.
bool CacheRasterDatasetName::IsInDatabase() const noexcept
{
    const WorkspaceType type = TryGet(workspaceName_, &IWorkspaceName::get_Type);
    return type == WorkspaceType::LocalDatabase || type == WorkspaceType::RemoteDatabase;
}

ComPtr<IUnknown> CacheRasterDatasetName::MetadataKeeper()
{
    // The database is opened directly by its name, without the cache root handling of
    // OpenWorkspace.
    if (IsInDatabase())
        return Get(Require<IName>(workspaceName_), &IName::Open);
    return Get(Require<IDataset>(Get(this, &IName::Open)), &IDataset::get_FullName);
}

HRESULT CacheRasterDatasetName::get_Metadata(IPropertySet** metadata) noexcept
try
{
    RETURN_IF_FAILED(ClearOut(metadata));
    const auto keeper = MetadataKeeper();
    if (const auto database = As<IWorkspaceMetadata>(keeper))
        return database->GetMetadata(datasetType, BString(datasetName_), metadata);
    // A database without metadata support answers S_OK with the null set by ClearOut, so callers
    // must test the pointer as well as the result.
    return IsInDatabase() ? S_OK : Require<IMetadata>(keeper)->get_Metadata(metadata);
}
CATCH_RETURN()

HRESULT CacheRasterDatasetName::put_Metadata(IPropertySet* metadata) noexcept
try
{
    const auto keeper = MetadataKeeper();
    if (const auto database = As<IWorkspaceMetadata>(keeper))
        return database->PutMetadata(datasetType, BString(datasetName_), metadata);
    return IsInDatabase() ? S_OK : Require<IMetadata>(keeper)->put_Metadata(metadata);
}
CATCH_RETURN()

HRESULT CacheRasterDatasetName::Synchronize(long action, long interval) noexcept
try
{
    // Outside a database the dataset itself is synchronized, not its full name, which is why
    // MetadataKeeper is not used on this path.
    if (!IsInDatabase())
        return Require<IMetadata>(Get(this, &IName::Open))->Synchronize(action, interval);
    const auto database = As<IWorkspaceMetadata>(MetadataKeeper());
    return database ? database->Synchronize(datasetType, BString(datasetName_), action, interval) : S_OK;
}
CATCH_RETURN()

HRESULT CacheRasterDatasetName::get_CanEditMetadata(VARIANT_BOOL* canEdit) noexcept
try
{
    // This answer stands for a database that offers no IWorkspaceMetadataEdit; otherwise the
    // keeper overwrites it.
    RETURN_IF_FAILED(Answer(canEdit, true));
    const auto keeper = MetadataKeeper();
    if (const auto database = As<IWorkspaceMetadataEdit>(keeper))
        return database->CanEditMetadata(this, canEdit);
    return IsInDatabase() ? S_OK : Require<IMetadataEdit>(keeper)->get_CanEditMetadata(canEdit);
}
CATCH_RETURN()

HRESULT CacheRasterDatasetName::get_NativeType(INativeType** type) noexcept
try
{
    RETURN_IF_FAILED(ClearOut(type));
    const auto keeper = MetadataKeeper();
    if (const auto database = As<IWorkspaceNativeTypes>(keeper))
        return database->GetNativeType(datasetType, BString(datasetName_), type);
    // A keeper that knows no native type gives S_FALSE and a null type, in a database or not.
    const auto typed = As<INativeTypeInfo>(keeper);
    return typed ? typed->get_NativeType(type) : S_FALSE;
}
CATCH_RETURN()

HRESULT CacheRasterDatasetName::Save(IStream* stream, BOOL clearDirty) noexcept
{
    StreamWriter out(stream, clearDirty);
    // The order is version, base name, reader, extent, and Load must read it the same way.
    SaveName(out << out.VersionFrom(saveVersions)) << reader_ << extent_;
    return out.Result();
}

HRESULT CacheRasterDatasetName::Load(IStream* stream) noexcept
{
    StreamReader in(stream);
    // Every version has the same fields.
    in.Read<short>();
    LoadName(in) >> reader_ >> extent_;
    return in.Result();
}
