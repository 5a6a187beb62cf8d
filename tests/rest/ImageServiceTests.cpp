/*
 * Draws image service layers and checks both the pixels and the requests that the draws send. A
 * test steers the service's answers with Control, describes a layer, draws it and then takes the
 * logged requests. Taking the requests before a step clears the log, so that what is found
 * afterwards belongs to that step. The yellow of the south-eastern box serves as the probe: it
 * shows whether the place, the time, the bands and the format came out right.
 */
#include "support/SampleMaps.h"

#include "platform/ImageCache.h"
#include "platform/Legend.h"
#include "support/HttpServer.h"

namespace
{
constexpr COLORREF southEastYellow = RGB(230, 200, 60);
// The south-eastern quarter of a square of 10240 by 10240 map units, given as least x, least y,
// greatest x, greatest y.
constexpr WKSEnvelope southEast{5120, 0, 10240, 5120};
} // namespace

TEST(ImageService, PutsPixelsInTheirPlaceAlsoAfterALoad)
{
    auto layer = ImageLayer();
    for (const double rotation : {0, 40, 90})
    {
        const auto display = CountyDisplay(rotation);
        const Picture picture = Drawn(layer, display);
        EXPECT_TRUE(FillsBox(display, southEastYellow, southEast));
        TakeRequests();
        // Nothing changed since the first draw, so the same picture must come without a request.
        // The check for an empty log below covers this draw and the save and load together.
        EXPECT_EQ(Drawn(layer, display), picture);
        const auto loaded = SaveAndLoad<ILayer>(layer);
        EXPECT_TRUE(TakeRequests().empty());
        EXPECT_EQ(Drawn(loaded, display), picture);
    }
    // The loaded copies went with their loop scope, so this drops the last layer, and with it the
    // last reason to keep a picture on disk.
    layer = nullptr;
    EXPECT_TRUE(TemporaryFiles().empty());
}

TEST(ImageService, SendsTheWebMapsValuesEncodedOnceAndInOrder)
{
    const auto layer = ImageLayer(ImageUrl(), LR"("format": "PNG32", "opacity": 0.9, "noData": "", "bandIds": [2, 1, 0],
        "interpolation": "a&f=html #100%", "renderingRule": {"rasterFunction": "Invert"})");
    // Opacity 0.9 leaves a tenth transparent, hence 10 percent.
    EXPECT_EQ(Get(As<ILayerEffects>(layer), &ILayerEffects::get_Transparency), 10);
    // A blend with the background would shift the colour that is counted next, so the layer is
    // made opaque first.
    Require<ILayerEffects>(layer)->put_Transparency(0);
    // The yellow 230, 200, 60 becomes 60, 200, 230 with its bands reversed, and inverted 195, 55,
    // 25. The count thus proves that the band order and the rendering rule both took effect, after
    // a save and load as well.
    EXPECT_GT(Drawn(SaveAndLoad<ILayer>(layer)).Count(RGB(195, 55, 25)), 0);

    const LoggedRequest request = TakeRequest(L"/exportImage");
    // The order is part of the expectation. The names time and mosaicRule are sent although the
    // description sets neither.
    EXPECT_EQ(request.Names(),
              L"bbox,size,imageSR,bboxSR,time,format,interpolation,bandIds,mosaicRule,renderingRule,f");
    // The value holds &, =, # and %, which would split or cut the query if sent bare. Encoded
    // twice, it would come back with escapes in it.
    EXPECT_EQ(request[L"interpolation"], L"a&f=html #100%");

    ComPtr<ILegendGroup> group;
    ASSERT_OK(Require<ILegendInfo>(layer)->get_LegendGroup(0, &group));
    EXPECT_EQ(Get(group, &ILegendGroup::get_ClassCount), 4);
    EXPECT_EQ(TakeRequest(L"/legend")[L"bandIds"], L"2,1,0");
}

TEST(ImageService, TimeAndANewDescriptionChangeThePicture)
{
    const auto layer = ImageLayer();
    const auto display = CountyDisplay();
    SetTime(display, MakeTimeInstant(firstDay));
    EXPECT_EQ(Drawn(layer, display).Count(southEastYellow), 0);
    // The display keeps its time. With the layer's own use of time off, the yellow that the
    // instant had hidden must return.
    Require<ITimeData>(layer)->put_UseTime(VARIANT_FALSE);
    EXPECT_GT(Drawn(layer, display).Count(southEastYellow), 0);

    // Drawing first gives the layer a picture of the old description, which the new one has to
    // displace.
    Drawn(layer);
    BString warnings;
    // An unknown format is a warning and no failure, so the call still succeeds. With band 0
    // alone, the three-band yellow can no longer occur.
    ASSERT_OK(InitLayer(layer, ImageUrl(), LR"("format": "webp", "bandIds": [0])", &warnings));
    EXPECT_EQ(warnings.Text(), L"Invalid image format is used: webp");
    EXPECT_EQ(Drawn(layer).Count(southEastYellow), 0);
}

TEST(ImageService, ALinkThatCannotBeFollowedMakesItAskForTheImageItself)
{
    // Another host that asks for a sign-in. The layer below has credentials of its own, which must
    // not travel here.
    HttpServer stranger([](const ServedRequest&) {
        return ServedAnswer{.body = "Sign in", .headers = "WWW-Authenticate: Basic\r\n", .status = 401};
    });
    for (const String& link : {String(L"file:///C:/windows/win.ini"), stranger.Url(L"/rest/a.png"), MapUrl()})
    {
        Control(Concat(L"href?url=", PercentEncode(link)));
        const auto layer = Create<ILayer>(CLSID_RESTImageServiceLayer);
        Require<IRESTServiceLayerImpl>(layer)->putref_ConnectionProperties(Credentials());
        ASSERT_OK(InitLayer(layer, ImageUrl(L"SecureTerrain"), LR"("format": "jpg")"));
        EXPECT_GT(Drawn(layer).Count(southEastYellow, 3), 0);
        TakeRequests();
        // A new rotation needs a new picture. By now the layer has met the bad link, so it asks
        // for the image directly.
        Drawn(layer, CountyDisplay(10));
        EXPECT_EQ(TakeRequest(L"")[L"f"], L"image");
    }
    const auto requests = stranger.TakeRequests();
    // Two draws were made with this link, yet one request arrived: the link is not tried again.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, "/rest/a.png");
    EXPECT_EQ(requests[0].Header("Authorization"), "");
}

// Through the link the file takes the link's extension, from the image itself that of its signature.
TEST(ImageService, DrawsBitmapsAndTiffsThroughALinkAndAsTheImageItself)
{
    for (const TextView format : {L"tiff", L"bmp"})
    {
        for (const bool linked : {true, false})
        {
            SCOPED_TRACE(ToUtf8(Format(L"%s %d", format, linked)));
            // Either the service gives a usable link, or one that leads to a missing service,
            // which forces the layer to fetch the image itself.
            Control(linked ? String(L"href") : Concat(L"href?url=", PercentEncode(MapUrl(L"Missing"))));
            const auto layer = ImageLayer(ImageUrl(), Format(LR"("format": "%s")", format));
            const auto display = CountyDisplay(40);
            Drawn(layer, display);
            EXPECT_TRUE(FillsBox(display, southEastYellow, southEast));

            const auto files = TemporaryFiles();
            ASSERT_EQ(files.size(), 1u);
            EXPECT_TRUE(files[0].ends_with(Concat(L'.', format))) << ToUtf8(files[0]);
            for (const LoggedRequest& request : TakeRequests(L"/exportImage"))
                EXPECT_EQ(request[L"format"], format);
        }
    }
    Control(L"href");
}

// Without an extent or a spatial reference the loaded layer connects to learn them.
TEST(ImageService, ALayerOfTheFirstVersionConnectsAndDraws)
{
    const auto layer = Create<ILayer>(CLSID_RESTImageServiceLayer);
    // A typed null, so that the writer's << sees an interface pointer and not a bare nullptr.
    constexpr IUnknown* none = nullptr;
    EXPECT_TRUE(LoadsOlderStream(layer, [](StreamWriter& out) {
        out << short{1} << L"Old terrain" << ImageUrl() << VARIANT_TRUE << 0.0 << 0.0 << short{0} << short{0}
            << short{0} << short{0} << 0.0 << 0.0 << static_cast<long>(MapImageFormat::Png32) << VARIANT_FALSE << none
            << none << L"&format=png32";
    }));
    const auto display = CountyDisplay();
    Drawn(layer, display);
    EXPECT_TRUE(FillsBox(display, southEastYellow, southEast));
}
