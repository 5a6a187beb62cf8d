/*
 * Tests the tile readers without a layer: how an HTTP answer becomes a status, an expiry and a
 * stored tile, and where the cache that a document names ends up on disk. ReaderOver joins an
 * internet reader to a provider and a cache, while LoadReader writes a document stream by hand and
 * lets the reader load itself from it. PutTile and Fetched then write and read tiles of level 1,
 * row 0, by column, so a test can plant a stale tile and see whether it is asked for again.
 */
#include "TileFixtures.h"

#include "platform/RasterName.h"
#include "platform/ServerNames.h"
#include "platform/Settings.h"
#include "plexa/Rest.h"
#include "support/Links.h"
#include "tilecache/TileCacheDescription.h"
#include "tiled/TilingSchemes.h"

#include <cmath>

namespace
{

using FileSystemPath::Append;

// Makes its one request while it is constructed, and keeps what the reader answered for the
// checks.
struct Fetched
{
    explicit Fetched(IUnknown* reader, long column = 0)
        : result(Require<ITileReader>(reader)->GetTileEx(0, 1, 0, column, &bytes, &expiry, &status))
    {
    }

    ByteArray bytes;
    DATE expiry = noExpiry;
    // A number that no test expects, so a reader that leaves the status unset is noticed.
    long status = 99;
    // Has to stay the last member: its initializer fills the three above through their addresses,
    // and members are initialized in the order of their declaration. Placed earlier, the defaults
    // would overwrite the answer.
    HRESULT result;
};

// Describes a cache whose extent, grid and image format come from the scheme file. Two calls with
// one folder and two scheme files therefore give caches that are named alike but have different
// grids.
TileCacheDescription MercatorCache(const String& folder, const wchar_t* schemeFile = mercatorSchemeFile)
{
    ComPtr<ITilingScheme> scheme;
    TileCacheDescription cache{folder};
    ThrowIfFailed(LoadTilingScheme(schemeFile, &scheme));
    ThrowIfFailed(GetTilingSchemeExtent({}, scheme, &cache.extent));
    cache.cacheInfo = Get(scheme, &ITilingScheme::get_TileCacheInfo);
    cache.imageInfo = Get(scheme, &ITilingScheme::get_TileImageInfo);
    return cache;
}

// The default folder is worked out anew at each call, so readers made without a folder do not find
// each other's tiles.
ComPtr<IInternetTileReader> ReaderOver(IUnknown* provider, const String& folder = Append(CacheRoot(), NewUniqueText()))
{
    const auto reader = Create<IInternetTileReader>(CLSID_InternetTileReader);
    ThrowIfFailed(reader->Init(BString(L"key"), CreateTileCache(MercatorCache(folder)),
                               Require<IInternetURLParser>(provider), 0, VARIANT_TRUE));
    return reader;
}

// Stores a green tile without asking a server. An expiry of 1 is a day after the start of the DATE
// count, thus long past, and makes the tile stale from the beginning.
void PutTile(IUnknown* reader, long column, DATE expiry)
{
    ByteArray bytes(AsBytes(TileAnswer().body));
    ThrowIfFailed(Require<ITileReader2>(reader)->PutTile(1, 0, column, bytes.Address(), expiry, 0));
}

TEST(InternetTileReader, JudgesEachAnswerByItsStatusAndHeaders)
{
    const struct
    {
        int httpStatus;
        const char* headers;
        // In these cases 0 is a tile to hand over and keep, 1 a tile that the server says it
        // lacks, and 2 an answer that is no tile or a failure of the server.
        long status;
        // The lifetime in days, the unit of a DATE: max-age counts seconds, so 86400 gives 1 and
        // 129600 gives 1.5. NAN means that the answer told no lifetime; a max-age inside another
        // header does not count.
        double days;
    } cases[] = {
        {200, "Cache-Control: public, max-age=86400\r\n", 0, 1},
        {200, "cache-control: s-maxage=9, MAX-AGE=129600\r\n", 0, 1.5},
        {200, "Cache-Control: public\r\nX-Other: max-age=5\r\n", 0, NAN},
        {200, "Content-type: TEXT/HTML; charset=utf-8\r\n", 2, NAN},
        {200, "Content-Type: application/vnd.ogc.se_xml; charset=utf-8\r\n", 2, NAN},
        {200, "X-VE-Tile-Info: no-tile\r\n", 1, NAN},
        {404, "", 1, NAN},
        {500, "", 2, NAN},
    };
    for (const auto& expected : cases)
    {
        SCOPED_TRACE(expected.headers);
        HttpServer server([&](const ServedRequest&) {
            // The body is not an image in any case, yet the cases with status 0 are kept: the
            // reader judges by status and headers and leaves the pixels to whoever draws them.
            return ServedAnswer{"body", expected.headers, expected.httpStatus};
        });
        const size_t before = CachedTiles().size();
        const Fetched tile(ReaderOver(Make<ScriptedProvider>(server.Url())->NonDelegatingUnknown()));
        EXPECT_HR(expected.status == 0 ? S_OK : S_FALSE, tile.result);
        EXPECT_EQ(tile.status, expected.status);
        // The comparison yields 1 or 0, so an accepted answer must add one file to the cache and a
        // refused one none.
        EXPECT_EQ(CachedTiles().size() - before, expected.status == 0);
        // NaN is unequal even to itself and needs a branch of its own. The tolerance of 0.001 day,
        // about 86 seconds, covers the time between the fetch and this line.
        EXPECT_TRUE(std::isnan(expected.days) ? std::isnan(tile.expiry)
                                              : std::abs(tile.expiry - CurrentUtcDate() - expected.days) < 1e-3);
    }
}

TEST(InternetTileReader, AStaleTileFetchedAgainWithoutALifetimeStaysFresh)
{
    HttpServer server(GreenTiles());
    const auto reader = ReaderOver(Make<ScriptedProvider>(server.Url())->NonDelegatingUnknown());
    PutTile(reader, 0, 1);
    // The planted tile is stale, so the first pass asks the server once. The answer has no
    // lifetime and replaces the old expiry with none, so the second pass is served from the cache.
    for (const size_t requests : {1, 0})
    {
        const Fetched tile(reader);
        EXPECT_TRUE(tile.bytes);
        EXPECT_TRUE(std::isnan(tile.expiry));
        EXPECT_EQ(server.TakeRequests().size(), requests);
    }
}

TEST(InternetTileReader, ObeysTheProviderAndTheUsersSettings)
{
    HttpServer server([](const ServedRequest&) { return ServedAnswer{"page", "Content-Type: text/html\r\n"}; });
    // With this setting at 0 the reader takes a text/html answer as a tile, which the test of
    // statuses above expects it to refuse.
    RegistryKey::Create(HKEY_CURRENT_USER, L"SOFTWARE\\TOLM\\MapServer\\Settings").WriteNumber(L"VerifyHttpHeader", 0);
    const auto provider = Make<ScriptedProvider>(server.Url());
    provider->referrer = L"http://app.example/";
    const auto reader = ReaderOver(provider->NonDelegatingUnknown());

    EXPECT_EQ(AsChars(Fetched(reader).bytes.View()), "page");
    EXPECT_EQ(server.TakeRequests().at(0).Header("Referer"), "http://app.example/");
    // The test does not write this value itself; it expects to find 30 there once a reader has
    // fetched.
    EXPECT_EQ(RegistryKey::Open(HKEY_CURRENT_USER, L"Software\\TOLM\\InternetTiledLayer").ReadNumber(L"HttpTimeout"),
              30u);

    provider->base.clear();
    // Asks for column 1 because column 0 is in the cache by now and would be answered from there,
    // without a look at the empty URL.
    EXPECT_HR(E_FAIL, Fetched(reader, 1).result);
    EXPECT_TRUE(server.TakeRequests().empty());

    // A reader that may not use its cache does not offer to write into it.
    const auto uncached = Create<IInternetTileReader>(CLSID_InternetTileReader);
    ASSERT_OK(uncached->Init(BString(L"key"), CreateTileCache(MercatorCache(Append(CacheRoot(), NewUniqueText()))),
                             Require<IInternetURLParser>(provider->NonDelegatingUnknown()), 0, VARIANT_FALSE));
    EXPECT_TRUE(As<ITileReader2>(reader) && As<ITileAttributeInfo>(reader));
    EXPECT_FALSE(As<ITileReader2>(uncached) || As<ITileAttributeInfo>(uncached));
}

TEST(InternetTileReader, MovesAMissingFolderUnderTheCacheRoot)
{
    // In both cases what is kept begins at the folder whose name starts with the reader's key, in
    // whatever letter case, and "gone" before it is dropped. Each ".." after it becomes "__", so
    // the rest cannot climb, and a slash separates names just as a backslash does.
    const std::pair<String, String> cases[] = {{L"Q:\\gone\\KEY_de\\OSM", L"KEY_de\\OSM"},
                                               {L"Q:\\key\\..\\../out", L"key\\__\\__\\out"}};
    for (const auto& [stored, moved] : cases)
    {
        const auto stream = CreateMemoryStream();
        StreamWriter out(stream);
        out << short{1} << L"key" << L"PNG" << true << 30L << 0L << 0L;
        out.Check(SaveTileCacheDescription(CreateTileCache(MercatorCache(stored)), stream, FALSE))
            << Create<IUnknown>(CLSID_OpenStreetMapProvider);
        Rewind(stream);

        const auto reader = Create<IPersistStream>(CLSID_InternetTileReader);
        ASSERT_OK(reader->Load(stream));
        PutTile(reader, 0, noExpiry);
        EXPECT_EQ(FilesUnder(Append(CacheRoot(), moved)).size(), 3u);
        // The saved reader names the moved folder, so the copy must find the tile that was put
        // there before the save.
        EXPECT_TRUE(Fetched(SaveAndLoad<IUnknown>(reader)).bytes);
    }
}

// The reader is optional. A name that carries one can be opened where no cache exists yet, since
// the reader brings the description from which the cache is made.
ComPtr<IName> NameOf(const String& workspace, TextView dataset, ITileReader* reader = nullptr)
{
    const auto name = Create<IDatasetName>(CLSID_CacheRasterDatasetName);
    name->putref_WorkspaceName(MakeFolderWorkspaceName(workspace));
    name->put_Name(BString(dataset));
    if (reader)
        Require<ICacheRasterDatasetName>(name)->putref_TileReader(reader);
    return Require<IName>(name);
}

// A reader as a document holds it, with the cache that the document names.
ComPtr<IUnknown> LoadReader(const CLSID& clsid, const TileCacheDescription& cache)
{
    // A typed null stands for an object that the document leaves out.
    constexpr IUnknown* none = nullptr;
    const auto stream = CreateMemoryStream();
    StreamWriter out(stream);
    // The map reader writes folder, extent and grid one by one among its own values; the others
    // hand the cache to SaveTileCacheDescription. The order and the C++ type of each value must
    // match what Load reads, which is why numbers are spelled as short{1} or 30L.
    if (clsid == CLSID_MapTileReader)
    {
        out << short{2} << L"Layers" << L"PNG32" << VARIANT_TRUE << VARIANT_FALSE << cache.folder << none
            << VARIANT_FALSE << cache.extent << cache.cacheInfo << cache.imageInfo;
    }
    else
    {
        if (clsid == CLSID_InternetTileReader)
            out << short{1} << L"key" << L"PNG" << true << 30L << 0L << 0L;
        else
            out << short{1} << true << none;
        out.Check(SaveTileCacheDescription(CreateTileCache(cache), stream, FALSE));
        // Just the internet reader gets a provider here. The two map-server readers have an empty
        // place for an object instead, and the REST one a further flag after it.
        out << (clsid == CLSID_InternetTileReader ? Create<IUnknown>(CLSID_OpenStreetMapProvider) : nullptr);
        if (clsid == CLSID_MapServerRESTTileReader)
            out << VARIANT_FALSE;
    }
    // Failures of the writes above surface here, before a reader is given a stream that is
    // incomplete.
    ThrowIfFailed(out.Result());
    // Writing left the position at the end, where Load would find nothing.
    Rewind(stream);
    const auto reader = Create<IPersistStream>(clsid);
    ThrowIfFailed(reader->Load(stream));
    return reader;
}

// The order gives the number in a failure's trace: reader 3 is the map tile reader.
constexpr const CLSID* documentReaders[] = {&CLSID_MapServerTileReader, &CLSID_MapServerRESTTileReader,
                                            &CLSID_InternetTileReader, &CLSID_MapTileReader};

// A document can name any folder, a user's or a drive's. Its tiles, whose bytes the server chose, go only below the
// cache root.
TEST(TileReaders, KeepTheCacheThatADocumentNamesUnderTheCacheRoot)
{
    const OutsideFile outside;
    const String shared = Append(SandboxFolder(), L"Shared");
    ASSERT_OK(File::CreateDirectories(shared));
    // The shared folder exists and can be written, so a reader cannot turn from it merely because
    // it is missing. Its one file makes additions visible: a count other than 1 means that
    // something was written or deleted there.
    ASSERT_OK(File::Write(Append(shared, L"old.txt"), AsBytes("x")));
    // Names an existing folder directly, by climbing out of the root and by a relative path, then
    // a missing drive, then folders inside the root. Windows drops trailing dots and spaces from a
    // name, so parts such as "..." or ". . ." do not count as folders: of "Mine\. . .\....\Other"
    // only "Other" is kept.
    const std::pair<String, String> cases[] = {{shared, L"Shared"},
                                               {Append(CacheRoot(), L"..\\Shared"), L"Shared"},
                                               {L"Shared", L"Shared"},
                                               {L"Q:\\gone\\Shared", L"Shared"},
                                               {Append(CacheRoot(), L"Mine"), L"Mine"},
                                               {Append(CacheRoot(), L"gone\\..\\Mine"), L"Mine"},
                                               {Append(CacheRoot(), L"...\\Shared"), L"Shared"},
                                               {Append(CacheRoot(), L"Mine\\. . .\\....\\Other"), L"Other"}};
    for (size_t index = 0; index < std::size(documentReaders); ++index)
        for (const auto& [named, kept] : cases)
        {
            SCOPED_TRACE(ToUtf8(Format(L"reader %d, %s", static_cast<int>(index), named)));
            const auto reader = LoadReader(*documentReaders[index], MercatorCache(named));
            PutTile(reader, 0, noExpiry);
            EXPECT_TRUE(Fetched(reader).bytes);
            const auto files = FilesUnder(Append(CacheRoot(), kept));
            EXPECT_EQ(std::ranges::count_if(files, [](TextView file) { return file.ends_with(L".tile"); }), 1);
            EXPECT_EQ(std::ranges::count_if(files, [](TextView file) { return file.ends_with(L"conf.xml"); }), 1);
            EXPECT_TRUE(outside.IsUnchanged() && FilesUnder(shared).size() == 1);
            // Nothing comes beside the cache root but the folder that the test made there.
            EXPECT_TRUE(kept == L"Shared" || !FileSystemPath::Exists(Append(SandboxFolder(), kept)));
            // Several cases end in the same folder, and a tile left by one could pass for the tile
            // of the next.
            File::DeleteDirectory(Append(CacheRoot(), kept));
        }

    const auto reader = LoadReader(CLSID_MapServerTileReader, MercatorCache(Append(CacheRoot(), L"Any")));
    // Opening a name that carries a reader creates a cache too. This one lies in an outside
    // folder, so the cache must appear under the root, below the last part of that folder's path.
    const auto name = NameOf(outside.Folder(), L"Made", Require<ITileReader>(reader));
    ComPtr<IUnknown> dataset;
    EXPECT_OK(name->Open(&dataset));
    EXPECT_TRUE(FileSystemPath::Exists(
        Append(CacheRoot(), Concat(FileSystemPath::FileName(outside.Folder()), L"\\Made\\conf.xml"))));
    EXPECT_TRUE(outside.IsUnchanged() && FilesUnder(shared).size() == 1);
}

// Two documents whose caches were named alike on other machines must not draw each other's tiles.
TEST(TileReaders, KeepCachesOfOtherGridsApartThoughTheyAreNamedAlike)
{
    const auto mercator = MercatorCache(L"Q:\\one\\Shared");
    const auto geographic = MercatorCache(L"Q:\\two\\Shared", hostedSchemeFile);
    // Loads a new reader at each call and asks where its cache went, as reopening the document
    // would.
    const auto folderOf = [](const TileCacheDescription& cache) {
        return Get(Get(Require<IMapServerTileReader>(LoadReader(CLSID_MapServerTileReader, cache)),
                       &IMapServerTileReader::get_TileCache),
                   &ITileCacheSetup::get_FolderPath);
    };
    const String first = folderOf(mercator);
    const String second = folderOf(geographic);
    EXPECT_NE(first, second);
    // Both folders exist by now. A reload has to find its own again, or each opening of a document
    // would begin with an empty cache.
    EXPECT_EQ(folderOf(mercator), first);
    EXPECT_EQ(folderOf(geographic), second);
    EXPECT_FALSE(HoldsAnotherGrid(first, mercator.cacheInfo));
    EXPECT_FALSE(HoldsAnotherGrid(second, geographic.cacheInfo));
    EXPECT_TRUE(FileSystemPath::IsInside(second, CacheRoot()));
}

// Two hosts may move caches of other grids to the same new folder at the same moment; two threads race as they do.
TEST(TileReaders, KeepCachesOfOtherGridsApartWhenTheyAreMovedAtOnce)
{
    // One round may miss the critical moment, so there are ten, each with a new name because only
    // a folder that does not exist yet is contended for.
    for (int round = 0; round < 10; ++round)
    {
        const String named = Concat(L"Q:\\gone\\", NewUniqueText());
        // Each thread writes the element of its own index, and RaceTwo has joined the second
        // thread before the checks read them.
        String folders[2];
        bool ownGrid[2]{};
        RaceTwo([&](int index) -> std::function<void()> {
            // The description is loaded in the capture, thus before the start signal, and only the
            // move itself is raced. The lambda is mutable because PlaceUnderCacheRoot rewrites the
            // folder of its copy.
            return [&, index, cache = MercatorCache(named, index ? hostedSchemeFile : mercatorSchemeFile)]() mutable {
                PlaceUnderCacheRoot(cache);
                folders[index] = cache.folder;
                ownGrid[index] = !HoldsAnotherGrid(cache.folder, cache.cacheInfo);
            };
        });
        SCOPED_TRACE(round);
        EXPECT_NE(folders[0], folders[1]);
        EXPECT_TRUE(ownGrid[0] && ownGrid[1]);
    }
}

TEST(MapTileReader, WithoutACacheFailsItsQueries)
{
    const auto reader = Create<ITileReader>(CLSID_MapTileReader);
    long resets = 0;
    EXPECT_HR(E_FAIL, reader->QueryCache1(0, &resets));
    EXPECT_HR(E_FAIL, reader->QueryCache3(0, 0, 0));
    // Without a cache there is nowhere to put a tile, so the reader does not offer the interface
    // for it.
    EXPECT_FALSE(As<ITileReader2>(reader));
    EXPECT_HR(E_FAIL, Require<IPersistStream>(reader)->Save(CreateObjectStream(CreateMemoryStream(), 2), FALSE));
}

TEST(MapTileReader, FromADocumentRemakesItsCacheAndFetchesFromItsService)
{
    // Loads a reader whose folder is on a missing drive, with or without a service. Both readers
    // below name the same folder and grid and so share one cache.
    const auto load = [](IUnknown* serverName) {
        const auto cache = MercatorCache(L"Q:\\gone\\County");
        const auto stream = CreateMemoryStream();
        StreamWriter(stream) << short{2} << L"" << L"png32" << VARIANT_TRUE << VARIANT_FALSE << cache.folder
                             << serverName << VARIANT_TRUE << cache.extent << cache.cacheInfo << cache.imageInfo;
        Rewind(stream);
        const auto reader = Create<IPersistStream>(CLSID_MapTileReader);
        ThrowIfFailed(reader->Load(stream));
        return reader;
    };
    const auto alone = load(nullptr);
    EXPECT_TRUE(FileSystemPath::Exists(Append(CacheRoot(), L"County\\conf.xml")));
    // No tile and no service to ask is not an error: the call succeeds and leaves the bytes empty.
    const Fetched missing(alone);
    EXPECT_OK(missing.result);
    EXPECT_FALSE(missing.bytes);
    PutTile(alone, 0, 1);
    // The tile is stale, but with no service to renew it the reader hands it over with its old
    // expiry.
    EXPECT_EQ(Fetched(alone).expiry, 1);

    const auto connected = load(MakeServerObjectName(Concat(SiteUrl(), L"/rest/services/CachedCounty/MapServer")));
    // The stale green tile is fetched again from the service. Saving and loading first shows that
    // the reader keeps its service in the document.
    const Fetched renewed(SaveAndLoad<IUnknown>(connected));
    ASSERT_OK(renewed.result);
    EXPECT_NE(AsChars(renewed.bytes.View()), TileAnswer().body);
    // The reader without a service now sees the renewed tile, so the other one must have stored it
    // in the shared cache.
    EXPECT_TRUE(std::isnan(Fetched(alone).expiry));
}

// Opens the name, draws its raster on the whole world and counts the planted tiles by their
// colour: each one drawn at level 1 adds 65536 pixels.
long GreenPixelsOf(IName* name)
{
    const auto raster = Get(Require<ITiledRasterSource>(Get(name, &IName::Open)), &ITiledRasterSource::CreateRaster);
    const auto display = CreateBitmapDisplay(WholeWorld());
    ThrowIfFailed(
        Create<ITiledRasterRenderer>(CLSID_TiledRasterRenderer)->Draw(raster, geographyPhase, display, nullptr));
    return PictureOf(display).Count(green);
}

TEST(CacheRasterDatasetName, OpensAFolderAndDrawsWithNoServer)
{
    const String workspace = Append(CacheRoot(), L"Caches");
    const TileCacheDescription cache = MercatorCache(Append(workspace, L"World"));
    ASSERT_OK(WriteDescriptionFiles(cache));
    const auto reader = Create<ITileReaderImpl>(CLSID_MapTileReader);
    ASSERT_OK(reader->OpenCache(BString(workspace), BString(L"World")));
    PutTile(reader, 0, noExpiry);
    // This tile is stale and still counts in the 2 * tileArea below, because no server is there to
    // replace it.
    PutTile(reader, 1, 1);

    const auto name = NameOf(workspace, L"World");
    EXPECT_EQ(GreenPixelsOf(SaveAndLoad<IName>(name)), 2 * tileArea);
    EXPECT_FALSE(Get(Require<IMetadataEdit>(name), &IMetadataEdit::get_CanEditMetadata));

    ComPtr<IName> fromXml;
    const String xmlPath = Append(SandboxFolder(), L"name.xml");
    ASSERT_OK(WriteObjectFile(xmlPath, Get(Require<IDataset>(Get(name, &IName::Open)), &IDataset::get_FullName)));
    ASSERT_OK(ReadObjectFile(xmlPath, &fromXml));
    EXPECT_EQ(GreenPixelsOf(fromXml), 2 * tileArea);

    ComPtr<IUnknown> dataset;
    ASSERT_OK(File::Delete(Append(cache.folder, L"conf.cdi")));
    // With conf.cdi gone the dataset can't be opened, until the name itself supplies an extent.
    EXPECT_HR(E_FAIL, name->Open(&dataset));
    // This extent lies west of the zero meridian and north of the equator, inside the tile of
    // column 0 and row 0. The tile of column 1 falls outside it, so one tile is drawn where there
    // were two.
    Require<ICacheRasterDatasetName>(name)->putref_Extent(MakeEnvelope({-9e6, 1e6, -8e6, 2e6}));
    EXPECT_EQ(GreenPixelsOf(SaveAndLoad<IName>(name)), tileArea);

    // Neither a workspace nor a dataset name from a document can lead out of the cache root.
    const auto lost = NameOf(L"Q:\\gone\\Caches", L"..\\..\\World");
    Require<ICacheRasterDatasetName>(lost)->putref_TileReader(Require<ITileReader>(reader));
    Require<ICacheRasterDatasetName>(lost)->putref_Extent(cache.extent);
    EXPECT_OK(lost->Open(&dataset));
    EXPECT_TRUE(FileSystemPath::Exists(Append(CacheRoot(), L"Caches\\.._.._World\\conf.xml")));
}

TEST(TileCacheOption, IsSwitchedOnWhereTheCacheHasItAndIgnoredElsewhere)
{
    const auto cache = Create<ITileCacheSetup>(CLSID_TileCache);
    const auto options = Get(Require<ITileCacheOptions>(cache), &ITileCacheOptions::get_StorageOptions);
    EXPECT_EQ(Get(options, &ITileStorageOptions::get_Shared), VARIANT_FALSE);
    EnableTileCacheOption(cache);
    // The options were fetched before the switch, so they must be the cache's live object and not
    // a copy.
    EXPECT_EQ(Get(options, &ITileStorageOptions::get_Shared), VARIANT_TRUE);

    // Neither null nor an object without storage options may raise an error; returning from both
    // calls is the whole check.
    EnableTileCacheOption(nullptr);
    EnableTileCacheOption(Create<IUnknown>(CLSID_PropertySet));
}

} // namespace

// The first versions end before the tile cache's own description, and before the map-service proxy.
TEST(TileReaders, ReadTheirFirstVersionToItsEnd)
{
    constexpr IUnknown* none = nullptr;
    const std::pair<CLSID, std::function<void(StreamWriter&)>> cases[] = {
        {CLSID_MapTileReader,
         [&](StreamWriter& out) {
             // Ends at the flag after the service. The second version, as LoadReader writes it,
             // goes on with extent, grid and image format.
             out << short{1} << L"Layers" << L"PNG" << VARIANT_TRUE << VARIANT_FALSE << L"" << none << VARIANT_FALSE;
         }},
        {CLSID_MapServerTileReader,
         [&](StreamWriter& out) { out << short{1} << false << none << L"" << none << none << none << none; }},
    };
    for (const auto& [clsid, write] : cases)
        EXPECT_TRUE(LoadsOlderStream(Create<IUnknown>(clsid), write));
}
