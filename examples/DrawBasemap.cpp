// A client of the registered library: draws the tiles at a URL into basemap.png.
#include "platform/Display.h"
#include "platform/Layer.h"
#include "plexa/ClassIds.h"
#include "plexa/Tiled.h"

int main(int count, char** arguments)
{
    // Exactly one argument, the URL, is needed; otherwise this throws before COM is started. COM
    // must be running before the first Create.
    ThrowIfFailed(count == 2 ? CoInitialize(nullptr) : E_INVALIDARG);

    const auto provider = Create<IInternetLayerProvider>(CLSID_OpenStreetMapProvider);
    // The URL is set before the layer connects to the provider.
    ThrowIfFailed(Require<IInternetLayerProviderImpl>(provider)->put_CustomURL(BString(FromUtf8(arguments[1]))));
    const auto layer = Create<ILayer>(CLSID_InternetTiledLayer);
    ThrowIfFailed(Require<IInternetTiledLayer>(layer)->Connect(provider, OpenStreetMapLayer::Street));

    const auto wgs84 = SpatialReferenceFromCode(4326);
    // Web Mercator tiles end near 85 degrees north and south, so the view stops there too.
    const auto display = CreateBitmapDisplay({1024, 512, {-180, -85, 180, 85}, wgs84});
    ThrowIfFailed(layer->putref_SpatialReference(wgs84));
    ThrowIfFailed(layer->Draw(geographyPhase, display, nullptr));
    ThrowIfFailed(SaveDisplayAsPng(display, L"basemap.png"));
}
