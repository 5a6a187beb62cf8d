/*
 * Holds what is needed to draw a raster that is read tile by tile: the grid of the tiles, the
 * reader that supplies them, the spatial reference, the extent and the limits for memory and
 * reuse. The setters fill in these settings, and Draw receives a raster's and its renderer's share
 * as a RasterSettings along with the display. Decoded tiles stay in the object between drawings,
 * next to the style and reset count that they belong to.
 */
#pragma once

#include "core/Component.h"
#include "platform/RasterName.h"
#include "platform/TiledRaster.h"
#include "raster/Mosaic.h"

// What a raster and its renderer add to the dataset's own settings.
struct RasterSettings
{
    // This and the extent are null until a caller has set them on the raster, so code that reads
    // them must allow for null.
    ComPtr<ISpatialReference> reference;
    ComPtr<IEnvelope> extent;
    // Empty when the raster has no background filter, or when the filter's last value was not a
    // colour.
    std::optional<Pixel> background;
    bool useAlpha = false;
    // The renderer supplies brightness, contrast and transparency; the raster sets the nearest
    // flag from its own resampling type just before drawing.
    PaintEffects effects;
};

class TiledRasterDataset final
    : public Component<ITiledRasterDataset, ITiledRasterSource, FixedRasterDataset, NoMetadata>
{
public:
    HRESULT putref_Origin(IPoint* origin) noexcept override;
    HRESULT put_TileWidth(long width) noexcept override { return Store(grid_.tileWidth, width); }
    HRESULT put_TileHeight(long height) noexcept override { return Store(grid_.tileHeight, height); }
    HRESULT putref_SpatialReference(ISpatialReference* reference) noexcept override
    {
        return Store(reference_, reference);
    }
    HRESULT putref_Extent(IEnvelope* extent) noexcept override { return Store(extent_, extent); }
    HRESULT putref_TileReader(ITileReader* reader) noexcept override;
    HRESULT put_TransparentColor(VARIANT color) noexcept override { return Store(transparentColor_, color); }
    HRESULT put_DPI(double dpi) noexcept override { return Store(dpi_, dpi); }
    HRESULT put_DisplayResolution(double dpi) noexcept override { return Store(displayDpi_, dpi); }
    HRESULT SetTileClip(long left, long top, long right, long bottom) noexcept override;
    HRESULT put_MemoryLimit(long megabytes) noexcept override { return Store(memoryLimit_, megabytes); }
    HRESULT put_ReuseTiles(VARIANT_BOOL reuse) noexcept override { return Store(reuseTiles_, reuse); }

    HRESULT CreateRaster(IUnknown** raster) noexcept override;
    HRESULT put_CachePath(BSTR path) noexcept override;

    HRESULT get_Name(BSTR* name) noexcept override;
    HRESULT get_FullName(IName** name) noexcept override;
    HRESULT get_Workspace(IWorkspace** workspace) noexcept override;

    // Unlike the interface methods this is not noexcept, so it may throw;
    // TiledRasterRenderer::Draw turns an exception into an HRESULT.
    HRESULT Draw(const RasterSettings& settings, IDisplay* display, ITrackCancel* cancel);
    // Drops the decoded tiles only; style_ and resets_ keep their values.
    void ForgetTiles() noexcept { decoded_.Clear(); }

private:
    GridView ViewOf(IDisplay* display, ISpatialReference* fallback, PixelView target) const;
    std::optional<WKSEnvelope> ExtentInGrid(IEnvelope* extent) const;
    TileStyle StyleFor(const RasterSettings& settings) const;
    void ForgetOutdatedTiles(const TileStyle& style);
    HRESULT Gather(std::span<const TileKey> keys, Mosaic& mosaic, ITrackCancel* cancel);

    TileGrid grid_;
    ComPtr<ISpatialReference> reference_;
    ComPtr<IEnvelope> extent_;
    ComPtr<ITileReader> reader_;
    bool readerCaches_ = false;
    Variant transparentColor_;
    double dpi_ = 0;
    double displayDpi_ = 0;
    // Being optional, it keeps "no clip" apart from a clip whose four numbers are all 0.
    std::optional<std::array<long, 4>> clip_;
    long memoryLimit_ = defaultMemoryLimit;
    bool reuseTiles_ = true;
    String folder_;

    // The decoded tiles, the style that they have, and how often the cache had been reset when they were read.
    DecodedTiles decoded_;
    TileStyle style_;
    long resets_ = 0;
};

// A raster over the dataset, for a TiledRasterRenderer.
ComPtr<IUnknown> MakeTiledRaster(TiledRasterDataset* dataset);
// The name of the dataset in a cache folder.
ComPtr<IName> MakeRasterDatasetName(TextView cacheFolder);
