#include "support/Tiles.h"

#include <cmath>

ComPtr<ILayer> XyzLayer(TextView url)
{
    const auto provider = Create<IInternetLayerProvider>(CLSID_OpenStreetMapProvider);
    ThrowIfFailed(Require<IInternetLayerProviderImpl>(provider)->put_CustomURL(BString(url)));
    return TiledLayerOf(provider, Contains(url, L"{") ? OpenStreetMapLayer::Template : OpenStreetMapLayer::Street);
}

ComPtr<ILayer> TiledLayerOf(IInternetLayerProvider* provider, long id)
{
    const auto layer = Create<IInternetTiledLayer>(CLSID_InternetTiledLayer);
    ThrowIfFailed(layer->Connect(provider, id));
    return Require<ILayer>(layer);
}

String CacheFolderOf(ILayer* tiledLayer)
{
    return Get(Require<IInternetTiledLayerImpl>(tiledLayer), &IInternetTiledLayerImpl::QueryTileCache);
}

std::vector<String> CachedTiles()
{
    std::vector<String> files = FilesUnder(CacheRoot());
    std::erase_if(files, [](const String& path) { return !path.ends_with(L".tile"); });
    return files;
}

DisplaySetup MercatorView(long level, double left, double top, long width, long height)
{
    const double resolution = std::ldexp(2 * webMercatorHalfWorld / 256, -level);
    const WKSPoint corner{left * resolution - webMercatorHalfWorld, webMercatorHalfWorld - top * resolution};
    return {width,
            height,
            {corner.x, corner.y - height * resolution, corner.x + width * resolution, corner.y},
            SpatialReferenceFromCode(webMercatorEpsgCode)};
}

Picture Drawn(ILayer* layer, const DisplaySetup& view, ITrackCancel* cancel)
{
    const auto display = CreateBitmapDisplay(view);
    ThrowIfFailed(layer->putref_SpatialReference(view.spatialReference));
    ThrowIfFailed(layer->Draw(geographyPhase, display, cancel));
    return PictureOf(display);
}
