#pragma once

#include "platform/Display.h"
#include "platform/Layer.h"
#include "platform/TiledRaster.h"
#include "tiled/providers/ProviderBase.h"

// A provider for a service that draws any area on request. It is set up from the host's layer for that service, and
// lays a grid of its own over the layer's extent.
class SourceLayerProvider : public Extends<ProviderBase, SavedFromDocumentVersion<4>, IQVRInternetProviderAdmin>
{
public:
    HRESULT get_LayerName(long, BSTR* name) noexcept override { return Answer(name, cacheName_); }
    HRESULT get_ResamplingType(long, long* type) noexcept override { return Answer(type, Resampling::Bilinear); }
    HRESULT get_TilingScheme(long id, ITilingScheme** scheme) noexcept override;
    HRESULT get_FullExtent(long, IEnvelope** extent) noexcept override { return Answer(extent, fullExtent_); }
    HRESULT get_LayerObject(long, IColor** color) noexcept override { return Answer(color, backgroundColor_); }
    HRESULT get_AllowPermanentCache(VARIANT_BOOL* allow) noexcept override { return Answer(allow, true); }
    HRESULT get_IsSecure(VARIANT_BOOL* secure) noexcept override { return Answer(secure, true); }
    HRESULT get_SourceLayer(ILayer** source) noexcept override { return Answer(source, sourceLayer_); }
    HRESULT GetTileURL(long row, long column, long level, long id, BSTR* url) noexcept final;

protected:
    static constexpr long defaultTileSize = 512;
    static constexpr long defaultLevelCount = 20;
    static constexpr WKSEnvelope worldInDegrees{-180, -90, 180, 90};
    static constexpr short newestVersion = 2;
    static constexpr short saveVersions[] = {notSaved, notSaved, 1, 1, 1, newestVersion};

    SourceLayerProvider(const ClassInfo& info, long dpi, TextView name, TextView description);

    // The format text of the tiling scheme; asked for once.
    virtual String ChooseTileFormat() = 0;
    // Whether the provider was set up far enough to build requests.
    virtual bool HasRequest() const = 0;
    virtual HRESULT TileURL(const WKSEnvelope& tile, BSTR* url) = 0;

    // Nothing for a level that the grid lacks.
    std::optional<WKSEnvelope> TileEnvelope(long row, long column, long level) const;

    // The password as a stream of that version holds it, and back. The first version has no place for a secret.
    String StoredPassword(short version) const;
    void ReadPassword(StreamReader& in, short version);

    String cacheName_;
    ComPtr<ITileCacheInfo> tileCacheInfo_;
    ComPtr<ITileImageInfo> tileImageInfo_;
    ComPtr<ILayer> sourceLayer_;
    ComPtr<ISpatialReference> spatialReference_;
    ComPtr<IEnvelope> fullExtent_;
    ComPtr<IColor> backgroundColor_;
    long tileWidth_ = defaultTileSize;
    long tileHeight_ = defaultTileSize;
    long levelCount_ = defaultLevelCount;

private:
    ComPtr<ITileCacheInfo> MakeTileCacheInfo();

    const long dpi_;
};
