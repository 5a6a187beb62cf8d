/*
 * Draws tiled layers from end to end and judges them by pixels, by the requests that reached the
 * server and by the files in the cache. What is expected comes either from a map server's own
 * picture of the same view or from plain tiles, whose count of pixels is a multiple of tileArea.
 * TakeRequests and TakeWarnings empty what they return, so a test calls them before a draw to
 * forget what came earlier. Some tests draw through RunHost, in a process of its own, to see exit
 * code and messages.
 */
#include "TileFixtures.h"

#include "platform/Net.h"
#include "platform/PlugIn.h"
#include "platform/Settings.h"
#include "support/Costs.h"
#include "support/HostProcess.h"
#include "support/Links.h"

#include <algorithm>

namespace
{

using FileSystemPath::Append;

// The proxy's address comes from the environment, so the tests that compare with a server's
// picture need that variable set.
String MapProxy(TextView path)
{
    return Concat(EnvironmentVariable(L"PLEXA_MAPPROXY"), path);
}

// The server's own picture of the view, without the rotation.
Picture ServerPicture(const DisplaySetup& view)
{
    // The box is sent as x before y for degrees as well, which is the order of WMS 1.1.1; version
    // 1.3.0 turns it round for EPSG:4326.
    const auto [xMin, yMin, xMax, yMax] = view.bounds;
    const String url =
        MapProxy(Format(L"/service?SERVICE=WMS&VERSION=1.1.1&REQUEST=GetMap&LAYERS=world&STYLES=&FORMAT=image/png"
                        L"&SRS=EPSG:%d&BBOX=%f,%f,%f,%f&WIDTH=%d&HEIGHT=%d",
                        CodeOf(view.spatialReference), xMin, yMin, xMax, yMax, view.width, view.height));
    ComPtr<IUnknown> body;
    ThrowIfFailed(Create<IServiceRequest>(CLSID_ServiceConnection)->Download(BString(url), &body));
    return PictureOf(BytesOf(body));
}

// Builds an expected picture from a function of the pixel's place. It passes through PNG and
// PictureOf, as the server's picture does, so both are decoded alike.
Picture Painted(long width, long height, const std::function<Pixel(long, long)>& paint)
{
    return PictureOf(AsBytes(MakePng(width, height, paint)));
}

// A new layer over the service, drawing the whole world.
HRESULT DrawAfresh(TextView url, Picture& picture)
{
    // Provider and layer are new at each call, so nothing but the cache on disk carries over from
    // one draw to the next.
    const auto provider = Create<IInternetLayerProvider>(CLSID_OpenStreetMapProvider);
    ThrowIfFailed(Require<IInternetLayerProviderImpl>(provider)->put_CustomURL(BString(url)));
    const auto tiled = Create<IInternetTiledLayer>(CLSID_InternetTiledLayer);
    // A failed Connect returns here and leaves the caller's picture as it was. A failed Draw,
    // further down, still fills it.
    RETURN_IF_FAILED(tiled->Connect(provider, OpenStreetMapLayer::Street));
    const auto layer = Require<ILayer>(tiled);
    const auto display = CreateBitmapDisplay(WholeWorld());
    ThrowIfFailed(layer->putref_SpatialReference(WholeWorld().spatialReference));
    const HRESULT result = layer->Draw(geographyPhase, display, nullptr);
    picture = PictureOf(display);
    return result;
}

TEST(TiledDrawing, MatchesTheServersOwnPicture)
{
    const auto layer = XyzLayer(MapProxy(L"/tiles/world/mercator"));
    // One picture pixel to one tile pixel of level 3: nothing is resampled, so the next check can
    // ask for equality.
    const DisplaySetup view = MercatorView(3, 700, 500, 700, 500);
    const Picture expected = ServerPicture(view);
    EXPECT_EQ(Drawn(layer, view), expected);

    DisplaySetup between = view;
    // The same ground in 630 by 450 pixels is 0.9 of the level's scale. The tiles are resampled,
    // and the comparison has to allow for it.
    between.width = 630;
    between.height = 450;
    EXPECT_TRUE(MatchWithinHalfPixel(Drawn(layer, between), ServerPicture(between), 2));

    // 112.5 degrees over 640 pixels and 84.375 over 480 are both 0.17578125 degrees a pixel, which
    // is 360 / 2048, the width of a pixel at level 3. What differs is the projection, so rows have
    // to be warped.
    const DisplaySetup degrees{640, 480, {-45, -20, 67.5, 64.375}, SpatialReferenceFromCode(wgs84Code)};
    EXPECT_TRUE(MatchWithinHalfPixel(Drawn(layer, degrees), ServerPicture(degrees), 3));

    ASSERT_OK(Require<ILayerEffects>(layer)->put_Transparency(50));
    const Picture faded = Painted(view.width, view.height, [&](long x, long y) {
        // Half alpha with each colour halved. The shift carries the lowest bit of a channel into
        // the top of the next one, and the mask removes it: a channel of 200 becomes 100.
        return 0x80000000 | (Opaque(expected.At(x, y)) >> 1 & 0x7F7F7F);
    });
    EXPECT_TRUE(MatchWithinHalfPixel(Drawn(layer, view), faded, 1));
}

TEST(TiledDrawing, MatchesTheServersOwnPictureWhenRotated)
{
    // Has the same centre as the rotated view, 700 + 400 = 850 + 250 across and 400 + 400 = 600 +
    // 200 down. The corners of the view are about 320 pixels from it, less than the 400 available,
    // so no lookup below leaves this picture.
    const Picture upright = ServerPicture(MercatorView(3, 700, 400, 800, 800));
    DisplaySetup view = MercatorView(3, 850, 600, 500, 400);
    view.rotation = 30;

    const double cosine = std::sqrt(3.0) / 2;
    const Picture expected = Painted(view.width, view.height, [&](long x, long y) {
        // The offset of the pixel's middle from the centre of the view. It is turned by 30
        // degrees, whose sine is the 1/2 below: an offset of (100, 0) is looked up at about
        // (486.6, 450).
        const double dx = x + 0.5 - 250, dy = y + 0.5 - 200;
        return Opaque(
            upright.At(static_cast<long>(400 + dx * cosine - dy / 2), static_cast<long>(400 + dx / 2 + dy * cosine)));
    });
    EXPECT_TRUE(MatchWithinHalfPixel(Drawn(XyzLayer(MapProxy(L"/tiles/world/mercator")), view), expected, 2));
}

TEST(TiledDrawing, ShowsNoSeamsAtAnyScaleOrAngle)
{
    // Half-transparent tiles show a gap as a lighter pixel and an overlap as a darker one.
    const std::string tile = MakePng(256, 256, [](long, long) { return 0x80000000; });
    HttpServer server([&](const ServedRequest&) { return ServedAnswer{tile, "Content-Type: image/png\r\n"}; });
    const auto layer = XyzLayer(server.Url(L"/{level}/{col}/{row}"));
    for (const long resampling : {Resampling::Nearest, Resampling::Bilinear})
        for (const double rotation : {0.0, 30.0, 180.0})
            for (const long side : {250, 333})
            {
                // The fractions keep tile edges off the pixel edges, and 300 level pixels become
                // 250 or 333, so the tiles shrink or grow. The borders at 2048 cross near the
                // middle of the view, where four tiles meet.
                DisplaySetup view = MercatorView(4, 1900.3, 1900.7, 300, 300);
                view.width = view.height = side;
                view.rotation = rotation;
                ASSERT_OK(Require<IRasterResamplingControl>(layer)->put_ResamplingType(resampling));
                // Black at half alpha over white gives 127. One pixel covered twice or not at all
                // makes the count fall short.
                EXPECT_EQ(Drawn(layer, view).Count(RGB(127, 127, 127)), side * side) << rotation << " " << side;
            }
}

TEST(TiledDrawing, AsksForLevelNumbersAndOnlyForTilesThatExist)
{
    HttpServer server(GreenTiles());
    const auto provider = Make<ScriptedProvider>(server.Url());
    // The provider calls its levels 40 and up; the layer must choose by scale but ask by this
    // number.
    provider->firstLevel = 40;
    const auto layer = TiledLayerOf(provider, 0);

    // The world at level 0 is one tile, here with a margin of 100 pixels on each side: 100 + 256 +
    // 100 = 456.
    DisplaySetup view = MercatorView(0, -100, -100, 456, 456);
    EXPECT_EQ(Drawn(layer, view).Count(green), tileArea);
    // Twice the dots per inch show the same tile twice as large.
    view.width = view.height = 912;
    view.resolution = 192;
    EXPECT_EQ(Drawn(layer, view).Count(green), 4 * tileArea);
    const auto requests = server.TakeRequests();
    // The second draw shows the same tile at the same scale and finds it in the cache, so there is
    // one request for both.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, "/40/0/0");

    // Mercator ends short of the poles.
    const Picture degrees = Drawn(layer, {360, 180, {-180, -90, 180, 90}, SpatialReferenceFromCode(wgs84Code)});
    // One pixel is one degree. Web Mercator ends at about 85.05 degrees north and south, so 170 of
    // the 180 rows have something to show.
    EXPECT_EQ(degrees.Count(green), 360 * 170);
}

TEST(TiledDrawing, EachBadAnswerCostsOneTileAndIsNotCached)
{
    using enum ServedAnswer::Delivery;
    RegistryKey::Create(HKEY_CURRENT_USER, L"Software\\TOLM\\InternetTiledLayer").WriteNumber(L"HttpTimeout", 1);
    const ServedAnswer good = TileAnswer();
    // A missing tile, a transfer that is cut, a web page, half an image under good headers and an
    // empty body: each must cost its own tile and no other.
    const ServedAnswer bad[] = {
        {"", "", 404},
        {good.body, good.headers, 200, Cut},
        {"<html>Sign in</html>", "Content-Type: text/html\r\n"},
        {good.body.substr(0, good.body.size() / 2), good.headers},
        {"", good.headers},
    };
    for (const ServedAnswer& answer : bad)
    {
        SCOPED_TRACE(&answer - bad);
        // Atomic because the handler reads it while the server answers, on another thread than the
        // test.
        std::atomic<bool> mended = false;
        HttpServer server([&](const ServedRequest& request) {
            return request.target.ends_with("/1/1/0.png") && !mended ? answer : good;
        });
        // The index of the case is part of the URL, so each case has a cache of its own.
        const auto layer = XyzLayer(server.Url(Format(L"/%d", &answer - bad)));
        const size_t before = CachedTiles().size();

        const Picture picture = Drawn(layer, WholeWorld());
        EXPECT_EQ(picture.Count(green), 3 * tileArea);
        // The bad tile covers x from 256 to 511 and y from 0 to 255. This is its lower left
        // corner, next to three good tiles, and nothing of them may spill into it.
        EXPECT_EQ(picture.At(256, 255), white);
        EXPECT_EQ(CachedTiles().size(), before + 3);

        mended = true;
        server.TakeRequests();
        EXPECT_EQ(Drawn(layer, WholeWorld()).Count(green), 4 * tileArea);
        // Only the tile that failed is asked for again; the other three come from the cache.
        EXPECT_EQ(server.TakeRequests().size(), 1u);
    }
}

// A sparse cache has no tile where there is nothing to show: the holes cost the draw nothing, whatever the order in
// which the tiles come, and the host says nothing of them.
TEST(TiledDrawing, TilesThatASparseServerLacksAreHolesAndNoTrouble)
{
    const struct
    {
        int status;
        // How many of the held tiles, counted from the front of the list below, the server has.
        int present;
    } cases[] = {{404, 0}, {404, 3}, {204, 0}, {204, 1}, {410, 2}};
    for (const auto& [status, present] : cases)
    {
        SCOPED_TRACE(ToUtf8(Format(L"%d with %d tiles of 4", status, present)));
        // The tiles that the server holds come late, so that the missing ones cannot hide behind them.
        const std::string heldTiles[] = {"/1/1/1.png", "/1/0/1.png", "/1/1/0.png"};
        HttpServer server([&, present = present, status = status](const ServedRequest& request) {
            // The search covers the first "present" names. Reaching the end of that range means
            // that the server lacks the tile; with 0 the range is empty and each request ends so.
            if (std::find(heldTiles, heldTiles + present, request.target) == heldTiles + present)
                return ServedAnswer{"", "Content-Type: text/plain\r\n", status};
            Sleep(50);
            return TileAnswer();
        });
        const size_t cachedBefore = CachedTiles().size();
        const String document = NewUniqueText();
        ASSERT_EQ(RunHost({L"add", document, L"xyz", server.Url()}).exitCode, 0u);
        const HostOutcome drawn = RunHost({L"draw", document, L"sparse.png", L"--size", L"512x512"});
        // The draw succeeds even where the server has none of the four tiles: a hole is an answer,
        // not a failure.
        EXPECT_EQ(drawn.exitCode, 0u);
        EXPECT_EQ(drawn.errors, L"");
        Bytes png;
        ASSERT_OK(File::Read(Append(SandboxFolder(), L"sparse.png"), png));
        EXPECT_EQ(PictureOf(png).Count(green), present * tileArea);
        EXPECT_EQ(CachedTiles().size(), cachedBefore + present);
    }
}

// A tile of a few pixels, stretched over its cell, would show a wrong picture for as long as it is kept.
TEST(TiledDrawing, ATileMuchSmallerThanItsCellIsNotDrawnOrKept)
{
    const struct
    {
        std::string tile;
        TextView trouble;
    } cases[] = {
        {MakePng(1, 1, green), L"a tile of 1x1 pixels for a cell of 256x256"},
        {MakePng(16, 64, green), L"a tile of 16x64 pixels"},
        {MakePng(2, 2, [](long, long) { return Pixel{0}; }), L""},
    };
    for (const auto& [tile, trouble] : cases)
    {
        SCOPED_TRACE(ToUtf8(trouble));
        std::atomic<bool> mended = false;
        HttpServer server([&](const ServedRequest& request) {
            // Just the tile of column 0 and row 1 is small until the server is mended; the other
            // three are good from the start.
            return request.target.ends_with("/1/0/1.png") && !mended ? ServedAnswer{tile, "Content-Type: image/png\r\n"}
                                                                     : TileAnswer();
        });
        const auto layer = XyzLayer(server.Url());
        const size_t cachedBefore = CachedTiles().size();
        TakeWarnings();
        EXPECT_EQ(Drawn(layer, WholeWorld()).Count(green), 3 * tileArea);
        const auto warnings = TakeWarnings();
        ASSERT_EQ(warnings.size(), trouble.empty() ? 0u : 1u);
        if (!trouble.empty())
        {
            EXPECT_PRED2(Contains, warnings[0], trouble);
        }
        EXPECT_EQ(CachedTiles().size(), cachedBefore + 3);

        mended = true;
        // If the small tile had been kept, it would still be found in the cache here and its cell
        // would stay empty.
        EXPECT_EQ(Drawn(layer, WholeWorld()).Count(green), 4 * tileArea);
    }
}

TEST(TiledDrawing, ADrawAgainstASilentServerEndsWithinOneTimeout)
{
    using enum ServedAnswer::Delivery;
    RegistryKey::Create(HKEY_CURRENT_USER, L"Software\\TOLM\\InternetTiledLayer").WriteNumber(L"HttpTimeout", 1);
    const ServedAnswer tile = TileAnswer();
    // Each hop of the redirects is answered just inside the time-out.
    const ServedAnswer redirect{.headers = "Location: /again.png\r\n", .status = 302, .pauseMilliseconds = 900};
    const struct
    {
        ServedAnswer silentAnswer;
        TextView reason;
        size_t requests;
    } cases[] = {{{tile.body, tile.headers, 200, Stalled}, L"did not answer in time", 1},
                 {{tile.body, tile.headers, 200, DripHead}, L"answers too slowly", 1},
                 {redirect, L"answers too slowly", 3}};
    for (const auto& [silentAnswer, reason, requests] : cases)
    {
        SCOPED_TRACE(ToUtf8(reason));
        std::atomic<bool> silent = true;
        HttpServer server([&](const ServedRequest&) { return silent ? silentAnswer : tile; });
        const auto layer = XyzLayer(server.Url());
        // 1024 by 768 pixels from a tile corner are 4 by 3 tiles, the 12 requests expected at the
        // end.
        const DisplaySetup view = MercatorView(3, 512, 512, 1024, 768);
        Picture picture;
        TakeWarnings();
        // The faults that this guards cost a time-out a tile; a loaded machine may take a few seconds more.
        EXPECT_LT(SecondsOf([&] { picture = Drawn(layer, view, Create<ITrackCancel>(CLSID_CancelTracker)); }), 4);
        EXPECT_EQ(picture.Count(green), 0);
        // Only those asked at once before the server was found silent, six at a time, each with the hops it followed.
        EXPECT_LE(server.TakeRequests().size(), 6 * requests);

        // The draw succeeded: the host hears of its trouble as a warning, and no error is left for a later failure.
        const auto warnings = TakeWarnings();
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_TRUE(warnings[0].starts_with(server.Url()) && Contains(warnings[0], reason)) << ToUtf8(warnings[0]);
        ComPtr<IErrorInfo> left;
        // S_FALSE means that the thread holds no error object.
        EXPECT_EQ(GetErrorInfo(0, &left), S_FALSE);

        silent = false;
        EXPECT_EQ(Drawn(layer, view).Count(green), 1024 * 768);
        // Once the server answers, all 12 tiles are asked for: nothing of the failed draw was
        // kept, and the server is not remembered as silent.
        EXPECT_EQ(server.TakeRequests().size(), 12u);
    }
}

TEST(TiledDrawing, AsksASlowButSteadyServerForSeveralTilesAtOnceAndPaintsEachInItsPlace)
{
    constexpr DWORD wait = 100;
    constexpr int tiles = 12;
    constexpr int usualAtOnce = 6;
    // Each tile its own colour, from its column and row.
    const auto colorOf = [](long column, long row) { return RGB(column * 30, row * 40, 200); };
    HttpServer server([&](const ServedRequest& request) {
        long level = 0;
        long column = 0;
        long row = 0;
        // Takes the numbers from a path such as /3/2/4.png; reading stops at the dot.
        std::sscanf(request.target.c_str(), "/%ld/%ld/%ld", &level, &column, &row);
        ServedAnswer answer = TileAnswer(colorOf(column, row));
        answer.waitMilliseconds = wait;
        return answer;
    });
    const DisplaySetup view = MercatorView(3, 512, 512, 1024, 768);
    Picture picture;
    const double seconds = SecondsOf([&] { picture = Drawn(XyzLayer(server.Url()), view); });

    // The view begins at level pixel 512, so x = 0 belongs to column 512 / 256 = 2 and x = 1023 to
    // column 5.
    EXPECT_EQ(picture, Painted(view.width, view.height,
                               [&](long x, long y) { return Opaque(colorOf((x + 512) / 256, (y + 512) / 256)); }));
    EXPECT_EQ(server.TakeRequests().size(), size_t{tiles});
    EXPECT_EQ(server.MostAtOnce(), usualAtOnce);
    // One after another the 12 waits would take 1.2 seconds and six at a time 0.2. The limit of
    // 0.6 tells the two apart and leaves room for a slow machine.
    EXPECT_LT(seconds, tiles * wait / 1000.0 / 2);

    // The user may ask for fewer.
    RegistryKey::Create(HKEY_CURRENT_USER, L"Software\\TOLM\\InternetTiledLayer").WriteNumber(L"RequestsPerServer", 2);
    // A second server has another URL, so the tiles of the first draw cannot answer for it.
    HttpServer patient([answer = TileAnswer()](const ServedRequest&) {
        ServedAnswer given = answer;
        given.waitMilliseconds = wait;
        return given;
    });
    EXPECT_EQ(Drawn(XyzLayer(patient.Url()), view).Count(green), view.width * view.height);
    EXPECT_EQ(patient.MostAtOnce(), 2);
}

TEST(TiledDrawing, AnAnswerLongerThanItsLengthCostsNoTile)
{
    RegistryKey::Create(HKEY_CURRENT_USER, L"Software\\TOLM\\InternetTiledLayer").WriteNumber(L"HttpTimeout", 1);
    std::atomic<int> answers = 0;
    HttpServer server([&, answer = TileAnswer()](const ServedRequest&) {
        ServedAnswer given = answer;
        // The first answer is the overlong one and those after it are whole. The counter is atomic
        // because requests arrive at the same time.
        given.delivery = answers++ ? ServedAnswer::Delivery::Whole : ServedAnswer::Delivery::Overlong;
        return given;
    });
    const DisplaySetup view = MercatorView(3, 512, 512, 768, 512);
    const double seconds = SecondsOf([&] { EXPECT_EQ(Drawn(XyzLayer(server.Url()), view).Count(green), 768 * 512); });
    // The six tiles must come in less than the time-out of one second, so the overlong answer may
    // not make the reader wait for it to pass.
    EXPECT_LT(seconds, 1);
}

TEST(TiledDrawing, AnErrorInPlaceOfTilesIsToldInTheServersWordsAndNotCached)
{
    // The reason comes from the body where it can be read: the title of a page, or the text of a
    // service's exception, even if no type was sent. The last body starts like a PNG but cannot be
    // decoded, so the type alone is told.
    const struct
    {
        ServedAnswer answer;
        TextView reason;
    } cases[] = {
        {{"<!DOCTYPE html><html><head><title>Sign in</title></head><body><p>Who are you?</body></html>",
          "Content-Type: text/html; charset=utf-8\r\n"},
         L"answered with text/html instead of a tile: Sign in"},
        {{R"(<?xml version="1.0"?><ServiceExceptionReport version="1.1.1">
             <ServiceException code="LayerNotDefined">unknown layer: roads</ServiceException></ServiceExceptionReport>)",
          "Content-Type: application/vnd.ogc.se_xml\r\n"},
         L"refused the tile: unknown layer: roads"},
        {{R"(<ows:ExceptionReport xmlns:ows="http://www.opengis.net/ows/1.1" version="1.1.0">
             <ows:Exception exceptionCode="TileOutOfRange"><ows:ExceptionText>TileRow is out of range</ows:ExceptionText>
             </ows:Exception></ows:ExceptionReport>)",
          ""},
         L"refused the tile: TileRow is out of range"},
        {{"\x89PNG\r\n\x1a\n but not an image", "Content-Type: text/plain\r\n"},
         L"answered with text/plain instead of a tile"},
    };
    for (const auto& [answer, reason] : cases)
    {
        SCOPED_TRACE(ToUtf8(reason));
        HttpServer server([&](const ServedRequest&) { return answer; });
        const auto layer = XyzLayer(server.Url(L"/{level}/{col}/{row}"));
        TakeWarnings();
        EXPECT_EQ(Drawn(layer, WholeWorld()).Count(white), 512 * 512);
        const auto warnings = TakeWarnings();
        // Four tiles fail for one reason, and the user is told once.
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_PRED2(Contains, warnings[0], reason);
        EXPECT_TRUE(CachedTiles().empty());
    }

    // An image is drawn whatever its type says.
    HttpServer mislabelled([](const ServedRequest&) {
        return ServedAnswer{MakePng(256, 256, green), "Content-Type: text/plain\r\n"};
    });
    // The type is the same as in the last case above. Here the body decodes, and that decides.
    EXPECT_EQ(Drawn(XyzLayer(mislabelled.Url()), WholeWorld()).Count(green), 4 * tileArea);
    EXPECT_TRUE(TakeWarnings().empty());
}

TEST(TiledDrawing, TheHostFailsTheDrawOfAServiceThatRefusesEveryTile)
{
    // The handler refers to the server that it belongs to. That works because it runs only when a
    // request arrives, when the server exists and its URL is known.
    HttpServer server([&](const ServedRequest& request) {
        if (request.target.find("GetCapabilities") != std::string::npos)
            return ServedAnswer{
                // The @ gives way to the server's own URL, so that the map requests come back to
                // this handler and meet the refusal below.
                ToUtf8(ReplaceAll(LR"(<WMT_MS_Capabilities version="1.1.1"><Service><Title>t</Title></Service>
                  <Capability><Request><GetMap><Format>image/png</Format><DCPType><HTTP><Get>
                  <OnlineResource xmlns:xlink="http://www.w3.org/1999/xlink" xlink:href="@/wms?"/></Get></HTTP>
                  </DCPType></GetMap></Request><Layer><Title>Root</Title><SRS>EPSG:4326</SRS>
                  <LatLonBoundingBox minx="-180" miny="-90" maxx="180" maxy="90"/><Layer><Name>roads</Name></Layer>
                  </Layer></Capability></WMT_MS_Capabilities>)",
                                  L"@", server.Url())),
                "Content-Type: application/vnd.ogc.wms_xml\r\n"};
        return ServedAnswer{R"(<ServiceExceptionReport version="1.1.1"><ServiceException code="InvalidSRS">)"
                            R"(EPSG:4326 is not offered</ServiceException></ServiceExceptionReport>)",
                            "Content-Type: application/vnd.ogc.se_xml\r\n"};
    });
    ASSERT_EQ(RunHost({L"add", L"wms.plexa", L"wms", server.Url(L"/wms?REQUEST=GetCapabilities"), L"--layer", L"roads"})
                  .errors,
              L"");
    const HostOutcome drawn = RunHost({L"draw", L"wms.plexa", L"map.png", L"--size", L"256x256"});
    // Unlike a sparse server, this one gave a reason for each tile that it withheld and nothing
    // was drawn, so the host must report failure.
    EXPECT_NE(drawn.exitCode, 0u);
    EXPECT_PRED2(Contains, drawn.errors, L"cannot draw \"t (roads)\"");
    EXPECT_PRED2(Contains, drawn.errors, L"refused the tile: EPSG:4326 is not offered");
    // One line break, thus one message, however many tiles were refused.
    EXPECT_EQ(std::ranges::count(drawn.errors, L'\n'), 1);
}

TEST(TiledDrawing, FetchesAStaleTileAgainAndAFreshOneNever)
{
    std::atomic<COLORREF> color = green;
    HttpServer server([&](const ServedRequest& request) {
        // A max-age of 0 makes this tile stale as soon as it is stored, while the other three stay
        // fresh for ten minutes.
        return TileAnswer(color, request.target == "/1/0/0.png" ? "Cache-control: max-age=0\r\n"
                                                                : "Cache-Control: public, max-age=600\r\n");
    });
    const auto layer = XyzLayer(server.Url());
    Drawn(layer, WholeWorld());
    server.TakeRequests();

    color = RGB(255, 0, 0);
    // The server now paints red, but only the stale tile is fetched, so one cell in four changes
    // colour.
    EXPECT_EQ(Drawn(layer, WholeWorld()).Count(color), tileArea);
    // A reset deletes nothing.
    ASSERT_OK(ImplOf(layer)->ResetTileCache());
    EXPECT_EQ(Drawn(layer, WholeWorld()).Count(color), tileArea);
    // Each of the two draws asked for the stale tile once. Had the reset emptied the cache, the
    // second would have asked for four.
    EXPECT_EQ(server.TakeRequests().size(), 2u);
}

TEST(TiledDrawing, ASecondProcessDrawsTheSameViewWithoutARequest)
{
    HttpServer server(
        [](const ServedRequest& request) { return TileAnswer(std::hash<std::string>()(request.target) & 0xFFFFFF); });
    ASSERT_EQ(RunHost({L"add", L"map", L"xyz", server.Url()}).exitCode, 0u);
    std::vector<Bytes> pictures;
    // The first process fetches the four tiles; the second has nothing but the files that the
    // first left behind.
    for (const size_t requests : {4, 0})
    {
        const HostOutcome outcome = RunHost({L"draw", L"map", L"map.png", L"--size", L"512x512"});
        ASSERT_EQ(outcome.exitCode, 0u) << ToUtf8(outcome.errors);
        EXPECT_EQ(server.TakeRequests().size(), requests);
        ASSERT_OK(File::Read(FileSystemPath::Append(SandboxFolder(), L"map.png"), pictures.emplace_back()));
    }
    EXPECT_EQ(pictures[0], pictures[1]);
    EXPECT_EQ(PictureOf(pictures[0]).Count(white), 0);
}

TEST(TiledDrawing, ASavedLayerDrawsTheSamePixels)
{
    const auto layer = XyzLayer(Concat(SiteUrl(), L"/tiles/world/{level}/{col}/{row}.jpg"));
    ASSERT_OK(Require<ILayerEffects>(layer)->put_Transparency(30));
    // Offsets of half a pixel make the draw resample, so the saved layer must keep more than its
    // address to give the same pixels.
    const DisplaySetup view = MercatorView(2, 300.5, 200.5, 400, 300);
    const Picture picture = Drawn(layer, view);
    // Shows that the tiles did arrive; otherwise two blank pictures would pass the comparison
    // below.
    EXPECT_EQ(picture.Count(white), 0);
    EXPECT_EQ(Drawn(SaveAndLoad<ILayer>(layer), view), picture);
}

TEST(TiledDrawing, WithoutACacheFetchesEveryTileEveryTime)
{
    HttpServer server(GreenTiles());
    const auto layer = XyzLayer(server.Url());
    // Saying it twice must not cancel the change.
    ASSERT_OK(ImplOf(layer)->put_CacheMode(CacheMode::None));
    ASSERT_OK(ImplOf(layer)->put_CacheMode(CacheMode::None));
    Drawn(layer, WholeWorld());
    EXPECT_EQ(Drawn(layer, WholeWorld()).Count(green), 4 * tileArea);
    // Two draws of four tiles each, with nothing kept between them.
    EXPECT_EQ(server.TakeRequests().size(), 8u);
    EXPECT_TRUE(CachedTiles().empty());
}

TEST(TiledDrawing, ACancelStopsTheRequestsAndIsNoFailure)
{
    // Declared before the server, whose handler uses it, so it is still there when the last
    // request is answered.
    const auto cancel = Create<ITrackCancel>(CLSID_CancelTracker);
    // The comma cancels first and then answers all the same, so each tile that was asked for does
    // arrive.
    HttpServer server([&](const ServedRequest&) { return cancel->Cancel(), TileAnswer(); });
    // More tiles than are asked for at once: those under way when the draw is cancelled are still drawn.
    const Picture picture = Drawn(XyzLayer(server.Url()), MercatorView(3, 0, 0, 2048, 1024), cancel);
    const size_t asked = server.TakeRequests().size();
    EXPECT_LE(asked, 6u);
    // The view has 8 by 4 tiles, yet at most one batch of six is asked for, and what was fetched
    // is painted and not thrown away.
    EXPECT_EQ(picture.Count(green), static_cast<long>(asked) * tileArea);
}

TEST(TiledDrawing, RemakesADeletedFolderOnlyWithATracker)
{
    HttpServer server(GreenTiles());
    const auto layer = XyzLayer(server.Url());
    ASSERT_OK(File::DeleteDirectory(CacheFolderOf(layer)));
    // The two draws differ in the tracker alone: without one the missing folder stays missing and
    // nothing is drawn, with one it is made again and filled.
    EXPECT_EQ(Drawn(layer, WholeWorld()).Count(green), 0);
    EXPECT_EQ(Drawn(layer, WholeWorld(), Create<ITrackCancel>(CLSID_CancelTracker)).Count(green), 4 * tileArea);
    EXPECT_EQ(CachedTiles().size(), 4u);
}

// A link that has taken the place of a folder of the cache is the user's: it stays and is never written through, and
// the tiles are drawn without being kept, or the draw says why not.
TEST(TiledDrawing, WritesNothingThroughALinkInTheCache)
{
    HttpServer server(GreenTiles());
    for (const LinkKind kind : LinkKindsFor(true))
        for (const TextView below : {L"..", L"", L"tiles", L"tiles\\1", L"tiles\\1\\0_0"})
        {
            // Each case has a service, and so a cache, of its own.
            const String url = Concat(server.Url(), L'/', NewUniqueText());
            const String leaf = CacheFolderOf(XyzLayer(url));
            // Full resolves the "..", so the link takes the place of the parent folder itself.
            const String folder = below.empty() ? leaf : FileSystemPath::Full(Append(leaf, below));
            SCOPED_TRACE(ToUtf8(Format(L"%s at %s", FromUtf8(NameOf(kind)), folder)));
            const OutsideFile outside;
            Picture picture;
            // The first draw creates the folders, so that there is a real one to replace by a
            // link.
            ASSERT_OK(DrawAfresh(url, picture));
            ASSERT_OK(File::DeleteDirectory(folder));
            ASSERT_TRUE(PlantLink(folder, outside.Folder(), kind));

            TakeWarnings();
            const HRESULT result = DrawAfresh(url, picture);
            EXPECT_TRUE(outside.IsUnchanged());
            EXPECT_TRUE(FileSystemPath::IsLink(folder));
            // At the cache's own folder or above it there is no cache to work with, so the draw
            // fails and names the folder. Further down the tiles are still fetched and drawn, with
            // one warning that they are not kept.
            if (below.empty() || below == L"..")
            {
                EXPECT_TRUE(FAILED(result));
                EXPECT_TRUE(ContainsNoCase(CurrentErrorText(), leaf)) << ToUtf8(CurrentErrorText());
                continue;
            }
            EXPECT_OK(result);
            EXPECT_EQ(picture.Count(green), 4 * tileArea);
            const auto warnings = TakeWarnings();
            ASSERT_EQ(warnings.size(), 1u);
            EXPECT_PRED2(Contains, warnings[0], L"nothing is kept through it");
        }
}

TEST(TiledDrawing, FollowsItsProviderAndStopsWhenTheNewSetUpFails)
{
    HttpServer server(GreenTiles());
    const auto provider = Make<ScriptedProvider>(server.Url());
    const auto layer = TiledLayerOf(provider, 0);

    provider->accessible = false;
    // The layer asks the provider at the next draw whether it has changed and sets itself up anew.
    // That fails here, and the old set-up must not go on fetching tiles.
    provider->changed = true;
    EXPECT_EQ(Drawn(layer, WholeWorld()).Count(green), 0);
    EXPECT_TRUE(server.TakeRequests().empty());

    provider->folderName = L"Other";
    provider->accessible = provider->changed = true;
    // Asking whether the layer is valid is enough to take up the change; no draw is needed before
    // the new folder shows.
    EXPECT_TRUE(Get(layer, &ILayer::get_Valid));
    EXPECT_TRUE(CacheFolderOf(layer).ends_with(L"\\Other"));

    const auto display = CreateBitmapDisplay(WholeWorld());
    provider->accessible = false;
    provider->changed = true;
    // Draw is called directly to see its result: a provider that refuses access leaves the map
    // empty but does not make the draw fail.
    ASSERT_OK(layer->Draw(geographyPhase, display, nullptr));
    EXPECT_TRUE(server.TakeRequests().empty());
}

TEST(TiledDrawing, AFailedConnectLeavesTheDrawingAndTheDocumentAsTheyWere)
{
    HttpServer greenServer(GreenTiles());
    HttpServer redServer([answer = TileAnswer(RGB(200, 0, 0))](const ServedRequest&) { return answer; });
    const auto layer = XyzLayer(greenServer.Url());
    const auto tiled = Require<IInternetTiledLayer>(layer);
    const auto before = Get(tiled, &IInternetTiledLayer::get_Provider);

    const auto otherLayers = Create<IInternetLayerProvider>(CLSID_OpenStreetMapProvider);
    ASSERT_OK(Require<IInternetLayerProviderImpl>(otherLayers)->put_CustomURL(BString(redServer.Url())));
    const auto locked = Make<ScriptedProvider>(redServer.Url());
    locked->accessible = false;
    const auto failingLate = Make<ScriptedProvider>(redServer.Url());
    // Lets the set-up go through to its last question before it fails, when the layer has already
    // replaced what draws the tiles and has to put it back.
    failingLate->colorAnswered = false;
    const struct
    {
        IInternetLayerProvider* provider;
        long id;
        HRESULT result;
    } cases[] = {{otherLayers, 99, E_INVALIDARG}, {locked, 0, E_ACCESSDENIED}, {failingLate, 0, E_FAIL}};
    // The layer's own Connect, and the one that takes a name.
    const std::function<HRESULT(IInternetLayerProvider*, long)> roads[] = {
        [&](IInternetLayerProvider* provider, long id) { return tiled->Connect(provider, id); },
        [&](IInternetLayerProvider* provider, long id) {
            const auto name = Create<IInternetTiledLayerName>(CLSID_InternetTiledLayerName);
            name->SetProviderAndLayer(id, provider);
            // Starts as true, so the check below shows that Connect itself wrote false.
            VARIANT_BOOL connected = VARIANT_TRUE;
            const HRESULT result = Require<IDataLayer>(layer)->Connect(Require<IName>(name), &connected);
            EXPECT_FALSE(connected);
            return result;
        }};
    // The same layer goes through all six attempts, so what one of them left behind would also
    // spoil the next.
    for (size_t road = 0; road < std::size(roads); ++road)
        for (const auto& [provider, id, result] : cases)
        {
            SCOPED_TRACE(testing::Message() << "road " << road << ", expecting 0x" << std::hex << result);
            EXPECT_HR(result, roads[road](provider, id));
            // Compares the identity of the objects: the layer must hold the very provider that it
            // had before.
            EXPECT_TRUE(IsSameObject(Get(tiled, &IInternetTiledLayer::get_Provider), before));
            EXPECT_EQ(Get(tiled, &IInternetTiledLayer::get_LayerID), OpenStreetMapLayer::Street);
            // Draws the live layer and a saved copy, since a failed attempt could spoil the
            // document even where the picture is still right.
            for (const auto& drawn : {layer, SaveAndLoad<ILayer>(layer)})
                EXPECT_EQ(Drawn(drawn, WholeWorld()).Count(green), 4 * tileArea);
        }
    // The red server belongs to the failed connections alone; a single request would mean that one
    // of them had taken hold.
    EXPECT_TRUE(redServer.TakeRequests().empty());
}

} // namespace
