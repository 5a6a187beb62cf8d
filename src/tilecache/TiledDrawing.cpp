/*
 * Draws a tile cache through the platform's raster renderer. The parts build on one another:
 * CreateDataset comes first, SetReader throws without a dataset, and CreateRenderer makes the
 * raster and the renderer from that dataset. Draw does nothing until there is a renderer. The
 * setters pass their value to a part that exists at that moment and keep no copy, so a value set
 * too early is lost.
 */
#include "tilecache/TiledDrawing.h"

#include "platform/Display.h"
#include "platform/Layer.h"

namespace
{

// Calls the setter if there is an object to answer it.
template <class Interface, class Parameter>
void Tell(IUnknown* object, HRESULT (Interface::*setter)(Parameter) noexcept,
          std::type_identity_t<Parameter> value) noexcept
{
    // The setter's result is dropped, so an object without the interface and a refused value both
    // go unnoticed.
    if (const auto answering = As<Interface>(object))
        (answering.Get()->*setter)(value);
}

void SetBackground(IUnknown* raster, std::optional<COLORREF> color)
{
    ComPtr<IRasterBackground> background;
    if (FAILED(Create(CLSID_RasterBackground, &background)))
        return;
    // COLORREF has red in its lowest byte; swapping red and blue and adding an opaque alpha turns
    // 0x00332211 (red 0x11, green 0x22, blue 0x33) into 0xFF112233. Without a color the filter is
    // still installed, with no value put.
    if (color)
        background->put_Value(Variant(0xFF000000UL | RGB(GetBValue(*color), GetGValue(*color), GetRValue(*color))));
    Tell(TryGet(As<IRasterDisplaySetup>(raster), &IRasterDisplaySetup::get_FilterHolder),
         &IPixelFilterHolder::putref_PixelFilter, As<IPixelFilter>(background));
}

} // namespace

ComPtr<ITiledRasterDataset> CreateTiledDataset(ITileCacheInfo* info, ISpatialReference* reference, IEnvelope* extent)
{
    const auto dataset = Create<ITiledRasterDataset>(CLSID_TiledRasterDataset);
    // The reference comes from the caller, while origin, tile size and DPI are those of the grid.
    ThrowIfFailed(dataset->putref_SpatialReference(reference));
    ThrowIfFailed(dataset->putref_Origin(Get(info, &ITileCacheInfo::get_Origin)));
    ThrowIfFailed(dataset->put_TileWidth(Get(info, &ITileCacheInfo::get_TileCols)));
    ThrowIfFailed(dataset->put_TileHeight(Get(info, &ITileCacheInfo::get_TileRows)));
    ThrowIfFailed(dataset->putref_Extent(extent));
    ThrowIfFailed(dataset->put_DPI(Get(info, &ITileCacheInfo::get_DPI)));
    return dataset;
}

void TiledDrawing::CreateCache(const TileCacheDescription& description)
{
    cache_ = CreateTileCache(description);
}

void TiledDrawing::CreateDataset(const TileCacheDescription& description, ISpatialReference* reference, bool reuseTiles)
{
    dataset_ = CreateTiledDataset(description.cacheInfo, reference, description.extent);
    ThrowIfFailed(dataset_->put_MemoryLimit(defaultMemoryLimit));
    ThrowIfFailed(dataset_->put_ReuseTiles(ToVariantBool(reuseTiles)));
}

void TiledDrawing::SetReader(IUnknown* reader)
{
    const auto tileReader = Require<ITileReader>(reader);
    // The dataset must take the reader first: if it refuses, the exception leaves reader_ and
    // record_ as the old pair.
    ThrowIfFailed(dataset_ ? dataset_->putref_TileReader(tileReader) : E_UNEXPECTED);
    reader_ = tileReader;
    record_ = TileDrawRecord::Of(tileReader);
}

void TiledDrawing::CreateRenderer(TextView cachePath, std::optional<COLORREF> background)
{
    const auto source = Require<ITiledRasterSource>(dataset_);
    ThrowIfFailed(source->put_CachePath(BString(cachePath)));
    // Each call makes a new raster and a new renderer, so alpha, transparency, resampling and
    // output settings given to the earlier ones must be given again.
    raster_ = Get(source, &ITiledRasterSource::CreateRaster);
    SetBackground(raster_, background);

    renderer_ = Create<ITiledRasterRenderer>(CLSID_TiledRasterRenderer);
    ThrowIfFailed(renderer_->putref_Raster(raster_));
    ThrowIfFailed(renderer_->Refresh());
}

void TiledDrawing::UseAlpha() noexcept
{
    Tell(renderer_, &IRasterAlpha::put_UseAlpha, VARIANT_TRUE);
}

void TiledDrawing::SetTransparentColor(const VARIANT& color) noexcept
{
    Tell(dataset_, &ITiledRasterDataset::put_TransparentColor, color);
}

void TiledDrawing::SetTransparency(long percent) noexcept
{
    Tell(renderer_, &IRasterTransparency::put_Transparency, percent);
}

void TiledDrawing::SetBrightness(long percent) noexcept
{
    Tell(renderer_, &IRasterTransparency::put_Brightness, percent);
}

void TiledDrawing::SetContrast(long percent) noexcept
{
    Tell(renderer_, &IRasterTransparency::put_Contrast, percent);
}

void TiledDrawing::SetResamplingType(long type) noexcept
{
    Tell(raster_, &IRasterResamplingControl::put_ResamplingType, type);
}

void TiledDrawing::SetOutputReference(ISpatialReference* reference) noexcept
{
    Tell(raster_, &IRasterGeoSetup::putref_SpatialReference, reference);
}

void TiledDrawing::SetOutputExtent(IEnvelope* extent) noexcept
{
    Tell(raster_, &IRasterGeoSetup::putref_Extent, extent);
}

void TiledDrawing::ResetCache() noexcept
{
    if (cache_)
        cache_->ResetCache();
}

HRESULT TiledDrawing::Draw(IDisplay* display, ITrackCancel* cancel) noexcept
try
{
    if (!renderer_)
        return S_FALSE;
    const auto transformation = Get(display, &IDisplay::get_DisplayTransformation);
    // The resolution belongs to the display being drawn on, so the dataset is told before each
    // rendering.
    RETURN_IF_FAILED(dataset_->put_DisplayResolution(Get(transformation, &IDisplayTransformation::get_Resolution)));
    // Must come before the renderer's Draw, which may already ask the reader for tiles; clearing
    // later would lose their failures.
    if (record_)
        record_->BeginDraw();
    RETURN_IF_FAILED(renderer_->Draw(raster_, geographyPhase, display, cancel));
    // Tiles that the server does not have leave holes and no trouble; only failed ones are told.
    if (record_ && SUCCEEDED(record_->EndDraw()))
        SetErrorInfo(0, nullptr);
    return S_OK;
}
CATCH_RETURN()

HRESULT TiledDrawing::GetFolder(BSTR* folder) const noexcept
{
    RETURN_IF_FAILED(ClearOut(folder));
    // Needs CreateCache alone; neither a dataset nor a renderer has to exist.
    return cache_ ? cache_->get_FolderPath(folder) : E_FAIL;
}
