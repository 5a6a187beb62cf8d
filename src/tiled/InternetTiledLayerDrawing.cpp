// Drawing the layer, and the settings that change how it is drawn.
#include "tiled/InternetTiledLayer.h"

#include <algorithm>

HRESULT InternetTiledLayer::Draw(long phase, IDisplay* display, ITrackCancel* cancel) noexcept
{
    if (!display)
        return E_POINTER;
    if (!valid_ || !visible_ || phase != geographyPhase)
        return S_OK;

    const HRESULT result = DrawTiles(display, cancel);
    if (result == S_OK)
        return S_OK;

    // Most often the cache folder has been deleted. The second try has no tracker, and so no third.
    if (FAILED(result) && cancel)
    {
        drawing_.ResetCache();
        String folder;
        RETURN_IF_FAILED(PrepareCacheFolder(folder));
        return Draw(geographyPhase, display, nullptr);
    }
    return Store(drawingPropsChanged_, VARIANT_FALSE);
}

HRESULT InternetTiledLayer::DrawTiles(IDisplay* display, ITrackCancel* cancel) noexcept
try
{
    RefreshIfProviderChanged();
    // After a failed set-up, the old reader would fill the old cache with the tiles of the new settings.
    if (!valid_)
        return S_FALSE;

    if (readerDirty_)
    {
        if (cacheMode_ == CacheMode::None)
            drawing_.ResetCache();
        ReplaceReader();
    }
    return drawing_.Draw(display, cancel);
}
CATCH_RETURN()

HRESULT InternetTiledLayer::ResetTileCache() noexcept
{
    drawing_.ResetCache();
    return S_OK;
}

HRESULT InternetTiledLayer::put_CacheMode(CacheMode mode) noexcept
{
    if (mode == CacheMode::Permanent && !AllowsPermanentCache())
        return S_FALSE;
    readerDirty_ |= mode != cacheMode_;
    return Store(cacheMode_, mode);
}

HRESULT InternetTiledLayer::put_Transparency(short percent) noexcept
{
    RETURN_IF_FAILED(TrackedLayer::put_Transparency(std::clamp<short>(percent, 0, 100)));
    drawing_.SetTransparency(transparency_);
    return S_OK;
}

HRESULT InternetTiledLayer::put_ResamplingType(long type) noexcept
{
    drawing_.SetResamplingType(type);
    return Store(resamplingType_, type);
}

HRESULT InternetTiledLayer::putref_SpatialReference(ISpatialReference* reference) noexcept
{
    outputSpatialReference_ = reference;
    if (!drawing_.Raster())
        return S_OK;

    drawing_.SetOutputReference(reference);
    try
    {
        drawing_.SetOutputExtent(ComputeExtent());
    }
    catch (...)
    {
        // The raster keeps the extent that it has.
    }
    if (storedExtent_)
    {
        drawing_.SetOutputExtent(storedExtent_);
        storedExtent_->putref_SpatialReference(reference);
    }
    return S_OK;
}
