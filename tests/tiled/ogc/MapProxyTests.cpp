// The layers and the host against an independent server.
#include "OgcTesting.h"
#include "platform/Net.h"
#include "platform/Wms.h"
#include "plexa/Wmts.h"
#include "support/HostProcess.h"

namespace
{
constexpr long width = 640;
constexpr long height = 400;

// Both views have the resolution of a level of the server's grids, and start in the middle of a tile.
WKSEnvelope ViewIn(long code)
{
    // The world is 4096 pixels wide at this resolution. In degrees that is 360 / 4096 = 0.0879 per
    // pixel, so the view runs from about -17.6 to 38.7 in x and from 23.7 to 58.9 in y. It crosses
    // the zero meridian, which brings in tiles from both sides.
    const double resolution = (code == wgs84Code ? 360 : 2 * webMercatorHalfWorld) / 4096;
    return {-200 * resolution, 270 * resolution, (width - 200) * resolution, (270 + height) * resolution};
}

String BoxText(const WKSEnvelope& box)
{
    // Seventeen significant digits bring a double back unchanged, so the server and the host work
    // with exactly the box used for drawing here.
    return Format(L"%.17g,%.17g,%.17g,%.17g", box.xMin, box.yMin, box.xMax, box.yMax);
}

String MapProxy(TextView path)
{
    return Concat(EnvironmentVariable(L"PLEXA_MAPPROXY"), path);
}

Picture ServersOwnPicture(long code)
{
    // WMS 1.1.1 puts x before y for every system. Version 1.3.0 would expect latitude first for
    // EPSG:4326, and BoxText would then describe the wrong area.
    const String url = MapProxy(Format(L"/service?SERVICE=WMS&VERSION=1.1.1&REQUEST=GetMap&LAYERS=world&STYLES="
                                       L"&FORMAT=image/png&SRS=EPSG:%ld&BBOX=%s&WIDTH=%ld&HEIGHT=%ld",
                                       code, BoxText(ViewIn(code)), width, height));
    ComPtr<IUnknown> body;
    ThrowIfFailed(Create<IServiceDownload>(CLSID_ServiceConnection)->Download(BString(url), &body));
    return PictureOf(BytesOf(body.Get()));
}

Picture Drawn(IUnknown* layer, long code)
{
    // Size and box equal those of the server's request, so the two pictures can be compared pixel
    // by pixel.
    const auto display = CreateBitmapDisplay({width, height, ViewIn(code), SpatialReferenceFromCode(code)});
    ThrowIfFailed(Require<ILayer>(layer)->Draw(geographyPhase, display, nullptr));
    return PictureOf(display);
}

void ExpectServersPictureBeforeAndAfterSaving(IUnknown* layer, long code)
{
    const Picture picture = Drawn(layer, code);
    EXPECT_TRUE(MatchWithinHalfPixel(picture, ServersOwnPicture(code), 1));

    // Without its cache the loaded layer must ask for the right tiles by itself.
    const auto loaded = SaveAndLoad<IInternetTiledLayerImpl>(layer);
    ASSERT_OK(loaded->put_CacheMode(CacheMode::None));
    // Both pictures come from the same drawing code, so they must be identical, without the
    // tolerance granted against the server.
    EXPECT_EQ(Drawn(loaded, code), picture);
}
} // namespace

TEST(MapProxy, WmtsInBothFormsAndBothSystemsDrawsTheServersOwnPicture)
{
    // The first path is the service endpoint, the second the capabilities document itself.
    for (const TextView path : {L"/service", L"/wmts/1.0.0/WMTSCapabilities.xml"})
        for (const auto& [code, set] :
             {std::pair(webMercatorEpsgCode, L"mercator"), std::pair(wgs84Code, L"geographic")})
        {
            SCOPED_TRACE(ToUtf8(Concat(path, L" ", set)));
            const auto layer = Create<IWMTSLayer>(CLSID_WMTSLayer);
            ASSERT_OK(layer->Connect(
                As<IName>(MakeName<IWMTSConnectionName>(CLSID_WMTSConnectionName, MapProxy(path), L"world"))));
            // The matrix set has to belong to the same system as the view, hence the pairs of code
            // and set.
            ASSERT_OK(layer->put_TileMatrixSet(BString(set)));
            ExpectServersPictureBeforeAndAfterSaving(layer, code);
        }
}

TEST(MapProxy, WmsInBothVersionsAndBothSystemsDrawsTheServersOwnPicture)
{
    for (const TextView version : {L"1.1.1", L"1.3.0"})
        for (const long code : {webMercatorEpsgCode, wgs84Code})
        {
            SCOPED_TRACE(ToUtf8(Format(L"%s %ld", version, code)));
            const auto name =
                MakeName<IWMSConnectionName>(CLSID_WMSConnectionName, MapProxy(Concat(L"/service?version=", version)));
            const auto map = Require<ILayer>(Get(As<IName>(name), &IName::Open));
            // The map gets its system before the provider is set up on it, so that the provider
            // starts from the system under test.
            ASSERT_OK(map->putref_SpatialReference(SpatialReferenceFromCode(code)));
            const auto provider = SetUpProvider(CLSID_WMSLayerProvider, map);
            ExpectServersPictureBeforeAndAfterSaving(TiledLayerOf(provider), code);
            // Matching pictures alone would not reveal that both rounds had used the same version,
            // so the address of a tile is checked as well.
            EXPECT_TRUE(Contains(TileUrl(provider, 0, 0, 0), Concat(L"VERSION=", version)));
        }
}

TEST(MapProxy, TheHostAddsAndDrawsBothKindsAndExplainsWhatIsMissing)
{
    for (const auto& [kind, path] :
         {std::pair(L"wms", L"/service?REQUEST=GetCapabilities"), std::pair(L"wmts", L"/wmts")})
    {
        const String document = Concat(kind, L".plexa");
        // The layer is given as "World" here, while the tests above use "world"; the host has to
        // accept this form too. Comparing the error text with an empty one shows the host's
        // message when a run fails.
        ASSERT_EQ(RunHost({L"add", document, kind, MapProxy(path), L"--layer", L"World", L"--srid", L"4326"}).errors,
                  L"");
        ASSERT_EQ(RunHost({L"draw", document, L"map.png", L"--size", Format(L"%ldx%ld", width, height), L"--bbox",
                           BoxText(ViewIn(wgs84Code))})
                      .errors,
                  L"");
        Bytes png;
        ASSERT_OK(File::Read(FileSystemPath::Append(SandboxFolder(), L"map.png"), png));
        EXPECT_TRUE(MatchWithinHalfPixel(PictureOf(png), ServersOwnPicture(wgs84Code), 1));

        // Asks for a layer that the server lacks, on the document that was just drawn. The host
        // must fail and also name the layer it could not find.
        const HostOutcome refused = RunHost({L"add", document, kind, MapProxy(path), L"--layer", L"moon"});
        EXPECT_NE(refused.exitCode, 0u);
        EXPECT_TRUE(Contains(refused.errors, L"no layer \"moon\"")) << ToUtf8(refused.errors);
    }
}
