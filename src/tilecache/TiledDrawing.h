#pragma once

#include "platform/TiledRaster.h"
#include "plexa/Tiled.h"
#include "tilecache/TileCacheDescription.h"
#include "tilecache/TileDrawRecord.h"

// The platform objects through which a layer draws tiles. A layer builds them in this order, each step replacing its
// objects and throwing its failure:
//
//     RETURN_IF_FAILED(WriteDescriptionFiles(description));
//     drawing.CreateCache(description);
//     drawing.CreateDataset(description, spatialReference, reuse);
//     drawing.SetReader(reader);       // a reader over drawing.Cache()
//     drawing.CreateRenderer(description.folder);
//
// The other setters do nothing while their object is missing.
class TiledDrawing
{
public:
    void CreateCache(const TileCacheDescription& description);
    void CreateDataset(const TileCacheDescription& description, ISpatialReference* reference, bool reuseTiles);
    void SetReader(IUnknown* reader);
    // The path is the cache folder or its "conf.xml"; the background is the colour under the tiles, as 0x00BBGGRR.
    void CreateRenderer(TextView cachePath, std::optional<COLORREF> background = {});

    void UseAlpha() noexcept;
    void SetTransparentColor(const VARIANT& color) noexcept;
    void SetTransparency(long percent) noexcept;
    void SetBrightness(long percent) noexcept;
    void SetContrast(long percent) noexcept;
    void SetResamplingType(long type) noexcept;
    void SetOutputReference(ISpatialReference* reference) noexcept;
    void SetOutputExtent(IEnvelope* extent) noexcept;
    void ResetCache() noexcept;

    // S_FALSE without a renderer. Tiles that the reader could not give fail nothing, but their trouble is the
    // thread's error afterwards.
    HRESULT Draw(IDisplay* display, ITrackCancel* cancel) noexcept;

    // The cache's folder; E_FAIL without a cache.
    HRESULT GetFolder(BSTR* folder) const noexcept;

    ITileCacheSetup* Cache() const noexcept { return cache_; }
    ITiledRasterDataset* Dataset() const noexcept { return dataset_; }
    IUnknown* Raster() const noexcept { return raster_; }
    ITiledRasterRenderer* Renderer() const noexcept { return renderer_; }

private:
    ComPtr<ITileCacheSetup> cache_;
    ComPtr<ITiledRasterDataset> dataset_;
    ComPtr<IUnknown> raster_;
    ComPtr<ITiledRasterRenderer> renderer_;
    // The reader holds the record.
    ComPtr<ITileReader> reader_;
    TileDrawRecord* record_ = nullptr;
};

// A dataset with the grid and the extent, still without a reader and a cache path. Throws.
ComPtr<ITiledRasterDataset> CreateTiledDataset(ITileCacheInfo* info, ISpatialReference* reference, IEnvelope* extent);
