/*
 * Checks how cached services are drawn from tiles, and what the local tile cache keeps, drops and
 * leaves alone. Most tests make a fault or a description with Control, draw or read tiles, and
 * count the requests: none means that the local cache answered. The readers' tests go below the
 * layer, building a proxy and a cache of their own and reading single tiles. Since layers of the
 * same service share one cache folder, a test can prepare that folder through one layer and watch
 * another connect to it.
 */
#include "support/Costs.h"
#include "support/SampleMaps.h"

#include "platform/PlugIn.h"
#include "platform/ServerProxy.h"
#include "platform/Settings.h"
#include "plexa/Tiled.h"
#include "support/Links.h"
#include "tilecache/TileCacheDescription.h"

namespace
{

String CacheFolderOf(ILayer* layer)
{
    return Get(As<ICachedQuorvel>(layer), &ICachedQuorvel::get_TileCache);
}

// Setting the URL can fail, and then this throws, so callers get a proxy that accepted its
// address.
ComPtr<ITiledMapServer2> CachedProxy()
{
    const auto proxy = Create<IMessageProxy>(CLSID_MapServerREST);
    ThrowIfFailed(proxy->put_URL(BString(MapUrl(L"CachedCounty"))));
    return Require<ITiledMapServer2>(proxy);
}

// Makes a local cache below the cache root with the tiling that the service itself reports. The
// description files are written before the cache is created from the same description. The name
// decides the folder, so a test that needs an empty cache has to pass a fresh one.
ComPtr<ITileCacheSetup> CacheFor(ITiledMapServer2* server, TextView name)
{
    TileCacheDescription description{
        FileSystemPath::Append(CacheRoot(), name), MakeEnvelope({0, 0, 10240, 10240}), {}, {}};
    ThrowIfFailed(server->get_CacheInfo(nullptr, &description.cacheInfo));
    ThrowIfFailed(server->get_CacheInfoItem(nullptr, &description.imageInfo));
    ThrowIfFailed(WriteDescriptionFiles(description));
    return CreateTileCache(description);
}

// Reads the tile at row 0 and column 0 of a level. It also checks that PNG bytes come exactly with
// S_OK, so that S_FALSE or an error can never pass off a picture. The caller's status is optional,
// as a local one takes its place.
HRESULT ReadTile(IUnknown* reader, long level, long* status = nullptr)
{
    ByteArray bytes;
    DATE expiry = 0;
    long ownStatus = 0;
    const HRESULT result =
        Require<ITileReader>(reader)->GetTileEx(0, level, 0, 0, &bytes, &expiry, status ? status : &ownStatus);
    EXPECT_EQ(EncodingOf(bytes.View()) == ImageEncoding::Png, result == S_OK);
    return result;
}

} // namespace

TEST(RestTiles, DrawsFromTheCacheOfTheService)
{
    const auto layer = MapLayer(MapUrl(L"CachedCounty"));
    for (const double rotation : {0, 30})
    {
        const auto display = CountyDisplay(rotation);
        Drawn(layer, display);
        EXPECT_TRUE(FillsBox(display, lakeBlue, lake));
    }
    const auto requests = TakeRequests(L"/MapServer/");
    // An empty list would let the loop below pass without checking anything.
    ASSERT_FALSE(requests.empty());
    for (const LoggedRequest& request : requests)
        EXPECT_PRED2(Contains, request.path, L"/tile/");

    const Picture picture = Drawn(layer);
    EXPECT_TRUE(TakeRequests().empty());
    // The folder vanishes under a live layer, which must then fetch the tiles again and not draw
    // holes.
    ASSERT_OK(File::DeleteDirectory(CacheFolderOf(layer)));
    EXPECT_EQ(Drawn(layer), picture);

    Require<ILayerEffects>(layer)->put_Transparency(50);
    const auto display = CountyDisplay();
    Drawn(SaveAndLoad<ILayer>(layer), display);
    // Half transparent over white, a channel lies midway to 255: about 219 gives 237.
    EXPECT_TRUE(FillsBox(display, RGB(147, 182, 237), lake));
}

// A sparse cache answers "not found" for the tiles that it does not hold: they are holes, and no trouble.
TEST(RestTiles, TilesThatTheCacheLacksAreHolesAndNoTrouble)
{
    for (const TextView kind : {L"missing", L"empty"})
    {
        SCOPED_TRACE(ToUtf8(kind));
        const auto layer = MapLayer(MapUrl(L"CachedCounty"));
        Control(Format(L"fault?kind=%s&match=/tile/&count=2", kind));
        TakeWarnings();
        // Clears the error object of the thread, so that the text read below can come from this
        // draw alone.
        SetErrorInfo(0, nullptr);
        const Picture holed = Drawn(layer);
        EXPECT_EQ(TakeWarnings(), std::vector<String>{});
        EXPECT_EQ(CurrentErrorText(), L"");
        Control(L"fault");
        // Two tiles were withheld, so the first picture shows more background. The second draw
        // uses the same layer, which must not have remembered the holes.
        EXPECT_GT(holed.Count(white), Drawn(layer).Count(white));
    }
}

// Each connection drops the tiles of the last. Links planted in the cache go themselves, and what they lead to stays.
TEST(RestTiles, AConnectionDropsTheTilesButNothingThatALinkLeadsTo)
{
    // The layer is gone after this line, but its folder is the one that later layers of this
    // service use.
    const String folder = CacheFolderOf(MapLayer(MapUrl(L"CachedCounty")));
    const auto tileIn = [&] {
        const auto files = FilesUnder(folder);
        const auto tile = std::ranges::find_if(files, [](TextView file) { return file.ends_with(L".tile"); });
        return tile == files.end() ? String() : *tile;
    };
    for (const bool toFolder : {false, true})
        for (const LinkKind kind : LinkKindsFor(toFolder))
            for (const bool wholeFolder : {false, true})
            {
                // A link in place of the whole folder has to lead to a folder.
                if (wholeFolder && !toFolder)
                    continue;
                SCOPED_TRACE(ToUtf8(Format(L"%s, %d %d", FromUtf8(NameOf(kind)), toFolder, wholeFolder)));
                const OutsideFile outside;
                const String target = toFolder ? outside.Folder() : outside.Path();
                // Fills the cache in each round, as the round before may have left it changed, and
                // the test needs a tile to replace.
                Drawn(MapLayer(MapUrl(L"CachedCounty")));
                const String tile = tileIn();
                ASSERT_FALSE(tile.empty());
                if (!wholeFolder)
                {
                    // A link takes the name of what it replaces, so the original must go first.
                    ASSERT_OK(File::Delete(tile));
                    ASSERT_TRUE(PlantLink(tile, target, kind));
                }
                if (!toFolder)
                {
                    const String description = FileSystemPath::Append(folder, L"conf.xml");
                    ASSERT_OK(File::Delete(description));
                    ASSERT_TRUE(PlantLink(description, target, kind));
                }
                if (wholeFolder)
                {
                    ASSERT_OK(File::DeleteDirectory(folder));
                    ASSERT_TRUE(PlantLink(folder, target, kind));
                }

                // This connection is the one that clears the cache with the planted links in it.
                const auto layer = MapLayer(MapUrl(L"CachedCounty"));
                const auto display = CountyDisplay();
                Drawn(layer, display);
                EXPECT_TRUE(FillsBox(display, lakeBlue, lake));
                // Deleting through a link would have emptied or changed what lies outside.
                EXPECT_TRUE(outside.IsUnchanged());
                // Wine can remove no link to a folder.
                const bool removable = kind != LinkKind::Unix || !toFolder;
                EXPECT_TRUE(!removable || !FileSystemPath::IsLink(folder));
            }
}

TEST(RestTiles, ANewCacheModeHoldsWhenItIsPutTwice)
{
    const auto layer = MapLayer(MapUrl(L"CachedCounty"));
    Drawn(layer);
    // Putting the same mode a second time must not bring the old one back. With no local cache,
    // the next draw has to ask for tiles again, though the first one had fetched them.
    for (int time = 0; time < 2; ++time)
        Require<ICachedQuorvel>(layer)->put_LocalCacheMode(static_cast<long>(CacheMode::None));
    TakeRequests();
    Drawn(layer);
    EXPECT_FALSE(TakeRequests(L"/tile/").empty());
}

TEST(RestTiles, ACacheWithoutATilingIsDrawnByExport)
{
    // The second value is an empty JSON object, percent-encoded. Both must count as having no
    // tiling.
    for (const TextView tileInfo : {L"null", L"%7B%7D"})
    {
        Control(Concat(L"description?tileInfo=", tileInfo));
        const auto layer = MapLayer(MapUrl(L"CachedCounty"));
        EXPECT_GT(Drawn(layer).Count(lakeBlue), 0);
        EXPECT_EQ(TakeRequests(L"/export").size(), 1u);
        VARIANT_BOOL hasCache;
        EXPECT_HR(E_FAIL, Require<ICachedQuorvel>(layer)->get_HasMapCache(&hasCache));
    }
}

TEST(RestTiles, DataDetailsListTheScales)
{
    BString text;
    ASSERT_OK(Require<IPublishLayer>(MapLayer(MapUrl(L"CachedCounty")))->get_DataDetails(BString(L"> "), &text));
    // A scale is the pixel size times 96 / 0.0254, as there are 0.0254 metres to the inch: 5 m
    // gives 18897.6, shown as 18,898. The prefix passed in appears on some of the lines and not on
    // others.
    EXPECT_EQ(text.Text(),
              Format(L"> Data Type:\tKestro Map Service\r\n> Connection:  \tInternet\r\n"
                     L"Server:  \t%s/rest/services\r\n> Name:  \tCachedCounty\r\n"
                     L"> Operations Allowed: \tMap (Display), Query (Identify), Data (Find)\r\n"
                     L"Map Service Type: \tCached\r\nFile Format: \tPNG32\r\n"
                     L"Restriction: \tSublayers can't be turned on or off\r\n\r\nCache Scales at 96 DPI:\r\n"
                     L"1:18,898 (1 pixel = 5.000000 m)\r\n1:37,795 (1 pixel = 10.000000 m)\r\n"
                     L"1:75,591 (1 pixel = 20.000000 m)\r\n1:151,181 (1 pixel = 40.000000 m)\r\n",
                     SiteUrl()));
}

TEST(ServiceTileReaders, CacheTilesButNeverErrorsAndLoadWithoutAName)
{
    for (const CLSID& readerClass : {CLSID_MapServerTileReader, CLSID_MapServerRESTTileReader})
    {
        const auto proxy = CachedProxy();
        const auto reader = Create<IMapServerTileReader2>(readerClass);
        EXPECT_HR(E_FAIL, ReadTile(reader, 0));
        ASSERT_OK(reader->Init2(proxy, CacheFor(proxy, NewUniqueText()), nullptr, VARIANT_TRUE));

        // Two bad answers, one for each of the next two reads. The third read gets a good tile,
        // which it could not if a bad one had been stored.
        Control(L"fault?kind=garbage&count=2");
        long status = 0;
        EXPECT_HR(S_FALSE, ReadTile(reader, 0, &status));
        EXPECT_EQ(status, TileStatus::Failed);
        // With this flag off, the same bad answer is an error and no longer S_FALSE with a status.
        reader->put_ServerTileFlag(VARIANT_FALSE);
        EXPECT_HR(E_FAIL, ReadTile(reader, 0));
        EXPECT_OK(ReadTile(reader, 0));

        TakeRequests();
        const auto loaded = SaveAndLoad<ITileReader>(reader);
        EXPECT_EQ(Get(loaded, &ITileReader::get_TileFormat), L"PNG32");
        EXPECT_OK(ReadTile(loaded, 0));
        EXPECT_OK(ReadTile(loaded, 1));
        // The first request in the log is for level 1, so the loaded reader took level 0 from the
        // cache.
        EXPECT_EQ(TakeRequest(L"").path, L"/rest/services/CachedCounty/MapServer/tile/1/0/0");
    }
}

TEST(ServiceTileReaders, OpenTheirServiceByNameAlsoFromOlderDocuments)
{
    for (const CLSID& readerClass : {CLSID_MapServerTileReader, CLSID_MapServerRESTTileReader})
    {
        const auto reader = Create<IMapServerTileReader>(readerClass);
        const auto name = MakeServerObjectName(MapUrl(L"CachedCounty"));
        EXPECT_HR(readerClass == CLSID_MapServerTileReader ? S_FALSE : E_POINTER,
                  reader->Init(name, nullptr, nullptr, VARIANT_FALSE));
        ASSERT_OK(reader->Init(name, CacheFor(CachedProxy(), L"tiles"), nullptr, VARIANT_FALSE));

        const auto loaded = SaveAndLoad<ITileReader>(reader, 4);
        EXPECT_OK(ReadTile(loaded, 0));
        EXPECT_OK(ReadTile(loaded, 0));
        // The last argument of Init was false, so two reads of one tile cost two requests, after
        // loading too.
        EXPECT_EQ(TakeRequests(L"/tile/").size(), 2u);
    }
}

TEST(RestProxy, TakesTilesFromTheFirstTileServer)
{
    // Must come before the proxy is made, as the proxy takes the tile servers from the
    // description.
    Control(Concat(L"description?tileServers=", PercentEncode(Format(L"[\"%s/elsewhere\"]", SiteUrl()))));
    const auto proxy = CachedProxy();
    VARIANT_BOOL hasCache;
    ASSERT_OK(proxy->get_HasCache(nullptr, &hasCache));
    ByteArray tile;
    // The result does not matter, just the path asked for, which ends in level, row and column.
    proxy->GetMapTile(nullptr, 3, 2, 1, &tile);
    EXPECT_EQ(TakeRequest(L"/tile/").path, L"/elsewhere/tile/3/2/1");
}

TEST(RestTiles, ADrawAgainstASilentTileServerEndsWithinAboutOneTimeout)
{
    // Set before the layer exists, so that its requests run under the short time-out.
    RegistryKey::Create(HKEY_CURRENT_USER, L"Software\\TOLM\\InternetTiledLayer").WriteNumber(L"HttpTimeout", 1);
    const auto layer = MapLayer(MapUrl(L"CachedCounty"));
    Control(L"fault?kind=stall&match=/tile/&count=1000");
    // The fault that this guards costs a time-out a tile; a loaded machine may take a few seconds more.
    EXPECT_LT(SecondsOf([&] { Drawn(layer); }), 4);

    // Once the server answers again, so do its tiles.
    Control(L"fault");
    EXPECT_GT(Drawn(layer).Count(lakeBlue), 0);
}
