/*
 * Draws map service layers into bitmaps and checks three results: the pixels, the requests in the
 * server's log and the files in the temporary folder. A test usually sets a fault or an option
 * with Control, draws with Drawn, then reads the log with TakeRequest or TakeRequests. Taking
 * requests removes them from the log, so a bare TakeRequests() marks the point from which a test
 * starts to count. The faults, options and log belong to the server, not to a layer, so the order
 * of these calls matters.
 */
#include "ServerTesting.h"

#include "support/HostProcess.h"
#include "support/HttpServer.h"

TEST(Drawing, GivesThePictureOfTheRestLayer)
{
    struct Case
    {
        TextView service;
        double rotation;
        short transparency;
    };
    // County has to send one export request for each drawing. CachedCounty has to manage without
    // any, even when the view is turned by 30 degrees and half transparent.
    for (const auto& [service, rotation, transparency] : std::initializer_list<Case>{{L"County", 0, 0},
                                                                                     {L"County", 30, 0},
                                                                                     {L"County", 0, 50},
                                                                                     {L"CachedCounty", 0, 0},
                                                                                     {L"CachedCounty", 30, 50}})
    {
        SCOPED_TRACE(ToUtf8(Format(L"%s %f %d", service, rotation, transparency)));
        DisplaySetup setup = CountySetup(rotation);
        setup.background = RGB(250, 230, 200);
        const auto display = CreateBitmapDisplay(setup);
        // Before C++20 a lambda could not capture a structured binding, so the init capture makes
        // an ordinary variable of it.
        const auto draw = [&, transparency = transparency](ILayer* layer) {
            Require<ILayerEffects>(layer)->put_Transparency(transparency);
            return Drawn(layer, display);
        };
        const Picture expected = draw(MapLayer(MapUrl(service), LR"("format": "png32")"));
        // Drops the requests of the reference layer, which would otherwise be counted with those
        // of the server layer below.
        TakeRequests();
        EXPECT_EQ(draw(ServerLayer(service)), expected);
        EXPECT_EQ(TakeRequests(L"/export").size(), service == L"County" ? 1u : 0u);
        // A transparent lake mixes with the background colour, so the exact lakeBlue can be
        // expected only at transparency 0.
        if (transparency == 0)
        {
            EXPECT_TRUE(FillsBox(display, lakeBlue, lake));
        }
    }
}

TEST(Drawing, DrawsInEveryOfferedFormatAndBeyondTheImageLimit)
{
    // Set before the layer is made, so that the layer meets the limit from its first drawing.
    Control(L"description?maxImageWidth=400");
    const auto layer = ServerLayer();
    const auto formats = Require<IServiceLayerImageFormat>(layer);
    EXPECT_EQ(Get(formats, &IServiceLayerImageFormat::get_CurrentImageFormat), 13);
    std::vector<String> asked;
    // The condition fills format before each pass, and the loop ends at the first index that
    // get_ImageFormat refuses. The joined list below proves that the loop ran four times.
    for (long index = 0, format; SUCCEEDED(formats->get_ImageFormat(index, &format)); ++index)
    {
        formats->put_CurrentImageFormat(format);
        const auto display = CountyDisplay();
        const WKSPoint centre = Drawn(layer, display).CentreOf(lakeBlue, 12).value();
        // Only the position of the lake is compared, to within 1.5 pixels, because a lossy format
        // such as jpg does not keep every colour exactly.
        const WKSPoint expected = MapViewOf(Get(display, &IDisplay::get_DisplayTransformation)).ToDevice(lake.Centre());
        EXPECT_LT(std::hypot(centre.x - expected.x, centre.y - expected.y), 1.5);
        asked.push_back(TakeRequest(L"/export")[L"format"]);
    }
    EXPECT_EQ(Join(asked, L","), L"png32,png24,png8,jpg");
}

TEST(Drawing, RepeatsAViewWithoutARequestAndLeavesNoFile)
{
    for (const TextView service : {L"County", L"CachedCounty"})
    {
        const auto layer = ServerLayer(service);
        const Picture first = Drawn(layer);
        // A turned view comes between the two equal ones, so the first picture has to outlast the
        // drawing of another view.
        Drawn(layer, CountyDisplay(45));
        TakeRequests();
        EXPECT_EQ(Drawn(layer), first);
        EXPECT_TRUE(TakeRequests().empty());
    }
    // Both layers went out of scope with the loop, so what they stored while alive must be gone by
    // now.
    EXPECT_TRUE(TemporaryFiles().empty());
}

TEST(Drawing, SendsEverySettingAsSoonAsItChanges)
{
    const auto layer = ServerLayer();
    const auto display = CountyDisplay();
    const auto towns = SubLayer(layer, {0});
    // The comma operator draws first and then hands back the export request that the drawing
    // caused.
    const auto request = [&] { return Drawn(layer, display), TakeRequest(L"/export"); };
    // The group with id 1 is not sent itself; its members 2 and 3 stand for it.
    EXPECT_EQ(request()[L"layers"], L"show:0,2,3,4");

    // Hiding the group takes both members out of the request, though their own visibility is
    // unchanged.
    SubLayer(layer, {1})->put_Visible(VARIANT_FALSE);
    EXPECT_EQ(request()[L"layers"], L"show:0,4");
    EXPECT_OK(ShowSublayers(layer, false, {4}));
    EXPECT_EQ(request()[L"layers"], L"show:0");
    SetExpression(towns, LR"("NAME" <> 'Carden')");
    EXPECT_EQ(request()[L"layerDefs"], LR"({"0":"\"NAME\" <> 'Carden'"})");
    // Kept as the measure for the time checks: the two towns cover equally many pixels, so half of
    // this count means one town.
    const long twoTowns = PictureOf(display).Count(townRed);

    // The time is sent as milliseconds since the Unix epoch: 18263 days of 86400000 ms give
    // 1577923200000.
    SetTime(display, MakeTimeInstant(firstDay + day));
    EXPECT_EQ(request()[L"time"], L"1577923200000");
    EXPECT_EQ(PictureOf(display).Count(townRed), twoTowns / 2);
    // A cumulative display also includes what came before the instant, which brings the second
    // town back.
    Require<ITimeDataDisplay>(towns)->put_TimeDataCumulative(VARIANT_TRUE);
    EXPECT_EQ(Drawn(layer, display).Count(townRed), twoTowns);
    // The drawing above left an export in the log, which must not be taken for that of the next
    // request().
    TakeRequests();
    Require<ITimeData>(layer)->put_UseTime(VARIANT_FALSE);
    EXPECT_EQ(request()[L"time"], L"(none)");

    // The group is hidden and layer 4 taken out, so nothing is left to show and the whole display
    // has to stay white.
    towns->put_Visible(VARIANT_FALSE);
    const Picture nothing = Drawn(layer, display);
    EXPECT_EQ(nothing.Count(white), nothing.width * nothing.height);
}

TEST(Drawing, FailsWithTheReasonAndKeepsNothingOfIt)
{
    const auto layer = ServerLayer();
    for (const TextView fault : {L"error", L"status", L"garbage", L"cut"})
    {
        Control(Concat(L"fault?kind=", fault));
        // Clears the thread's COM error, so the text found after the drawing can only come from
        // this failure.
        SetErrorInfo(0, nullptr);
        EXPECT_HR(E_FAIL, layer->Draw(geographyPhase, CountyDisplay(), nullptr));
        EXPECT_NE(CurrentErrorText(), L"");
    }
    // Nothing lifts the last fault, so each one is used up by the drawing it was set for. The same
    // layer then draws properly, which shows that no failed image was kept.
    EXPECT_GT(Drawn(layer).Count(lakeBlue), 0);
}

TEST(Drawing, KeepsAnImageThatArrivesAfterACancel)
{
    const auto layer = ServerLayer();
    const auto display = CountyDisplay();
    const auto cancel = Create<ITrackCancel>(CLSID_CancelTracker);
    // Cancelled before the drawing starts: Draw still succeeds and paints nothing, yet the second
    // drawing of this view needs no request because the image was kept.
    cancel->Cancel();
    EXPECT_OK(layer->Draw(geographyPhase, display, cancel));
    EXPECT_EQ(PictureOf(display).Count(lakeBlue), 0);
    TakeRequests();
    EXPECT_GT(Drawn(layer, display).Count(lakeBlue), 0);
    EXPECT_TRUE(TakeRequests().empty());
}

TEST(Downloading, DrawsTheSamePictureWithoutATracker)
{
    const Picture expected = Drawn(ServerLayer());
    const auto layer = LayerThatDownloads(MakeServerObjectName(MapUrl()));
    EXPECT_EQ(Drawn(layer), expected);
    // The log was not emptied in between, so the count covers both layers: the first gets its
    // image without an address, the second fetches it once.
    EXPECT_EQ(TakeRequests(L"/output/").size(), 1u);
}

TEST(Downloading, TrustsNothingOfTheServersAddress)
{
    // A second server that asks for a login at /ask and answers any other address with a small red
    // image.
    HttpServer stranger([](const ServedRequest& request) {
        return request.target == "/ask" ? ServedAnswer{"", "WWW-Authenticate: Basic realm=\"x\"\r\n", 401}
                                        : ServedAnswer{MakePng(8, 8, townRed), ""};
    });
    // The connection has a login, so there is something that could reach the other server by
    // mistake.
    const auto layer = LayerThatDownloads(MakeServerObjectName(MapUrl(L"SecureCounty"), L"demo", L"open sesame"));
    const auto drawFrom = [&](TextView href) {
        Control(Concat(L"href?url=", PercentEncode(href)));
        // Without this the unchanged view would come from the cache and the new address would
        // never be asked for.
        Require<IQuorvel>(layer)->ClearImageCache();
        return layer->Draw(geographyPhase, CountyDisplay(), nullptr);
    };

    // The extension comes from the last part of the path alone: the query is ignored, and so is a
    // dot in a folder name. A name with an encoded backslash or a colon falls back to .png.
    for (const auto& [path, extension] : {std::pair{L"/a.gif?x=1.exe", L".gif"},
                                          {L"/a.b/c", L".png"},
                                          {L"/a.x%5C..%5Cb", L".png"},
                                          {L"/a.png:s", L".png"}})
    {
        EXPECT_OK(drawFrom(stranger.Url(path)));
        ASSERT_EQ(TemporaryFiles().size(), 1u);
        EXPECT_TRUE(TemporaryFiles()[0].ends_with(extension)) << ToUtf8(TemporaryFiles()[0]);
    }

    EXPECT_HR(E_FAIL, drawFrom(stranger.Url(L"/ask")));
    for (const ServedRequest& request : stranger.TakeRequests())
        EXPECT_EQ(request.Header("Authorization"), "");

    WriteMapFile(L"plan.map");
    // A local path is refused here, while the next test has the same path accepted once the
    // connection names a MACHINE.
    EXPECT_HR(E_FAIL, drawFrom(FileSystemPath::Append(SandboxFolder(), L"square.png")));
}

TEST(Downloading, ReadsAFileThatAServerNearbyNamesAndLeavesItThere)
{
    const auto name = MakeServerObjectName(MapUrl());
    SetProperty(ConnectionPropertiesOf(name), L"MACHINE", L"Maps.Example");
    WriteMapFile(L"plan.map");
    const String file = FileSystemPath::Append(SandboxFolder(), L"square.png");
    Control(Concat(L"href?url=", PercentEncode(file)));
    EXPECT_GT(Drawn(LayerThatDownloads(name)).Count(townRed), 10000);
    // The layer is gone after the statement above, and it may delete only files that it made
    // itself.
    EXPECT_TRUE(FileSystemPath::Exists(file));
    // The cache folder is named after the machine, in lower case and with the dot turned into an
    // underscore.
    EXPECT_TRUE(FileSystemPath::IsDirectory(FileSystemPath::Append(CacheRoot(), L"maps_example")));
}

TEST(Host, AddsAndDrawsAServerLayerOrSaysWhyNot)
{
    EXPECT_EQ(RunHost({L"add", L"map.plexa", L"server", MapUrl()}).exitCode, 0u);
    // Depends on the step before, which put the layer into map.plexa.
    EXPECT_EQ(RunHost({L"draw", L"map.plexa", L"map.png"}).exitCode, 0u);
    Bytes png;
    ASSERT_OK(File::Read(FileSystemPath::Append(SandboxFolder(), L"map.png"), png));
    EXPECT_GT(PictureOf(png).Count(lakeBlue), 10000);

    const HostOutcome refused = RunHost({L"add", L"map.plexa", L"server", MapUrl(L"SecureCounty")});
    EXPECT_NE(refused.exitCode, 0u);
    EXPECT_TRUE(ContainsNoCase(refused.errors, L"token")) << ToUtf8(refused.errors);
}

// An image's file keeps the name that its format gives; a TIFF that comes as bytes has none.
TEST(Drawing, DrawsBitmapsAndTiffsFromBytesAndFromTheirAddress)
{
    const struct
    {
        MapImageFormat format;
        bool byAddress;
        TextView extension;
    } cases[] = {{MapImageFormat::Bmp, false, L".bmp"},
                 {MapImageFormat::Tiff, false, L""},
                 {MapImageFormat::Bmp, true, L".bmp"},
                 {MapImageFormat::Tiff, true, L".tiff"}};
    for (const auto& [format, byAddress, extension] : cases)
    {
        SCOPED_TRACE(ToUtf8(Format(L"%d %d", static_cast<int>(format), byAddress)));
        const auto layer = byAddress ? LayerThatDownloads(MakeServerObjectName(MapUrl())) : ServerLayer();
        ASSERT_OK(Require<IServiceLayerImageFormat>(layer)->put_CurrentImageFormat(static_cast<long>(format)));
        TakeRequests();
        const auto display = CountyDisplay(30);
        Drawn(layer, display);
        EXPECT_TRUE(FillsBox(display, lakeBlue, lake));
        EXPECT_EQ(TakeRequest(L"/export")[L"format"], format == MapImageFormat::Bmp ? L"bmp" : L"tiff");

        const auto files = TemporaryFiles();
        // The layer is still alive here, so its one image file has not been removed yet.
        ASSERT_EQ(files.size(), 1u);
        const String name = FileSystemPath::FileName(files[0]);
        // Without a dot rfind gives npos, which would make substr throw. The minimum turns it into
        // the length, so "abc" gives an empty extension and "a.tiff" gives ".tiff".
        EXPECT_EQ(TextView(name).substr(std::min(name.rfind(L'.'), name.size())), extension) << ToUtf8(name);
    }
}
