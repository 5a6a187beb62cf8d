/*
 * Draws a tiled raster dataset as part of a map, with the settings spread over three cooperating
 * objects. The renderer keeps the colour effects and the alpha switch, the raster keeps the
 * spatial reference, extent and resampling, and a pixel filter keeps the background colour. A
 * drawing runs from the renderer through the raster, which gathers all of these into a
 * RasterSettings, to the dataset. The renderer must be given its raster before a spatial reference
 * or extent, because it passes those on instead of keeping them.
 */
#include "platform/Layer.h"
#include "raster/PixelMath.h"
#include "raster/TiledRasterDataset.h"

#include <algorithm>

namespace
{

class RasterBackground final : public Component<IRasterBackground, IPixelFilter>
{
public:
    HRESULT put_Value(VARIANT color) noexcept override
    {
        // A VT_UI4 variant alone counts as a colour, and its alpha bits are set so that the
        // background is opaque. A variant of another type removes the background.
        return color.vt == VT_UI4 ? Store(value, color.ulVal | opaqueAlpha) : Store(value, std::nullopt);
    }

    // TiledRaster::Draw reads this at each drawing, so a new value takes effect without setting
    // the filter again.
    std::optional<Pixel> value;
};

class TiledRaster final
    : public Component<IRasterGeoSetup, IRasterResamplingControl, IRasterDisplaySetup, IPixelFilterHolder>
{
public:
    explicit TiledRaster(TiledRasterDataset* dataset) noexcept : dataset_(dataset) {}

    HRESULT putref_SpatialReference(ISpatialReference* reference) noexcept override
    {
        return Store(reference_, reference);
    }
    HRESULT putref_Extent(IEnvelope* extent) noexcept override { return Store(extent_, extent); }
    HRESULT get_ResamplingType(long* type) noexcept override { return Answer(type, resampling_); }
    HRESULT put_ResamplingType(long type) noexcept override { return Store(resampling_, type); }
    // The raster is its own filter holder, so a filter put on the holder lands directly in
    // background_.
    HRESULT get_FilterHolder(IPixelFilterHolder** holder) noexcept override { return Answer(holder, this); }
    HRESULT putref_PixelFilter(IPixelFilter* filter) noexcept override
    {
        // Only a RasterBackground can be used here; for a filter of another class background_
        // becomes null, and Draw then passes on no background.
        return Store(background_, Implementation<RasterBackground>(filter));
    }

    HRESULT Draw(bool useAlpha, PaintEffects effects, IDisplay* display, ITrackCancel* cancel)
    {
        // The effects came by value, so this changes the copy for this drawing and not the
        // renderer's own settings.
        effects.nearest = resampling_ == Resampling::Nearest;
        // The braces fill RasterSettings by position, so their order must follow that of its
        // fields.
        return dataset_->Draw({reference_, extent_, background_ ? background_->value : std::nullopt, useAlpha, effects},
                              display, cancel);
    }

    void Refresh() noexcept { dataset_->ForgetTiles(); }

private:
    // An owning reference: the dataset lives at least as long as a raster over it.
    const ComPtr<TiledRasterDataset> dataset_;
    ComPtr<ISpatialReference> reference_;
    ComPtr<IEnvelope> extent_;
    ComPtr<RasterBackground> background_;
    long resampling_ = Resampling::Bilinear;
};

class TiledRasterRenderer final
    : public Component<ITiledRasterRenderer, IRasterTransparency, IRasterAlpha, IRasterGeoSetup>
{
public:
    HRESULT putref_Raster(IUnknown* raster) noexcept override
    {
        // The former raster is replaced before the check, so after E_INVALIDARG the renderer has
        // no raster at all.
        raster_ = Implementation<TiledRaster>(raster);
        return raster_ ? S_OK : E_INVALIDARG;
    }

    HRESULT Draw(IUnknown* raster, long phase, IDisplay* display, ITrackCancel* cancel) noexcept override
    try
    {
        // The raster to draw comes from the caller and need not be raster_, which serves Refresh
        // and the two geographic setters.
        const ComPtr<TiledRaster> drawn = Implementation<TiledRaster>(raster);
        if (!drawn || !display)
            return E_POINTER;
        // Other phases succeed without drawing, so the raster is painted once in a pass through
        // the phases.
        return phase == geographyPhase ? drawn->Draw(useAlpha_, effects_, display, cancel) : S_OK;
    }
    CATCH_RETURN()

    HRESULT Refresh() noexcept override
    {
        // Without a raster there are no tiles to forget, and that counts as success.
        if (raster_)
            raster_->Refresh();
        return S_OK;
    }

    HRESULT put_Brightness(long percent) noexcept override
    {
        // Values out of range are pulled to the nearest limit instead of being refused: 150 is
        // stored as 100 and -300 as -100.
        return Store(effects_.brightness, std::clamp(percent, -100L, 100L));
    }
    HRESULT put_Contrast(long percent) noexcept override
    {
        return Store(effects_.contrast, std::clamp(percent, -100L, 100L));
    }
    HRESULT put_Transparency(long percent) noexcept override
    {
        // Transparency has no negative side, so -20 becomes 0.
        return Store(effects_.transparency, std::clamp(percent, 0L, 100L));
    }
    HRESULT put_UseAlpha(VARIANT_BOOL use) noexcept override { return Store(useAlpha_, use); }

    HRESULT putref_SpatialReference(ISpatialReference* reference) noexcept override
    {
        return raster_ ? raster_->putref_SpatialReference(reference) : E_UNEXPECTED;
    }

    HRESULT putref_Extent(IEnvelope* extent) noexcept override
    {
        return raster_ ? raster_->putref_Extent(extent) : E_UNEXPECTED;
    }

private:
    ComPtr<TiledRaster> raster_;
    PaintEffects effects_;
    bool useAlpha_ = false;
};

const Served<RasterBackground> rasterBackground(CLSID_RasterBackground);
const Served<TiledRasterRenderer> tiledRasterRenderer(CLSID_TiledRasterRenderer);

} // namespace

ComPtr<IUnknown> MakeTiledRaster(TiledRasterDataset* dataset)
{
    // Callers see a plain IUnknown; the renderer gets back to the class through
    // Implementation<TiledRaster>.
    return Make<TiledRaster>(dataset)->NonDelegatingUnknown();
}
