/*
 * Times a tiled layer drawing a full screen: with an empty cache, from the disk cache, again with
 * the same layer, and from a server made slow. The floors do the same fetching, decoding and file
 * work one tile after another, or are GDAL's time or a calculated one. The last test pans two
 * thousand times and watches the memory of the process. The tests share one site, whose log of
 * requests and whose delay outlast a single call.
 */
#include "Bench.h"

#include "Peer.h"
#include "platform/Net.h"
#include "support/Tiles.h"

#include <psapi.h>

#include <set>

namespace
{

constexpr long level = 4;
constexpr long tileSize = 256;
constexpr int runs = 15;

// In pixels of the level's whole map, 16 tiles or 4096 pixels wide. From 1200.4 to 3120.4 the view
// touches columns 4 to 12, and from 1010.4 to 2090.4 rows 3 to 8, which makes 54 tiles.
constexpr double viewLeft = 1200.4;
constexpr double viewTop = 1010.4;
constexpr long viewWidth = 1920;
constexpr long viewHeight = 1080;

// Between the pixels of the tiles, so that every pixel is interpolated; 9 by 6 tiles.
DisplaySetup FullScreen(double left = viewLeft, double top = viewTop)
{
    return MercatorView(level, left, top, viewWidth, viewHeight);
}

String BaseUrl()
{
    return Concat(SiteUrl(), L"/tiles/world");
}

double DrawTime(ILayer* layer, IDisplay* display)
{
    return Milliseconds([&] { ThrowIfFailed(layer->Draw(geographyPhase, display, nullptr)); });
}

// The requests since the last call.
std::vector<ComPtr<IJSONObject>> TakeRequests()
{
    ComPtr<IJSONObject> log;
    ThrowIfFailed(Create<IServiceRequest>(CLSID_ServiceConnection)
                      ->SendJSON(BString(Concat(SiteUrl(), L"/control/requests")), nullptr, &log));
    return Json::Objects(Json::Array(log, L"requests"));
}

// The working set, which is the memory resident now and not the peak, so callers that want a peak
// keep the maximum themselves.
double Megabytes()
{
    PROCESS_MEMORY_COUNTERS memory{};
    GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof memory);
    return memory.WorkingSetSize / 1048576.0;
}

TEST(Tiles, Draws)
{
    const auto display = CreateBitmapDisplay(FullScreen());
    DrawTime(XyzLayer(BaseUrl()), display);
    std::vector<String> urls;
    // Requests over one kept connection share a port, so the number of different ports is the
    // number of connections.
    std::set<long> connections;
    for (IJSONObject* request : TakeRequests())
    {
        urls.push_back(Concat(SiteUrl(), *Json::Text(request, L"path")));
        connections.insert(*Json::Long(request, L"port"));
    }
    std::printf("%zu requests over %zu connections\n", urls.size(), connections.size());
    // A tile asked for twice, or fetched and not kept on disk, would make the two counts differ.
    EXPECT_EQ(urls.size(), CachedTiles().size());
    // One for each request under way at a time, kept open.
    EXPECT_LE(connections.size(), 6u);

    // Filled by fetchDecodeAndWrite and read by readAndDecode, so the cold comparison must run
    // before the other two; with no files their floor would be next to nothing.
    std::vector<String> files;
    const auto fetchDecodeAndWrite = [&] {
        const String folder = FileSystemPath::Append(SandboxFolder(), NewUniqueText());
        ThrowIfFailed(File::CreateDirectories(folder));
        const auto sender = Create<IServiceRequest>(CLSID_ServiceConnection);
        files.clear();
        return Milliseconds([&] {
            for (const String& url : urls)
            {
                ComPtr<IUnknown> body;
                Image image;
                ThrowIfFailed(sender->Download(BString(url), &body));
                ThrowIfFailed(DecodeImage(BytesOf(body), image));
                files.push_back(FileSystemPath::Append(folder, Format(L"%d.png", files.size())));
                ThrowIfFailed(File::Write(files.back(), BytesOf(body)));
            }
        });
    };
    const auto readAndDecode = [&] {
        return Milliseconds([&] {
            for (const String& file : files)
            {
                Bytes bytes;
                Image image;
                ThrowIfFailed(File::Read(file, bytes));
                ThrowIfFailed(DecodeImage(bytes, image));
            }
        });
    };
    // Deleting the cache folder and making the new layer both happen before DrawTime starts its
    // clock.
    const auto drawCold = [&] {
        File::DeleteDirectory(CacheFolderOf(XyzLayer(BaseUrl())));
        return DrawTime(XyzLayer(BaseUrl()), display);
    };

    Compare("tiles: cold draw", 1.3, runs, drawCold, fetchDecodeAndWrite);
    // The cold draws above have left the tiles on disk, and each run takes a new layer, which has
    // drawn nothing yet.
    Compare(
        "tiles: draw from the disk cache", 1.0, runs, [&] { return DrawTime(XyzLayer(BaseUrl()), display); },
        readAndDecode);
    // One layer serves all runs. Its first draw has no earlier one to profit from, but the best
    // run counts, so the figure is that of a repeated draw.
    const auto layer = XyzLayer(BaseUrl());
    Compare(
        "tiles: the same view again", 0.3, runs, [&] { return DrawTime(layer, display); }, readAndDecode);
}

// Every answer of the site takes this long from now on.
void SetDelay(long milliseconds)
{
    ComPtr<IJSONObject> answer;
    ThrowIfFailed(Create<IServiceRequest>(CLSID_ServiceConnection)
                      ->SendJSON(BString(Format(L"%s/control/delay?milliseconds=%ld", SiteUrl(), milliseconds)),
                                 nullptr, &answer));
}

// GDAL draws the same view from the same tiles, with no cache of its own.
double DrawWithPeer()
{
    // Half the width of the EPSG:3857 square, so the window covers the whole world. With one tile
    // at level 0, level 4 gives GDAL a raster of 4096 by 4096 pixels, the grid in which the view's
    // left and top are counted.
    const double span = 20037508.342789244;
    const std::string description = ToUtf8(Format(
        L"<GDAL_WMS><Service name=\"TMS\"><ServerUrl>%s/${z}/${x}/${y}.png</ServerUrl></Service>"
        L"<DataWindow><UpperLeftX>%f</UpperLeftX><UpperLeftY>%f</UpperLeftY><LowerRightX>%f</LowerRightX>"
        L"<LowerRightY>%f</LowerRightY><TileLevel>%ld</TileLevel><TileCountX>1</TileCountX><TileCountY>1</TileCountY>"
        L"<YOrigin>top</YOrigin></DataWindow><Projection>EPSG:3857</Projection><BlockSizeX>%ld</BlockSizeX>"
        L"<BlockSizeY>%ld</BlockSizeY><BandsCount>4</BandsCount></GDAL_WMS>",
        BaseUrl(), -span, span, span, -span, level, tileSize, tileSize));
    const std::string size = std::to_string(viewWidth) + " " + std::to_string(viewHeight);
    // The window takes whole pixels, so 1200.4 and 1010.4 become 1200 and 1010, which still touch
    // the same 54 tiles. The single quotes keep the shell from expanding ${z}, and the braces let
    // the output of both commands go to one file. The blank in "1920, 1080" is removed because
    // RunPeer reads the check's text only up to a blank.
    const PeerOutcome drawn =
        RunPeer("{ printf '%s' '" + description + "' >world.xml && gdal_translate -q -of PNG -srcwin " +
                    std::to_string(std::lround(viewLeft)) + " " + std::to_string(std::lround(viewTop)) + " " + size +
                    " world.xml view.png; }",
                "gdalinfo view.png | sed -n 's/^Size is //p' | tr -d ' '");
    EXPECT_EQ(drawn.checked, std::to_string(viewWidth) + "," + std::to_string(viewHeight));
    return drawn.milliseconds;
}

// A public tile server answers after tens of milliseconds, and a browser asks it for six tiles at a time.
TEST(Tiles, DrawsFromADistantServer)
{
    constexpr long delay = 50;
    constexpr double browserRequests = 6;
    constexpr int distantRuns = 5;
    const auto display = CreateBitmapDisplay(FullScreen());
    const auto drawCold = [&] {
        File::DeleteDirectory(CacheFolderOf(XyzLayer(BaseUrl())));
        return DrawTime(XyzLayer(BaseUrl()), display);
    };
    // The server draws each tile once, and keeps it.
    drawCold();
    const size_t tiles = TakeRequests().size();

    SetDelay(delay);
    // The bound asks for at most half of GDAL's time.
    Compare("tiles: cold draw, 50 ms a request", 0.5, distantRuns, drawCold, DrawWithPeer, "gdal_translate");
    // The floor is calculated, not measured: 54 tiles at 50 ms, six at a time, make 450 ms, and
    // the bound then allows 675 ms.
    Compare(
        "tiles: cold draw, 50 ms a request", 1.5, distantRuns, drawCold,
        [&] { return tiles * delay / browserRequests; }, "tiles x 50 ms / 6");
    // The delay belongs to the site, so it would slow the tests that follow.
    SetDelay(0);
}

TEST(Tiles, MemoryStaysFlatOverPans)
{
    // Round and round the world one level down, which has four times the tiles that memory keeps.
    constexpr int pans = 2000;
    // 256 shifted by 4 is 4096, the middle of the next level's 8192 pixels.
    constexpr double middle = tileSize << level;
    const auto layer = XyzLayer(BaseUrl());
    double settled = 0;
    double most = 0;
    for (int pan = 0; pan < pans; ++pan)
    {
        // A step of 0.02 radians moves the view 60 pixels along the circle, and some 314 pans go
        // once round. The first quarter, 500 pans, is thus more than a full round, and the rest
        // mostly returns to places already seen.
        const double angle = pan * 0.02;
        // Taking off half of 1920 and 1080 puts the centre of the view on the circle. Its left and
        // right edges stay between 136 and 8056, inside the world.
        DrawTime(layer, CreateBitmapDisplay(MercatorView(level + 1, middle - 960 + 3000 * std::cos(angle),
                                                         middle - 540 + 3000 * std::sin(angle), 1920, 1080)));
        most = std::max(most, Megabytes());
        if (pan == pans / 4)
            settled = most;
    }
    std::printf("%-44s %9.1f MB   after a quarter of them %.1f MB   bound 256 MB\n", "tiles: memory over 2000 pans",
                most, settled);
    EXPECT_LT(most, 256);
    // After the first quarter the peak may grow by less than a tenth: from 200 MB to just under
    // 220 MB.
    EXPECT_LT(most, settled * 1.1);
}

} // namespace
