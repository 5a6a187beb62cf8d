/*
 * Checks what drawing a layer puts on the display and what it costs in requests, temporary files
 * and memory. Most tests draw from the sample server, then count or look up pixels and read the
 * logged export requests. Control sets the server's limits before a layer is made, or its faults
 * before a draw. The last two tests use no server and try the image pyramid and the image cache
 * directly.
 */
#include "support/SampleMaps.h"

#include "layer/BitmapPyramid.h"
#include "platform/ImageCache.h"
#include "support/Costs.h"
#include "support/HttpServer.h"

TEST(RestDrawing, PutsPixelsInTheirPlace)
{
    // The view is 601 by 500 pixels at 96 dpi. A limit of 250 cuts it into 3 columns and 2 rows,
    // so 6 requests. Turned by 30 degrees it needs a box of about 771 by 734, so 4 by 3, or 12. At
    // 20 degrees and 192 dpi the box is about 1472 by 1351, and a limit of 1000 gives 2 by 2. A
    // limit of 0 counts as none.
    const struct
    {
        double rotation;
        long imageLimit;
        double outputResolution;
        size_t requests;
    } cases[] = {{0, 4096, 96, 1},  {30, 4096, 96, 1}, {-115, 4096, 96, 1}, {0, 250, 96, 6},
                 {30, 250, 96, 12}, {0, 0, 96, 1},     {0, 4096, 300, 1},   {20, 1000, 192, 4}};
    for (const auto& [rotation, imageLimit, outputResolution, requests] : cases)
    {
        SCOPED_TRACE(testing::Message() << rotation << " degrees, limit " << imageLimit << ", dpi "
                                        << outputResolution);
        Control(Format(L"description?maxImageWidth=%ld&maxImageHeight=%ld", imageLimit, imageLimit));
        DisplaySetup setup = CountySetup(rotation);
        setup.outputResolution = outputResolution;
        const auto display = CreateBitmapDisplay(setup);
        Drawn(MapLayer(), display);
        EXPECT_TRUE(FillsBox(display, lakeBlue, lake));
        EXPECT_EQ(TakeRequests(L"/export").size(), requests);
    }
}

TEST(RestDrawing, PiecesLeaveNoSeams)
{
    const Picture whole = Drawn(MapLayer());
    // These limits split the view into 5 columns and 3 rows, and the result must equal the
    // undivided picture pixel for pixel.
    Control(L"description?maxImageWidth=130&maxImageHeight=170");
    EXPECT_EQ(Drawn(MapLayer()), whole);
}

TEST(RestDrawing, BlendsEveryFormatWithTheLayersTransparency)
{
    for (const TextView format : {L"png32", L"png24", L"png8", L"jpg"})
    {
        SCOPED_TRACE(ToUtf8(format));
        DisplaySetup setup = CountySetup();
        // Over black, an opacity of 0.5 simply halves each channel, which makes the expected
        // colours easy to work out.
        setup.background = RGB(0, 0, 0);
        const auto display = CreateBitmapDisplay(setup);
        const auto layer = MapLayer(MapUrl(), Format(LR"("format": "%s", "opacity": 0.5)", format));
        const Picture picture = Drawn(layer, display);
        EXPECT_TRUE(IsNear(picture.At(227, 326), RGB(20, 55, 110), 2));
        EXPECT_TRUE(format == L"jpg" || FillsBox(display, RGB(20, 55, 110), lake));
        // The service draws nothing in this corner. A jpg cannot be transparent, so its white at
        // half strength gives 128 in each channel, while the png formats let the black through.
        EXPECT_TRUE(IsNear(picture.At(2, 2), format == L"jpg" ? RGB(128, 128, 128) : RGB(0, 0, 0), 2));

        // A value beyond 100 acts as fully transparent. That the whole picture reads black also
        // shows that Drawn does not paint over the previous picture.
        Require<ILayerEffects>(layer)->put_Transparency(250);
        EXPECT_EQ(Drawn(layer, display).Count(RGB(0, 0, 0)), picture.width * picture.height);
    }
}

TEST(RestDrawing, SendsItsParametersInOrder)
{
    const auto layer = MapLayer(MapUrl(), LR"("gdbVersion": "draft", "layers": [{"id": 0, "layerDefinition":
        {"definitionExpression": "NAME <> \"A\\B\"", "layerTimeOptions": {"timeOffset": 0}}}])");
    Require<IMapServerRESTLayerImpl>(layer)->put_MapScale(5000);
    const auto display = CountyDisplay();
    SetTime(display, MakeTimeExtent(firstDay, {}));
    Drawn(layer, display);

    const LoggedRequest request = TakeRequest(L"/export");
    EXPECT_EQ(request.Names(), L"size,dpi,transparent,mapScale,bbox,imageSR,bboxSR,time,gdbVersion,layers,layerDefs,"
                               L"layerTimeOptions,f,format");
    // The end of the time extent is open and goes out as null. Layer 1 is missing from the list
    // because it is the group Land, whose children 2 and 3 are named instead. Quotes and
    // backslashes in the expression are escaped for JSON, and a time offset of 0 is still sent.
    const std::pair<TextView, TextView> values[] = {{L"size", L"601,500"},
                                                    {L"dpi", L"96"},
                                                    {L"imageSR", L"3857"},
                                                    {L"time", L"1577836800000,null"},
                                                    {L"layers", L"show:0,2,3,4"},
                                                    {L"layerDefs", LR"({"0":"NAME <> \"A\\B\""})"},
                                                    {L"layerTimeOptions", LR"({"0":{"timeOffset":0}})"},
                                                    {L"format", L"png32"}};
    for (const auto& [name, value] : values)
        EXPECT_EQ(request[name], value);
}

TEST(RestDrawing, ARepeatedViewCostsNoRequestAndLeavesNoFile)
{
    Control(L"description?maxImageWidth=400");
    auto layer = MapLayer();
    const Picture first = Drawn(layer);
    // Another view comes in between, so the repeat below must come from kept images and not just
    // from the latest one.
    Drawn(layer, CountyDisplay(45));
    TakeRequests();
    EXPECT_EQ(Drawn(layer), first);
    EXPECT_TRUE(TakeRequests().empty());

    // The files vanish behind the layer's back, and it must notice and fetch them again instead of
    // failing.
    for (const String& file : TemporaryFiles())
        File::Delete(file);
    EXPECT_EQ(Drawn(layer), first);
    // A width limit of 400 splits the 601 pixels into two pieces, one file each; the turned view
    // is not fetched again. Releasing the layer then deletes its files.
    EXPECT_EQ(TemporaryFiles().size(), 2u);
    layer = nullptr;
    EXPECT_TRUE(TemporaryFiles().empty());
}

TEST(RestDrawing, SublayersAndExpressionsChangeThePicture)
{
    const auto layer = MapLayer();
    const long parcels = Drawn(layer).Count(parcelGreen);
    // Only the group Land is switched off, which must hide Parcels inside it as well.
    SubLayer(layer, {1})->put_Visible(VARIANT_FALSE);
    EXPECT_EQ(Drawn(layer).Count(parcelGreen), 0);

    SubLayer(layer, {0})->put_Visible(VARIANT_FALSE);
    SubLayer(layer, {2})->put_Visible(VARIANT_FALSE);
    TakeRequests();
    // With Towns, Land and Lakes off there is nothing to show, so the draw fails before it asks
    // the server.
    EXPECT_HR(E_FAIL, layer->Draw(geographyPhase, CountyDisplay(), nullptr));
    EXPECT_TRUE(TakeRequests().empty());

    Control(L"description?currentVersion=10.0");
    // The id 77 belongs to no layer here and is passed over. For a service of version 10.0 the
    // expression goes out as id, colon and text instead of as JSON.
    const auto filtered = MapLayer(MapUrl(), LR"("visibleLayers": [3, 77],
        "layers": [{"id": 3, "layerDefinition": {"definitionExpression": "POP > 10"}}])");
    const Picture picture = Drawn(filtered);
    // The expression keeps half of the parcels' area; the margin is a fiftieth of the full count.
    EXPECT_NEAR(picture.Count(parcelGreen), parcels / 2, parcels / 50);
    EXPECT_EQ(picture.Count(lakeBlue), 0);
    EXPECT_EQ(TakeRequest(L"/export")[L"layerDefs"], L"3:POP > 10");
}

TEST(RestDrawing, TimeChangesThePicture)
{
    const auto layer = MapLayer();
    const auto display = CountyDisplay();
    // Dividing the red pixels by 100 gives the number of towns, as the remainder is dropped.
    const auto towns = [&] { return Drawn(layer, display).Count(townRed) / 100; };
    EXPECT_EQ(towns(), 3);
    SetTime(display, MakeTimeInstant(firstDay + day));
    EXPECT_EQ(towns(), 1);
    // The instant alone matches one town; counting what came before it as well gives two.
    // Switching time off for the whole layer brings back all three.
    Require<ITimeDataDisplay>(SubLayer(layer, {0}))->put_TimeDataCumulative(VARIANT_TRUE);
    EXPECT_EQ(towns(), 2);
    Require<ITimeData>(layer)->put_UseTime(VARIANT_FALSE);
    EXPECT_EQ(towns(), 3);

    TakeRequests();
    Require<IMapServerRESTLayerImpl>(layer)->put_MapScale(1000);
    towns();
    EXPECT_EQ(TakeRequest(L"/export")[L"mapScale"], L"1000");
}

TEST(RestDrawing, DynamicLayersReplaceTheServicesOwn)
{
    constexpr COLORREF purple = RGB(150, 0, 200);
    const auto layer = MapLayer(MapUrl(L"DynamicCounty"), LR"("layers": [{"id": 4, "layerDefinition": {"source":
        {"mapLayerId": 4}, "drawingInfo": {"renderer": {"symbol": {"color": [150, 0, 200]}}}}}])");
    for (const auto& drawn : {layer, SaveAndLoad<ILayer>(layer)})
    {
        const auto display = CountyDisplay();
        EXPECT_EQ(Drawn(drawn, display).Count(parcelGreen), 0);
        EXPECT_TRUE(FillsBox(display, purple, lake));
        // The dynamic layers stand in for both the list of shown layers and their expressions, so
        // neither of those is sent.
        EXPECT_EQ(TakeRequest(L"/export").Names(), L"size,dpi,transparent,bbox,imageSR,bboxSR,dynamicLayers,f,format");

        ASSERT_EQ(ChildrenOf(drawn).size(), 1u);
        // The lake is now the only child, at position 0, but keeps the id 4 it was given.
        const auto child = SubLayer(drawn, {0});
        EXPECT_EQ(Get(child, &ILayer::get_Name), L"Lakes");
        EXPECT_EQ(Get(As<IMapServerRESTSubLayerImpl>(child), &IMapServerRESTSubLayerImpl::get_ClientSubLayerId), 4);
    }
}

TEST(RestDrawing, ABadAnswerFailsWithItsReasonAndIsNotKept)
{
    const auto layer = MapLayer();
    const std::pair<TextView, TextView> faults[] = {
        {L"error", L"told to fail"}, {L"status", L"500"}, {L"garbage", L"not an image"}, {L"cut", L"/export"}};
    for (const auto& [fault, reason] : faults)
    {
        Control(Concat(L"fault?match=export&kind=", fault));
        EXPECT_HR(E_FAIL, layer->Draw(geographyPhase, CountyDisplay(), nullptr));
        EXPECT_PRED2(Contains, CurrentErrorText(), reason);
        EXPECT_TRUE(TemporaryFiles().empty());
    }
    // After four failures a plain draw succeeds, so no bad answer was kept in place of the
    // picture.
    EXPECT_GT(Drawn(layer).Count(lakeBlue), 0);
}

TEST(RestDrawing, ABrokenImageIsDroppedAndASmallOneIsStretched)
{
    // The first 40 bytes take in a PNG's signature and header, 33 bytes, but no complete picture
    // data. The server reads this variable on each request, so the whole image assigned below is
    // served from then on.
    std::string image = MakePng(60, 50, lakeBlue).substr(0, 40);
    HttpServer server([&](const ServedRequest& request) {
        return ServedAnswer{Contains(FromUtf8(request.target), L"f=image") ? image : "{}"};
    });
    const auto layer = MapLayer(server.Url(L"/rest/services/Job/GPServer"));
    EXPECT_TRUE(FAILED(layer->Draw(geographyPhase, CountyDisplay(), nullptr)));
    EXPECT_TRUE(TemporaryFiles().empty());
    EXPECT_TRUE(server.TakeRequests().back().target.starts_with("/rest/services/Job/GPServer?size="));

    image = MakePng(60, 50, lakeBlue);
    // The 60 by 50 image is stretched over 601 by 500 pixels; the bound leaves some room at the
    // edges.
    EXPECT_GT(Drawn(layer).Count(lakeBlue), 590 * 490);
}

// A small file can declare a huge image, which would only fill the memory.
TEST(RestDrawing, AnImageFarLargerThanTheViewIsRefusedUndecoded)
{
    const std::string huge = MakePng(8000, 8000, lakeBlue);
    HttpServer server([&](const ServedRequest& request) {
        return ServedAnswer{Contains(FromUtf8(request.target), L"f=image") ? huge : "{}"};
    });
    const auto layer = MapLayer(server.Url(L"/rest/services/Job/GPServer"));
    DisplaySetup view = CountySetup();
    view.width = 400;
    view.height = 300;
    const auto display = CreateBitmapDisplay(view);
    HRESULT result = S_OK;
    // Decoded at 4 bytes a pixel, the image would take 256 million bytes, well over this bound of
    // about 105 million.
    EXPECT_LT(PeakMemoryDuring([&] { result = layer->Draw(geographyPhase, display, nullptr); }), 100u << 20);
    EXPECT_TRUE(FAILED(result));
    EXPECT_PRED2(Contains, CurrentErrorText(), L"an image of 8000x8000 pixels where one of 400x300 was asked for");
    EXPECT_TRUE(TemporaryFiles().empty());
}

TEST(BitmapPyramid, AveragesOddSizesAndStopsAtOnePixel)
{
    KvBitmap base;
    ASSERT_TRUE(base.Create(3, 3));
    const Pixel values[] = {0, 1, 10, 2, 3, 13, 0xFF000000, 0x01000000, 77};
    std::ranges::copy(values, base.Pixels().pixels);
    BitmapPyramid pyramid;
    pyramid.Reset(base.GetHandle());

    EXPECT_EQ(pyramid.LevelFor(1.4).bitmap, base.GetHandle());
    const auto half = PixelsOf(pyramid.LevelFor(2).bitmap).All();
    // Each channel is averaged and halves round up: 0, 1, 2 and 3 give 2. At the odd edge only the
    // pixels that exist count, so 10 and 13 give 12, and the corner 77 stays as it is.
    EXPECT_EQ(std::vector(half.begin(), half.end()), (std::vector<Pixel>{2, 12, 0x80000000, 77}));
    // Three pixels halve to two and then to one, where the pyramid ends, so a request for a
    // twentieth gets a quarter.
    EXPECT_EQ(pyramid.LevelFor(20).ratio, 0.25);
}

TEST(CacheImages, MakesRoomByDeletingTheImageUsedLongestAgo)
{
    const auto extent = [](size_t number) { return MakeEnvelope({0, 0, 1, 1.0 + number}); };
    CacheImages cache;
    // Adds one image more than fits. Looking up image 0 in each round keeps it recently used,
    // which leaves image 1 as the oldest when room is needed.
    for (size_t number = 0; number <= CacheImages::capacity; ++number)
    {
        const String path = FileSystemPath::Append(TemporaryFolder(), Format(L"%d.png", number));
        ASSERT_OK(File::Write(path, AsBytes("image")));
        cache.AddImage(extent(number), {1, 1}, {}, MakeTimeInstant(firstDay), path);
        ASSERT_NE(cache.FindImage(extent(0), {1, 1}, {}, MakeTimeInstant(firstDay)), L"");
    }
    EXPECT_EQ(cache.FindImage(extent(1), {1, 1}, {}, MakeTimeInstant(firstDay)), L"");
    // The time is part of what identifies an image, so the same extent without one finds nothing.
    EXPECT_EQ(cache.FindImage(extent(0), {1, 1}, {}, nullptr), L"");
    EXPECT_EQ(TemporaryFiles().size(), size_t{CacheImages::capacity});
}
