#include "TileFixtures.h"

#include "platform/RasterName.h"
#include "platform/ServerNames.h"
#include "platform/Settings.h"
#include "tilecache/TileCacheDescription.h"
#include "tiled/TilingSchemes.h"

#include <cmath>

namespace
{

using FileSystemPath::Append;

struct Fetched
{
    explicit Fetched(IUnknown* reader, long column = 0)
        : result(Require<ITileReader>(reader)->GetTileEx(0, 1, 0, column, &bytes, &expiry, &status))
    {
    }

    ByteArray bytes;
    DATE expiry = noExpiry;
    long status = 99;
    HRESULT result;
};

TileCacheDescription MercatorCache(const String& folder)
{
    ComPtr<ITilingScheme> scheme;
    TileCacheDescription cache{folder};
    ThrowIfFailed(LoadTilingScheme(mercatorSchemeFile, &scheme));
    ThrowIfFailed(GetTilingSchemeExtent({}, scheme, &cache.extent));
    cache.cacheInfo = Get(scheme, &ITilingScheme::get_TileCacheInfo);
    cache.imageInfo = Get(scheme, &ITilingScheme::get_TileImageInfo);
    return cache;
}

ComPtr<IInternetTileReader> ReaderOver(IUnknown* provider, const String& folder = Append(CacheRoot(), NewUniqueText()))
{
    const auto reader = Create<IInternetTileReader>(CLSID_InternetTileReader);
    ThrowIfFailed(reader->Init(BString(L"key"), CreateTileCache(MercatorCache(folder)),
                               Require<IInternetURLParser>(provider), 0, VARIANT_TRUE));
    return reader;
}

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
        long status;
        double days;
    } cases[] = {
        {200, "Cache-Control: public, max-age=86400\r\n", 0, 1},
        {200, "cache-control: s-maxage=9, MAX-AGE=129600\r\n", 0, 1.5},
        {200, "Cache-Control: public\r\nX-Other: max-age=5\r\n", 0, NAN},
        {200, "Content-type: TEXT/HTML; charset=utf-8\r\n", 1, NAN},
        {200, "Content-Type: application/vnd.ogc.se_xml; charset=utf-8\r\n", 1, NAN},
        {200, "X-VE-Tile-Info: no-tile\r\n", 1, NAN},
        {404, "", 1, NAN},
        {500, "", 2, NAN},
    };
    for (const auto& expected : cases)
    {
        SCOPED_TRACE(expected.headers);
        HttpServer server([&](const ServedRequest&) {
            return ServedAnswer{"body", expected.headers, expected.httpStatus};
        });
        const size_t before = CachedTiles().size();
        const Fetched tile(ReaderOver(Make<ScriptedProvider>(server.Url())->NonDelegatingUnknown()));
        EXPECT_HR(expected.status == 0 ? S_OK : S_FALSE, tile.result);
        EXPECT_EQ(tile.status, expected.status);
        EXPECT_EQ(CachedTiles().size() - before, expected.status == 0);
        EXPECT_TRUE(std::isnan(expected.days) ? std::isnan(tile.expiry)
                                              : std::abs(tile.expiry - CurrentUtcDate() - expected.days) < 1e-3);
    }
}

TEST(InternetTileReader, ObeysTheProviderAndTheUsersSettings)
{
    HttpServer server([](const ServedRequest&) { return ServedAnswer{"page", "Content-Type: text/html\r\n"}; });
    RegistryKey::Create(HKEY_CURRENT_USER, L"SOFTWARE\\TOLM\\MapServer\\Settings").WriteNumber(L"VerifyHttpHeader", 0);
    const auto provider = Make<ScriptedProvider>(server.Url());
    provider->referrer = L"http://app.example/";
    const auto reader = ReaderOver(provider->NonDelegatingUnknown());

    EXPECT_EQ(AsChars(Fetched(reader).bytes.View()), "page");
    EXPECT_EQ(server.TakeRequests().at(0).Header("Referer"), "http://app.example/");
    EXPECT_EQ(RegistryKey::Open(HKEY_CURRENT_USER, L"Software\\TOLM\\InternetTiledLayer").ReadNumber(L"HttpTimeout"),
              30u);

    provider->base.clear();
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
        EXPECT_TRUE(Fetched(SaveAndLoad<IUnknown>(reader)).bytes);
    }
}

TEST(MapTileReader, WithoutACacheFailsItsQueries)
{
    const auto reader = Create<ITileReader>(CLSID_MapTileReader);
    long resets = 0;
    EXPECT_HR(E_FAIL, reader->QueryCache1(0, &resets));
    EXPECT_HR(E_FAIL, reader->QueryCache3(0, 0, 0));
    EXPECT_FALSE(As<ITileReader2>(reader));
    EXPECT_HR(E_FAIL, Require<IPersistStream>(reader)->Save(CreateObjectStream(CreateMemoryStream(), 2), FALSE));
}

TEST(MapTileReader, FromADocumentRemakesItsCacheAndFetchesFromItsService)
{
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
    const Fetched missing(alone);
    EXPECT_OK(missing.result);
    EXPECT_FALSE(missing.bytes);
    PutTile(alone, 0, 1);
    EXPECT_EQ(Fetched(alone).expiry, 1);

    const auto connected = load(MakeServerObjectName(Concat(SiteUrl(), L"/rest/services/CachedCounty/MapServer")));
    const Fetched renewed(SaveAndLoad<IUnknown>(connected));
    ASSERT_OK(renewed.result);
    EXPECT_NE(AsChars(renewed.bytes.View()), TileAnswer().body);
    EXPECT_TRUE(std::isnan(Fetched(alone).expiry));
}

ComPtr<IName> NameOf(const String& workspace, TextView dataset)
{
    const auto name = Create<IDatasetName>(CLSID_CacheRasterDatasetName);
    name->putref_WorkspaceName(MakeFolderWorkspaceName(workspace));
    name->put_Name(BString(dataset));
    return Require<IName>(name);
}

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
    EXPECT_HR(E_FAIL, name->Open(&dataset));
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
    EXPECT_EQ(Get(options, &ITileStorageOptions::get_Shared), VARIANT_TRUE);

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
             out << short{1} << L"Layers" << L"PNG" << VARIANT_TRUE << VARIANT_FALSE << L"" << none << VARIANT_FALSE;
         }},
        {CLSID_MapServerTileReader,
         [&](StreamWriter& out) { out << short{1} << false << none << L"" << none << none << none << none; }},
    };
    for (const auto& [clsid, write] : cases)
        EXPECT_TRUE(LoadsOlderStream(Create<IUnknown>(clsid), write));
}
