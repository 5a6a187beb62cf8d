#include "platform/Files.h"
#include "platform/Geometry.h"
#include "platform/PlugIn.h"
#include "platform/Xml.h"
#include "tilecache/StorageOptions.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

using FileSystemPath::Append;

// A tile's file is this header, then the image as the service sent it. The one file is replaced in one step, so
// processes that share a cache need no lock.
struct TileHeader
{
    static constexpr unsigned long long expectedSignature = 0x31454C4954584C50; // "PLXTILE1"

    unsigned long long signature = expectedSignature;
    DATE expiry = noExpiry;
    long status = TileStatus::Present;
    long tag = 0;
};

// Each folder holds a block of 16 by 16 tiles.
constexpr int blockShift = 4;

class TileFile
{
public:
    explicit TileFile(String path) noexcept : path_(std::move(path)) {}

    bool Read()
    {
        if (FAILED(File::Read(path_, content_)) || content_.size() <= sizeof header)
            return false;
        std::memcpy(&header, content_.data(), sizeof header);
        return header.signature == TileHeader::expectedSignature;
    }

    ByteView Image() const noexcept { return ByteView(content_).subspan(sizeof header); }

    HRESULT Write(ByteView image) const
    {
        Bytes content(sizeof header + image.size());
        std::memcpy(content.data(), &header, sizeof header);
        std::ranges::copy(image, content.begin() + sizeof header);
        return File::Write(path_, content);
    }

    const String& Path() const noexcept { return path_; }

    TileHeader header;

private:
    const String path_;
    Bytes content_;
};

class TileCache final : public Component<ITileCacheSetup, ITileCache, ITileCacheStorage, ITileCacheOptions, ITileReader,
                                         ITileAttributeInfo>
{
public:
    HRESULT get_FolderPath(BSTR* folder) noexcept override { return Answer(folder, folder_); }
    HRESULT put_FolderPath(BSTR folder) noexcept override { return Store(folder_, folder); }
    HRESULT get_Extent(IEnvelope** extent) noexcept override { return Answer(extent, extent_); }
    HRESULT putref_Extent(IEnvelope* extent) noexcept override { return Store(extent_, extent); }
    HRESULT get_TileFormat(BSTR* format) noexcept override
    {
        return imageInfo_ ? imageInfo_->get_Format(format) : ClearOut(format);
    }
    HRESULT get_TileCacheInfo(ITileCacheInfo** info) noexcept override { return Answer(info, info_); }
    HRESULT putref_TileCacheInfo(ITileCacheInfo* info) noexcept override { return Store(info_, info); }
    HRESULT get_StorageInfo(ITileImageInfo** info) noexcept override { return Answer(info, imageInfo_); }
    HRESULT putref_StorageInfo(ITileImageInfo* info) noexcept override { return Store(imageInfo_, info); }
    HRESULT get_StorageOptions(ITileStorageOptions** options) noexcept override { return Answer(options, options_); }

    HRESULT Open(BSTR parent, BSTR name) noexcept override
    try
    {
        folder_ = Append(parent, name);
        if (folder_.empty())
            return E_INVALIDARG;
        const auto scheme = ReadSchemeFile(Append(folder_, schemeFileName));
        info_ = Get(scheme, &ITilingScheme::get_TileCacheInfo);
        imageInfo_ = Get(scheme, &ITilingScheme::get_TileImageInfo);
        if (const String extentPath = Append(folder_, extentFileName); FileSystemPath::Exists(extentPath))
            ReadObjectFile(extentPath, &extent_);
        return S_OK;
    }
    CATCH_RETURN()

    HRESULT CreateCache(ITileCacheInfo* info, ITileImageInfo* imageInfo, BSTR folder) noexcept override
    try
    {
        info_ = info ? info : info_.Get();
        imageInfo_ = imageInfo ? imageInfo : imageInfo_.Get();
        folder_ = folder;
        if (!info_)
            return E_INVALIDARG;
        RETURN_IF_FAILED(File::CreateDirectoriesUnder(folder_, CacheRoot()));
        return WriteDescription();
    }
    CATCH_RETURN()

    HRESULT SelectTileSet(BSTR name) noexcept override
    try
    {
        return Store(tileSet_, TextView(name).empty() ? String(wholeMap) : FileSystemPath::SafeComponent(name));
    }
    CATCH_RETURN()

    HRESULT ResetCache() noexcept override { return Store(resets_, resets_ + 1); }

    HRESULT ReadTile(long level, long row, long column, SAFEARRAY** bytes) noexcept override
    {
        return ReadTile(level, row, column, bytes, nullptr, nullptr);
    }

    HRESULT WriteTile(long level, long row, long column, SAFEARRAY** bytes) noexcept override
    {
        return WriteTile(level, row, column, bytes, noExpiry, TileStatus::Present);
    }

    HRESULT ReadTile(long level, long row, long column, SAFEARRAY** bytes, DATE* expiry, long* status) noexcept override
    try
    {
        RETURN_IF_FAILED(ClearOut(bytes));
        TileFile file(PathOf(level, row, column));
        if (!file.Read())
            return S_FALSE;
        if (expiry)
            *expiry = file.header.expiry;
        if (status)
            *status = file.header.status;
        return Answer(bytes, file.Image());
    }
    CATCH_RETURN()

    HRESULT WriteTile(long level, long row, long column, SAFEARRAY** bytes, DATE expiry, long status) noexcept override
    try
    {
        if (!bytes)
            return E_POINTER;
        const ByteView image = ByteArray::ViewOf(*bytes);
        TileFile file(PathOf(level, row, column));
        file.header = {.expiry = expiry, .status = status};
        if (image.empty())
            return S_FALSE;
        RETURN_IF_FAILED(PrepareFolderOf(file.Path()));
        return file.Write(image);
    }
    CATCH_RETURN()

    HRESULT QueryCache1(long, long* resets) noexcept override { return Answer(resets, resets_); }

    HRESULT QueryCache3(long level, long row, long column) noexcept override
    try
    {
        const String path = PathOf(level, row, column);
        if (!FileSystemPath::IsReachedWithoutLinks(FileSystemPath::Parent(path), CacheRoot()))
            return E_ACCESSDENIED;
        return FileSystemPath::Exists(path) ? File::Delete(path) : S_FALSE;
    }
    CATCH_RETURN()

    HRESULT QueryCache2(long, long level, VARIANT_BOOL* known) noexcept override
    try
    {
        const auto levels = ElementsOf(TryGet(info_, &ITileCacheInfo::get_Levels));
        return Answer(known, std::ranges::count(levels, level, &TileLevel::level) > 0);
    }
    CATCH_RETURN()

    HRESULT GetTile(long, long level, long row, long column, SAFEARRAY** bytes) noexcept override
    {
        return ReadTile(level, row, column, bytes);
    }

    HRESULT GetTileEx(long, long level, long row, long column, SAFEARRAY** bytes, DATE* expiry,
                      long* status) noexcept override
    {
        return ReadTile(level, row, column, bytes, expiry, status);
    }

    HRESULT GetTileAttributes(long level, long row, long column, long* status, long* tag) noexcept override
    try
    {
        RETURN_IF_FAILED(Answer(status, TileStatus::Unknown));
        RETURN_IF_FAILED(ClearOut(tag));
        TileFile file(PathOf(level, row, column));
        if (!file.Read())
            return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
        *status = file.header.status;
        return Answer(tag, file.header.tag);
    }
    CATCH_RETURN()

    HRESULT SetTileAttributes(long level, long row, long column, long status, long tag) noexcept override
    try
    {
        TileFile file(PathOf(level, row, column));
        if (!file.Read())
            return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
        file.header.status = status;
        file.header.tag = tag;
        RETURN_IF_FAILED(PrepareFolderOf(file.Path()));
        return file.Write(file.Image());
    }
    CATCH_RETURN()

private:
    static constexpr TextView wholeMap = L"tiles";

    // Tiles go only below the cache root, and never through a link, which is the user's and stays: the host hears
    // why once, however many tiles are not kept. A missing folder is made again, the cache's own with its description.
    HRESULT PrepareFolderOf(TextView tilePath)
    {
        const String root = CacheRoot();
        const bool whole = FileSystemPath::IsReachedWithoutLinks(folder_, root) && FileSystemPath::IsDirectory(folder_);
        if (const HRESULT made = File::CreateDirectoriesUnder(FileSystemPath::Parent(tilePath), root); FAILED(made))
        {
            if (const auto reporter = As<IWarningReporter2>(Create<IWarningReporter>(CLSID_WarningReporter)))
                reporter->ReportWarningText(BString(CurrentErrorText()));
            return made;
        }
        return whole || !info_ ? S_OK : WriteDescription();
    }

    HRESULT WriteDescription()
    {
        using Described = ComPtr<IUnknown>;
        const Described grid = imageInfo_ ? Described(MakeTilingScheme(info_, imageInfo_)) : Described(info_);
        RETURN_IF_FAILED(WriteObjectFile(Append(folder_, schemeFileName), grid));
        if (extent_)
            RETURN_IF_FAILED(WriteObjectFile(Append(folder_, extentFileName), extent_));
        return S_OK;
    }

    String PathOf(long level, long row, long column) const
    {
        if (folder_.empty())
            throw ComFailure{Fail(E_FAIL, L"The tile cache has no folder")};
        return Append(folder_, Format(L"%s\\%d\\%d_%d\\%d_%d.tile", tileSet_, level, row >> blockShift,
                                      column >> blockShift, row, column));
    }

    String folder_;
    String tileSet_ = wholeMap;
    ComPtr<IEnvelope> extent_;
    ComPtr<ITileCacheInfo> info_;
    ComPtr<ITileImageInfo> imageInfo_;
    const ComPtr<StorageOptions> options_ = Make<StorageOptions>();
    unsigned long resets_ = 0;
};

const Served<TileCache> tileCache(CLSID_TileCache);

} // namespace

DATE CurrentUtcDate() noexcept
{
    constexpr double ticksPerDay = 864e9;
    // From 1601, where file times begin, to the end of 1899, where dates do.
    constexpr double daysBetweenEpochs = 109205;
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    return (std::ldexp(now.dwHighDateTime, 32) + now.dwLowDateTime) / ticksPerDay - daysBetweenEpochs;
}

bool IsTileFresh(DATE expiry) noexcept
{
    return std::isnan(expiry) || expiry > CurrentUtcDate();
}
