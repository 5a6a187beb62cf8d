/*
 * Presents a folder of tile caches as a workspace whose datasets are the cache folders in it. A
 * workspace name opens the workspace, GetDatasets hands the fitting folder names to an enumerator,
 * and Next opens them one at a time. A dataset name reaches the same OpenCacheFolder directly,
 * from its workspace folder and dataset name.
 */
#include "platform/Files.h"
#include "raster/TiledRasterDataset.h"

namespace
{

constexpr CLSID CLSID_FolderWorkspaceName = Guid("159D64A4-47E8-47E1-BDF9-01F158AD5183");
constexpr CLSID CLSID_RasterDatasetName = Guid("351753F1-90AF-46A0-9AC5-C5185244F50B");

// Draws what the folder holds, and fetches nothing.
ComPtr<TiledRasterDataset> OpenCacheFolder(TextView parent, TextView name)
{
    // The cache is opened first, since the tile layout, spatial reference and extent are then read
    // from it.
    const auto cache = Create<ITileCacheSetup>(CLSID_TileCache);
    ThrowIfFailed(cache->Open(BString(parent), BString(name)));
    const auto info = Get(cache, &ITileCacheSetup::get_TileCacheInfo);

    const auto dataset = Make<TiledRasterDataset>();
    ThrowIfFailed(dataset->putref_Origin(Get(info, &ITileCacheInfo::get_Origin)));
    dataset->put_TileWidth(Get(info, &ITileCacheInfo::get_TileCols));
    dataset->put_TileHeight(Get(info, &ITileCacheInfo::get_TileRows));
    dataset->putref_SpatialReference(Get(info, &ITileCacheInfo::get_SpatialReference));
    dataset->putref_Extent(Get(cache, &ITileCacheSetup::get_Extent));
    dataset->putref_TileReader(Require<ITileReader>(cache));
    ThrowIfFailed(dataset->put_CachePath(BString(FileSystemPath::Append(parent, name))));
    return dataset;
}

class RasterDatasetName final : public Extends<BasicRasterName<CountedRoot>, NoMetadata, NoMetadataEdit>
{
public:
    RasterDatasetName() : Extends(CLSID_RasterDatasetName) {}

    HRESULT Open(IUnknown** dataset) noexcept override
    try
    {
        RETURN_IF_FAILED(ClearOut(dataset));
        return Answer(dataset, OpenCacheFolder(WorkspaceFolder(), datasetName_)->NonDelegatingUnknown());
    }
    CATCH_RETURN()

    HRESULT Save(IStream* stream, BOOL clearDirty) noexcept override
    {
        // The version goes ahead of the names, in the order in which Load reads them; a change to
        // one needs the same change to the other.
        StreamWriter out(stream, clearDirty);
        return SaveName(out << version).Result();
    }

    HRESULT Load(IStream* stream) noexcept override
    {
        StreamReader in(stream);
        in.ReadVersion(version);
        return LoadName(in).Result();
    }

private:
    static constexpr short version = 1;
};

// Holds a list of names taken at one moment: folders added later do not appear in it, and Reset
// goes back to the start of the same list.
class CacheEnumerator final : public Component<IEnumDataset>
{
public:
    CacheEnumerator(TextView folder, std::vector<String> names) : folder_(folder), names_(std::move(names)) {}

    HRESULT Next(IDataset** dataset) noexcept override
    try
    {
        RETURN_IF_FAILED(ClearOut(dataset));
        // The index moves on before the folder is opened, so a folder that fails is reported once
        // and then passed over: if the second of three fails, the next call opens the third. Past
        // the last name the answer is S_FALSE.
        return next_ < names_.size() ? Answer(dataset, OpenCacheFolder(folder_, names_[next_++])) : S_FALSE;
    }
    CATCH_RETURN()

    HRESULT Reset() noexcept override { return Store(next_, 0); }

private:
    const String folder_;
    const std::vector<String> names_;
    size_t next_ = 0;
};

class FolderWorkspace final : public Component<IWorkspace>
{
public:
    explicit FolderWorkspace(TextView folder) : folder_(folder) {}

    HRESULT GetDatasets(DatasetType type, IEnumDataset** datasets) noexcept override
    try
    {
        using FileSystemPath::Append;
        // Any other type gives an empty enumerator, not an error.
        const bool wanted = type == DatasetType::Any || type == DatasetType::RasterDataset;
        std::vector<String> names = File::List(folder_);
        // A folder counts as a cache when it has the scheme file. For an unwanted type the names
        // go without a look at the disk.
        std::erase_if(names, [&](const String& name) {
            return !wanted || !FileSystemPath::Exists(Append(Append(folder_, name), schemeFileName));
        });
        return Answer(datasets, Make<CacheEnumerator>(folder_, std::move(names)));
    }
    CATCH_RETURN()

private:
    const String folder_;
};

class FolderWorkspaceName final
    : public ValueObject<FolderWorkspaceName, CLSID_FolderWorkspaceName, IName, IWorkspaceName>
{
public:
    explicit FolderWorkspaceName(TextView folder = {}) : folder_(folder) {}

    HRESULT put_NameString(BSTR text) noexcept override { return Store(nameString_, text); }
    HRESULT get_NameString(BSTR* text) noexcept override { return Answer(text, nameString_); }
    HRESULT get_PathName(BSTR* path) noexcept override { return Answer(path, folder_); }
    HRESULT put_PathName(BSTR path) noexcept override { return Store(folder_, path); }
    HRESULT get_Type(WorkspaceType* type) noexcept override { return Answer(type, WorkspaceType::FileSystem); }

    HRESULT Open(IUnknown** workspace) noexcept override
    try
    {
        RETURN_IF_FAILED(ClearOut(workspace));
        // Tested here and not in put_PathName, so a name may be given a folder that does not exist
        // yet.
        if (!FileSystemPath::IsDirectory(folder_))
            return Fail(HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND), Format(L"The folder %s does not exist", folder_));
        // The workspace has its own copy of the path, so later changes to this name do not reach
        // it.
        return Query(Make<FolderWorkspace>(folder_), workspace);
    }
    CATCH_RETURN()

    auto Values() noexcept { return std::tie(nameString_, folder_); }

private:
    String folder_;
    String nameString_;
};

const Served<RasterDatasetName> rasterDatasetName(CLSID_RasterDatasetName);
const Served<FolderWorkspaceName> folderWorkspaceName(CLSID_FolderWorkspaceName);

} // namespace

ComPtr<IWorkspaceName> MakeFolderWorkspaceName(TextView folder)
{
    return Make<FolderWorkspaceName>(folder);
}

// Splits the path that OpenCacheFolder will join again: C:\caches\roads becomes the workspace
// C:\caches and the dataset roads.
ComPtr<IName> MakeRasterDatasetName(TextView cacheFolder)
{
    const auto name = Make<RasterDatasetName>();
    name->putref_WorkspaceName(MakeFolderWorkspaceName(FileSystemPath::Parent(cacheFolder)));
    ThrowIfFailed(name->put_Name(BString(FileSystemPath::FileName(cacheFolder))));
    return name;
}
