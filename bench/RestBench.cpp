/*
 * Times how long three kinds of map layer take to draw one full-screen view, against a bare
 * download and decoding of an image of the same extent and size. The tests differ only in layer
 * class, service and operation, and CompareWithBareFetch does the measuring. Each test then checks
 * that drawing left no file in the temporary folder.
 */
#include "Bench.h"

#include "platform/Display.h"
#include "plexa/MapService.h"

namespace
{

// The floor fetches and decodes the very image that the layer draws.
void CompareWithBareFetch(const char* name, REFCLSID layerClass, TextView service, TextView operation)
{
    const String url = Concat(SiteUrl(), L"/rest/services/", service);
    const auto description = Json::ParseObject(Format(LR"({"url": "%s", "format": "png32"})", url));
    // 10240 by 5760 map units on 1920 by 1080 pixels make 5.33 units a pixel both ways, so the
    // extent has the shape of the display. The request below repeats these numbers and must change
    // with them.
    const auto display = CreateBitmapDisplay({.width = 1920,
                                              .height = 1080,
                                              .bounds = {0, 2240, 10240, 8000},
                                              .spatialReference = SpatialReferenceFromCode(webMercatorEpsgCode)});
    const auto layer = Create<ILayer>(layerClass);
    // Connecting and listing the children happen before the clock starts; only Draw is measured. A
    // layer without the REST interface is connected through a server object name instead.
    const auto draw = [&] {
        // Starting anew drops the images of the last run.
        if (const auto rest = As<IRESTServiceLayerImpl>(layer))
            ThrowIfFailed(rest->InitFromJSON(description, nullptr));
        else
            ThrowIfFailed(Require<IQuorvel>(layer)->ServerConnect(MakeServerObjectName(url), nullptr));
        ChildrenOf(layer);
        return Milliseconds([&] { ThrowIfFailed(layer->Draw(geographyPhase, display, nullptr)); });
    };

    const auto sender = Create<IServiceRequest>(CLSID_ServiceConnection);
    const BString request(
        Format(L"%s/%s?bbox=0,2240,10240,8000&size=1920,1080&transparent=true&format=png32&f=image", url, operation));
    const auto fetch = [&] {
        return Milliseconds([&] {
            ComPtr<IUnknown> body;
            Image image;
            ThrowIfFailed(sender->Download(request, &body));
            ThrowIfFailed(DecodeImage(BytesOf(body), image));
        });
    };
    // The best of ten draws may take 1.5 times the best fetch: 40 ms for the fetch allows 60 ms.
    Compare(name, 1.5, 10, draw, fetch);
}

} // namespace

TEST(Rest, DrawsAMapService)
{
    CompareWithBareFetch("REST map service, 1920x1080", CLSID_MapServerRESTLayer, L"County/MapServer", L"export");
    EXPECT_TRUE(FilesUnder(TemporaryFolder()).empty());
}

TEST(Rest, DrawsAnImageService)
{
    CompareWithBareFetch("REST image service, 1920x1080", CLSID_RESTImageServiceLayer, L"Terrain/ImageServer",
                         L"exportImage");
    EXPECT_TRUE(FilesUnder(TemporaryFolder()).empty());
}

TEST(ServerObject, DrawsAMapService)
{
    CompareWithBareFetch("Server-object map service, 1920x1080", CLSID_Quorvel, L"County/MapServer", L"export");
    EXPECT_TRUE(FilesUnder(TemporaryFolder()).empty());
}
