/*
 * Serves a tile cache as a raster dataset and draws it. The setters store the grid, reader and
 * clip; Draw then works out the view, chooses the tiles, gathers them into a Mosaic and has it
 * painted. Decoded tiles are kept between draws in decoded_, which holds good for one reader,
 * folder, style and reset count, and is emptied when any of these changes. Gather fetches and
 * decodes on several threads, but touches decoded_ and the mosaic on the calling thread alone.
 */
#include "raster/TiledRasterDataset.h"

#include "platform/Files.h"
#include "raster/PixelMath.h"
#include "raster/TaskGroup.h"

#include "platform/Settings.h"

namespace
{

constexpr long defaultMegabytes = 64;
constexpr Pixel white = 0xFFFFFFFF;

// What a browser asks of one server at a time, unless the user has said otherwise.
unsigned RequestsAtOnce()
{
    constexpr unsigned usual = 6;
    constexpr unsigned most = 32;
    const auto setting =
        RegistryKey::Open(HKEY_CURRENT_USER, L"Software\\TOLM\\InternetTiledLayer").ReadNumber(L"RequestsPerServer");
    // A number out of range is ignored, not clamped: 0 or 100 gives the usual 6.
    return setting && *setting >= 1 && *setting <= most ? static_cast<unsigned>(*setting) : usual;
}

// A reader that has been told to leave its cache alone wants every tile fetched for every draw.
bool UsesItsCache(ITileReader* reader) noexcept
{
    // Tile 0, 0, 0 serves as a probe. S_FALSE is the one answer that means no caching, so a failed
    // call still counts as caching.
    long status = 0;
    long tag = 0;
    const auto attributes = As<ITileAttributeInfo>(reader);
    return attributes ? attributes->GetTileAttributes(0, 0, 0, &status, &tag) != S_FALSE
                      : As<ITileReader2>(reader) != nullptr;
}

Pixel PixelOf(COLORREF color) noexcept
{
    // COLORREF has red in its lowest byte, Pixel has blue there: RGB(255, 128, 0) becomes
    // 0xFFFF8000.
    return opaqueAlpha | GetRValue(color) << 16 | GetGValue(color) << 8 | GetBValue(color);
}

const Served<TiledRasterDataset> tiledRasterDataset(CLSID_TiledRasterDataset);

} // namespace

HRESULT TiledRasterDataset::putref_Origin(IPoint* origin) noexcept
{
    const auto point = CoordinatesOf(origin);
    return point ? Store(grid_.origin, *point) : Fail(E_INVALIDARG, L"The tiling scheme has no origin");
}

HRESULT TiledRasterDataset::putref_TileReader(ITileReader* reader) noexcept
{
    // Tiles decoded from the previous reader must not be drawn for the new one.
    ForgetTiles();
    readerCaches_ = UsesItsCache(reader);
    return Store(reader_, reader);
}

HRESULT TiledRasterDataset::SetTileClip(long left, long top, long right, long bottom) noexcept
{
    // No need to forget tiles here: the clip is part of the style, which the next Draw compares.
    return Store(clip_, std::array{left, top, right, bottom});
}

HRESULT TiledRasterDataset::CreateRaster(IUnknown** raster) noexcept
try
{
    RETURN_IF_FAILED(ClearOut(raster));
    if (!grid_.IsUsable())
        return Fail(E_FAIL, Format(L"Tiles of %d by %d pixels cannot be drawn", grid_.tileWidth, grid_.tileHeight));
    return Answer(raster, MakeTiledRaster(this));
}
CATCH_RETURN()

HRESULT TiledRasterDataset::put_CachePath(BSTR path) noexcept
try
{
    // The path may name the scheme file itself, in which case its parent is the folder. A
    // directory is taken as it is, even if it bears the scheme file's name.
    const bool isFolder =
        FileSystemPath::IsDirectory(path) || !EqualsNoCase(FileSystemPath::FileName(path), schemeFileName);
    String folder = isFolder ? String(path) : FileSystemPath::Parent(path);
    // Read before any member is changed, so that a scheme that cannot be read leaves the dataset
    // as it was.
    const auto info =
        Get(ReadSchemeFile(FileSystemPath::Append(folder, schemeFileName)), &ITilingScheme::get_TileCacheInfo);
    grid_.levels = ElementsOf(Get(info, &ITileCacheInfo::get_Levels));
    folder_ = std::move(folder);
    ForgetTiles();
    return S_OK;
}
CATCH_RETURN()

HRESULT TiledRasterDataset::get_Name(BSTR* name) noexcept
try
{
    return Answer(name, FileSystemPath::FileName(folder_));
}
CATCH_RETURN()

HRESULT TiledRasterDataset::get_FullName(IName** name) noexcept
try
{
    RETURN_IF_FAILED(ClearOut(name));
    return Answer(name, MakeRasterDatasetName(folder_));
}
CATCH_RETURN()

HRESULT TiledRasterDataset::get_Workspace(IWorkspace** workspace) noexcept
try
{
    RETURN_IF_FAILED(ClearOut(workspace));
    return Query(Get(Require<IName>(MakeFolderWorkspaceName(FileSystemPath::Parent(folder_))), &IName::Open),
                 workspace);
}
CATCH_RETURN()

HRESULT TiledRasterDataset::Draw(const RasterSettings& settings, IDisplay* display, ITrackCancel* cancel)
{
    if (!FileSystemPath::Exists(FileSystemPath::Append(folder_, schemeFileName)))
        return Fail(HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND), Format(L"The tile cache %s is gone", folder_));
    const PixelView target = PixelsOf(display);
    if (!reader_ || !grid_.IsUsable() || !target)
        return E_UNEXPECTED;

    const GridView view = ViewOf(display, settings.reference, target);
    const auto extent = ExtentInGrid(BoundsOf(settings.extent) ? settings.extent : extent_);
    const auto range = IsRectEmpty(&view.frame) ? std::nullopt : ChooseTiles(grid_, view, extent);
    // A view with no tiles under it is an ordinary case, not a failure.
    if (!range)
        return S_OK;

    // Must come before Gather, which takes tiles from decoded_ and decodes new ones with style_.
    ForgetOutdatedTiles(StyleFor(settings));
    Mosaic mosaic(grid_, *range);
    RETURN_IF_FAILED(Gather(VisibleTiles(grid_, view, *range), mosaic, cancel));
    PaintMosaic(mosaic, view, settings.effects, target);
    return display->FinishDrawing(nullptr);
}

GridView TiledRasterDataset::ViewOf(IDisplay* display, ISpatialReference* fallback, PixelView target) const
{
    const auto transformation = Get(display, &IDisplay::get_DisplayTransformation);
    const auto own = Get(transformation, &IDisplayTransformation::get_SpatialReference);
    ISpatialReference* const shown = own ? own.Get() : fallback;
    const auto projection = Projection::Between(shown, reference_);
    if (!projection)
        throw ComFailure{FailProjection(reference_, shown)};

    GridView view{MapViewOf(transformation), *projection};
    const RECT frame = Get(transformation, &IDisplayTransformation::get_DeviceFrame);
    const RECT bitmap{0, 0, target.width, target.height};
    // Painting needs a frame within the bitmap. If the two do not overlap, IntersectRect leaves an
    // empty rectangle, which Draw checks for.
    IntersectRect(&view.frame, &frame, &bitmap);
    // 192 over 96 gives 2, so the level with twice the units per pixel fits best. Unless both are
    // known, it stays 1.
    if (dpi_ > 0 && displayDpi_ > 0)
        view.magnification = displayDpi_ / dpi_;
    return view;
}

std::optional<WKSEnvelope> TiledRasterDataset::ExtentInGrid(IEnvelope* extent) const
{
    const auto box = BoundsOf(extent);
    const auto projection = Projection::Between(SpatialReferenceOf(extent), reference_);
    // No box or no projection means no limit: ChooseTiles then goes by the view alone.
    return box && projection ? std::optional((*projection)(*box)) : std::nullopt;
}

TileStyle TiledRasterDataset::StyleFor(const RasterSettings& settings) const
{
    // The first case that applies wins: a colour of its own as the key, the background as the key,
    // or a ground to stand in for alpha that is not wanted.
    TileStyle style{grid_.tileWidth, grid_.tileHeight, clip_};
    if (transparentColor_.vt == VT_UI4)
        style.key = PixelOf(transparentColor_.ulVal);
    else if (transparentColor_.vt == VT_BOOL)
        style.key = settings.background;
    else if (!settings.useAlpha)
        style.ground = settings.background.value_or(white);
    return style;
}

void TiledRasterDataset::ForgetOutdatedTiles(const TileStyle& style)
{
    long resets = 0;
    reader_->QueryCache1(0, &resets);
    if (style != style_ || resets != resets_)
        ForgetTiles();
    style_ = style;
    resets_ = resets;
}

// Tiles are asked for a few at a time, as a browser asks a server, and decoded on other threads as they arrive. The
// mosaic takes them in the order of the keys once all have come. A tile that cannot be had leaves a hole, and the
// reader's failure counts only when there is nothing at all to draw.
HRESULT TiledRasterDataset::Gather(std::span<const TileKey> keys, Mosaic& mosaic, ITrackCancel* cancel)
{
    // A tile that decoded_ did not have. The vector is complete before any thread starts, so
    // references into it stay valid, and a tile is handed from its fetching thread to its decoder
    // without a lock.
    struct Arrival
    {
        TileKey key;
        bool asked = false;
        bool hadBytes = false;
        HRESULT result = S_OK;
        DATE expiry = noExpiry;
        ByteArray bytes;
        TilePixels pixels;

        void Decode(const TileStyle& style) noexcept
        {
            pixels = DecodeTile(bytes.View(), style);
            // Frees the encoded bytes early; hadBytes remembers that there were some.
            bytes = {};
        }
    };

    bool any = false;
    std::vector<Arrival> arrivals;
    for (const TileKey& key : keys)
    {
        mosaic[key] = decoded_.Find(key);
        if (mosaic[key])
            any = true;
        else
            arrivals.push_back({key});
    }

    // Declared after the arrivals, so that on an exception its destructor waits for the decoders
    // before their tiles are destroyed.
    TaskGroup decoders;
    RunAtOnce(arrivals.size(), RequestsAtOnce(), [&](size_t index) {
        // Tiles not begun by then keep "asked" false, and are passed over below.
        if (IsCancelled(cancel))
            return false;
        Arrival& tile = arrivals[index];
        long status = TileStatus::Unknown;
        tile.asked = true;
        tile.result =
            reader_->GetTileEx(0, tile.key.level, tile.key.row, tile.key.column, &tile.bytes, &tile.expiry, &status);
        // A tile that the cache had no room for is still good to draw.
        tile.hadBytes = static_cast<bool>(tile.bytes);
        if (tile.hadBytes)
            try
            {
                decoders.Run([&tile, this] { tile.Decode(style_); });
            }
            catch (...)
            {
                // Queuing can fail for lack of memory, and this function must not throw, so the
                // tile is decoded on the spot.
                tile.Decode(style_);
            }
        return true;
    });
    // The fetches have ended, so no more tasks can come; after this the pixels may be read.
    decoders.Wait();

    HRESULT failure = S_OK;
    // A negative limit stands for the default: 64 << 20 is 67108864 bytes.
    const size_t byteLimit = static_cast<size_t>(memoryLimit_ < 0 ? defaultMegabytes : memoryLimit_) << 20;
    for (const auto& [key, asked, hadBytes, result, expiry, bytes, pixels] : arrivals)
    {
        mosaic[key] = pixels;
        any |= pixels != nullptr;
        if (!asked)
            continue;
        // The first failure is kept, and later ones do not replace it.
        if (!hadBytes)
            failure = SUCCEEDED(failure) && FAILED(result) ? result : failure;
        else if (!pixels)
            reader_->QueryCache3(key.level, key.row, key.column);
        else if (reuseTiles_ && readerCaches_)
            decoded_.Keep(key, pixels, expiry, byteLimit);
    }
    // A cancelled draw succeeds with whatever has arrived.
    return any || IsCancelled(cancel) ? S_OK : failure;
}
