#include "TileFixtures.h"

#include "platform/HostedSignIn.h"
#include "platform/Settings.h"
#include "tiled/providers/BingImagery.h"
#include "tiled/providers/GoogleMapsLayerProvider.h"
#include "tiled/providers/SignInGate.h"

#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <thread>

namespace
{

String UrlOf(IUnknown* provider, long id, long level, long row, long column)
{
    BString url;
    ThrowIfFailed(Require<IInternetURLParser>(provider)->GetTileURL(row, column, level, id, &url));
    return url;
}

// Ready to draw: the provider that needs a key has one.
ComPtr<IInternetLayerProviderImpl> NewProvider(REFCLSID clsid)
{
    const auto provider = Create<IInternetLayerProviderImpl>(clsid);
    provider->put_Key(BString(L"SecretKey"));
    provider->put_Culture(BString(L"de-CH"));
    return provider;
}

constexpr const CLSID& osm = CLSID_OpenStreetMapProvider;
constexpr const CLSID& hosted = CLSID_KestroOnlineProvider;
constexpr const CLSID& google = CLSID_GoogleMapsLayerProvider;
constexpr const CLSID& bing = CLSID_MSVirtualEarthLayerProvider;
constexpr const CLSID& yahoo = CLSID_YahooMapsLayerProvider;

TEST(PublicProviders, BuildTheirServicesUrls)
{
    const struct
    {
        CLSID provider;
        long id, level, row, column;
        String url;
    } cases[] = {
        {osm, 0, 3, 2, 5, L"http://a.tile.openstreetmap.org/3/5/2.png"},
        {osm, 1, 3, 2, 5, L""},
        {hosted, 1, 3, 10, 255,
         L"http://tiles.kestro.example/cache_im/Kestro_Imagery/Layers/_alllayers/L03/R0000000a/C000000ff.jpg"},
        {hosted, 0, 3, 10, 255, L""},
        {google, 0, 2, 1, 3, L"http://mt0.google.com/mt?n=404&v=w2.69&x=3&y=1&zoom=15"},
        {google, 3, 18, 1, 3, L"http://mt0.google.com/mt?n=404&v=w2t.69&x=3&y=1&zoom=0"},
        {google, 5, 0, 0, 0, L"http://mt0.google.com/mt?n=404&v=w2p.69&x=0&y=0&zoom=17"},
        {google, 1, 2, 1, 3, L"http://kh.google.com/kh?n=404&v=25&t=trs"},
        {bing, 0, 3, 3, 5,
         L"http://t0.tiles.virtualearth.net/tiles/r123.jpeg?g=845&mkt=de-CH&shading=hill&token=SecretKey"},
        {bing, 1, 1, 0, 1, L"http://t0.tiles.virtualearth.net/tiles/a1.jpeg?g=845&token=SecretKey"},
        {bing, 2, 0, 0, 0, L""},
        {yahoo, 0, 3, 1, 4, L"http://png.maps.yimg.com/png?v=3.1.0&t=m&x=4&y=2&z=15"},
        {yahoo, 1, 1, 1, 0, L"http://aerial.maps.yimg.com/tile?md=200605101500&v=1.5&t=a&x=0&y=-1&z=17"},
        {yahoo, 2, 1, 1, 0, L""},
    };
    for (const auto& [provider, id, level, row, column, url] : cases)
        EXPECT_EQ(UrlOf(NewProvider(provider), id, level, row, column), url);

    const auto provider = NewProvider(osm);
    String letters;
    for (int turn = 0; turn < 4; ++turn)
        letters += UrlOf(provider, 0, 0, 0, 0)[7];
    EXPECT_EQ(letters, L"abca");
    provider->put_CustomURL(BString(L"http://x/{row}/{level}/{col}/{row}/"));
    EXPECT_EQ(UrlOf(provider, 1, 3, 2, 5), L"http://x/2/3/5/2/");
    EXPECT_TRUE(UrlOf(provider, 0, 3, 2, 5).ends_with(L"}/3/5/2.png"));
}

TEST(PublicProviders, AdaptTheirSchemesAndDrawBeforeAndAfterASave)
{
    // Like the one service's images, these have a border that must not show.
    const std::string bordered =
        MakePng(258, 258, [](long x, long y) { return Opaque(x % 257 && y % 257 ? green : white); });
    HttpServer server([&](const ServedRequest& request) {
        return request.Header("Host").ends_with("yimg.com") ? ServedAnswer{bordered, ""} : TileAnswer();
    });
    const ScopedVariable proxy(L"PLEXA_PROXY", server.Url().substr(7));

    const struct
    {
        CLSID provider;
        long id, firstLevel, lastLevel;
        String format, folder;
    } cases[] = {
        {osm, 0, 0, 18, L"MIXED", L"OSM"},           {hosted, 1, 0, 15, L"JPEG", L"TOLM_Imagery"},
        {google, 3, 0, 17, L"PNG32", L"GoogleMaps"}, {google, 1, 0, 19, L"JPEG", L"GoogleMaps"},
        {bing, 2, 1, 19, L"*", L"MicrosoftVE"},      {yahoo, 0, 1, 17, L"PNG", L"YahooMaps"},
    };
    for (const auto& expected : cases)
    {
        SCOPED_TRACE(ToUtf8(expected.folder));
        const auto layer = TiledLayerOf(Require<IInternetLayerProvider>(NewProvider(expected.provider)), expected.id);
        const auto grid = Require<ITileCacheInfo>(Get(ImplOf(layer), &IInternetTiledLayerImpl::get_TileCacheInfo));
        const auto images = Require<ITileImageInfo>(Get(ImplOf(layer), &IInternetTiledLayerImpl::get_TileImageInfo));
        const auto levels = ElementsOf(Get(grid, &ITileCacheInfo::get_Levels));
        EXPECT_EQ(levels.front().level, expected.firstLevel);
        EXPECT_EQ(levels.back().level, expected.lastLevel);
        EXPECT_EQ(Get(images, &ITileImageInfo::get_Format), expected.format);
        EXPECT_EQ(FileSystemPath::FileName(CacheFolderOf(layer)), expected.folder);
        EXPECT_EQ(Drawn(layer, WholeWorld()).Count(green), 4 * tileArea);

        // Without the access check, nothing but the first tile prepares the loaded provider.
        ImplOf(layer)->put_AccessChecked(VARIANT_TRUE);
        EXPECT_EQ(Drawn(SaveAndLoad<ILayer>(layer), MercatorView(5, 400, 400, 256, 256)).Count(green), tileArea);
    }
}

TEST(PublicProviders, RefuseLayersThatTheyDoNotHave)
{
    for (const CLSID& clsid : {osm, google, bing, yahoo})
        for (const long id : {-1, 4})
        {
            ComPtr<ITilingScheme> scheme;
            EXPECT_HR(E_INVALIDARG, Create<IInternetLayerProvider>(clsid)->get_TilingScheme(id, &scheme));
        }
    BString text;
    EXPECT_HR(E_INVALIDARG, Require<IInternetURLParser>(NewProvider(bing))->GetTileURL(0, 0, 1, -1, &text));
    EXPECT_HR(E_INVALIDARG,
              Require<ILayerAttribution>(NewProvider(bing))->get_AttributionText(MakeEnvelope({}), 1, -1, &text));
}

TEST(OpenStreetMapProvider, KeepsItsCustomUrlOnlyInCurrentDocuments)
{
    const auto provider = NewProvider(osm);
    provider->put_CustomURL(BString(L"http://x"));
    EXPECT_EQ(Get(SaveAndLoad<IInternetLayerProvider>(provider, 5), &IInternetLayerProvider::get_ServerURL),
              L"http://x");
    EXPECT_EQ(Get(SaveAndLoad<IInternetLayerProvider>(provider, 4), &IInternetLayerProvider::get_ServerURL),
              L"openstreetmap.org");
    EXPECT_FALSE(SaveAndLoad<IUnknown>(provider, 3));
}

TEST(GoogleMapsProvider, TakesTheVersionsThatTheFileGives)
{
    const std::pair<const char*, GoogleMapsVersions> cases[] = {
        {"<V><RoadDataServerVersion><MinorVersion>7</MinorVersion><MajorVersion>0</MajorVersion></"
         "RoadDataServerVersion>"
         "<SatelliteServerVersion>40</SatelliteServerVersion></V>",
         {40, 2, 7}},
        {"<V><SatelliteServerVersion>41</SatelliteServerVersion></V>", {41, 2, 69}},
        {"<V><Satellite", {}},
    };
    const String path = FileSystemPath::Append(SandboxFolder(), L"versions.xml");
    for (const auto& [xml, versions] : cases)
    {
        ASSERT_OK(File::Write(path, AsBytes(xml)));
        EXPECT_EQ(GoogleMapsVersions::Read(path), versions) << xml;
    }
}

TEST(BingProvider, SavesItsKeyEncryptedAndStillReadsAPlainOne)
{
    const Bytes document = SaveToBytes(NewProvider(bing));
    EXPECT_FALSE(IsReadableIn(document, L"SecretKey"));
    EXPECT_FALSE(IsReadableIn(document, L"de-CH"));
    EXPECT_TRUE(UrlOf(LoadFromBytes(document), 1, 1, 0, 0).ends_with(L"token=SecretKey"));

    const auto stream = CreateMemoryStream();
    StreamWriter(stream) << short{3} << L"" << L"" << L"" << VARIANT_FALSE << L"" << static_cast<IUnknown*>(nullptr)
                         << L"fr-FR" << L"Plain";
    Rewind(stream);
    const auto provider = Create<IPersistStream>(bing);
    ASSERT_OK(provider->Load(stream));
    EXPECT_TRUE(UrlOf(provider, 2, 1, 0, 0).ends_with(L"/h0.jpeg?g=845&mkt=fr-FR&token=Plain"));
    // One provider can serve two layers.
    EXPECT_TRUE(Contains(UrlOf(provider, 1, 1, 0, 0), L"/a0.jpeg"));
}

TEST(BingProvider, SignsInAndRefreshesAnExpiredTokenOnce)
{
    int issued = 0;
    HttpServer server([&](const ServedRequest&) {
        const long long expiry = ++issued == 1 ? 1 : std::time(nullptr) + 3600;
        return ServedAnswer{
            ToUtf8(Format(LR"({"token": "T%d", "expires": %d, "ticket": "Ticket", "referrer": "http://app.example",
            "template": "http://{SubDomain}.example/{quadkey}?t={token}&dropped"})",
                          issued, expiry))};
    });
    const ScopedVariable service(L"PLEXA_SIGN_IN", server.Url());
    const auto provider = Create<IInternetLayerProvider>(bing);
    EXPECT_HR(E_ACCESSDENIED, Create<IInternetTiledLayer>(CLSID_InternetTiledLayer)->Connect(provider, 0));

    const ScopedVariable user(L"PLEXA_HOSTED_USER", L"ann");
    const auto layer = TiledLayerOf(provider, 0);
    EXPECT_EQ(UrlOf(provider, 0, 1, 1, 1), L"http://t0.example/3?t=T2");
    EXPECT_EQ(UrlOf(provider, 0, 1, 1, 1), L"http://t1.example/3?t=T2");
    EXPECT_EQ(Get(Require<IInternetURLParser>(provider), &IInternetURLParser::get_BaseURL), L"http://app.example");
    const auto requests = server.TakeRequests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].body, "username=ann&password=&imagerySet=Road");
    EXPECT_TRUE(requests[1].body.starts_with("ticket=Ticket&"));

    ASSERT_OK(Require<ISecureLayer>(layer)->ClearCredentials(VARIANT_FALSE));
    EXPECT_FALSE(RegistryKey::Open(HKEY_CURRENT_USER, hostedSignInKey).ReadText(hostedSignInValue));
}

// Ends the whole run unless it is dismissed in time: a lock that a thread cannot enter twice would hang it.
class Watchdog
{
public:
    explicit Watchdog(std::chrono::seconds patience)
        : thread_([this, patience] {
              std::unique_lock lock(mutex_);
              if (!dismissed_.wait_for(lock, patience, [this] { return done_; }))
              {
                  std::fputs("The test did not end in time\n", stderr);
                  std::_Exit(3);
              }
          })
    {
    }

    ~Watchdog()
    {
        {
            const std::scoped_lock lock(mutex_);
            done_ = true;
        }
        dismissed_.notify_one();
        thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable dismissed_;
    bool done_ = false;
    std::thread thread_;
};

TEST(BingProvider, SignsInAnewWithinARefreshThatIsRefused)
{
    int issued = 0;
    HttpServer server([&](const ServedRequest&) {
        if (++issued == 2)
            return ServedAnswer{R"({"expires": 0})"};
        const long long expiry = issued == 1 ? 1 : std::time(nullptr) + 3600;
        return ServedAnswer{ToUtf8(Format(
            LR"({"token": "T%d", "expires": %lld, "template": "http://{subdomain}.example/{quadkey}?t={token}"})",
            issued, expiry))};
    });
    const ScopedVariable service(L"PLEXA_SIGN_IN", server.Url());
    const ScopedVariable user(L"PLEXA_HOSTED_USER", L"ann");
    const auto provider = Create<IInternetLayerProvider>(bing);
    VARIANT_BOOL accessible = VARIANT_FALSE;
    ASSERT_OK(provider->get_IsAccessible(0, &accessible));
    EXPECT_TRUE(accessible);

    const Watchdog watchdog(std::chrono::seconds(60));
    EXPECT_EQ(UrlOf(provider, 0, 1, 1, 1), L"http://t0.example/3?t=T3");
    EXPECT_EQ(UrlOf(provider, 0, 1, 1, 1), L"http://t1.example/3?t=T3");
    EXPECT_EQ(server.TakeRequests().size(), 3u);
}

TEST(BingProvider, OneThreadAtATimeSignsInAndARedrawDuringItFailsAtOnce)
{
    SignInGate gate;
    auto pass = gate.Enter();
    ASSERT_TRUE(pass);
    EXPECT_FALSE(gate.Enter());
    std::atomic<bool> entered = false;
    std::thread other([&] { entered = gate.Enter().has_value(); });
    Sleep(100);
    EXPECT_FALSE(entered);
    pass.reset();
    other.join();
    EXPECT_TRUE(entered);
    EXPECT_TRUE(gate.Enter());
}

// The renderer asks for tiles on several threads while the token runs out and is refreshed.
TEST(BingProvider, BuildsWholeUrlsOnSeveralThreadsWhileItsTokenIsRenewed)
{
    std::atomic<int> issued = 0;
    HttpServer server([&](const ServedRequest&) {
        return ServedAnswer{ToUtf8(Format(
            LR"({"token": "T%d", "expires": %lld, "template": "http://{subdomain}.example/{quadkey}?t={token}"})",
            ++issued, static_cast<long long>(std::time(nullptr)) + 1))};
    });
    const ScopedVariable service(L"PLEXA_SIGN_IN", server.Url());
    const ScopedVariable user(L"PLEXA_HOSTED_USER", L"ann");
    const auto provider = Create<IInternetLayerProvider>(bing);
    const Watchdog watchdog(std::chrono::seconds(60));
    std::atomic<int> malformed = 0;
    std::vector<std::jthread> renderers;
    for (int thread = 0; thread < 6; ++thread)
        renderers.emplace_back([&] {
            for (const ULONGLONG start = GetTickCount64(); GetTickCount64() - start < 2500;)
            {
                BString url;
                const bool whole = SUCCEEDED(Require<IInternetURLParser>(provider)->GetTileURL(1, 1, 1, 0, &url)) &&
                                   url.View().starts_with(L"http://t") &&
                                   url.View().find(L".example/3?t=T") != TextView::npos &&
                                   ParseLong(url.View().substr(url.View().rfind(L"=T") + 2)).value_or(0) > 0;
                malformed += whole ? 0 : 1;
            }
        });
    renderers.clear();
    EXPECT_EQ(malformed, 0);
    EXPECT_GE(issued, 2);
    EXPECT_LE(issued, 6);
}

TEST(BingProvider, CreditsTheSuppliersOfTheView)
{
    EXPECT_EQ(ZoomOfScale(70.52), 23);
    EXPECT_EQ(ZoomOfScale(70.53), 22);
    EXPECT_EQ(ZoomOfScale(2e8), 1);

    HttpServer server([](const ServedRequest&) {
        return ServedAnswer{R"({"resourceSets": [{}, {"resources": [{"imageryProviders": [
            {"attribution": "World", "coverageAreas": [{"zoomMin": 1}, {"zoomMin": 1, "zoomMax": 21, "bbox": [-90, -180, 90, 180]}]},
            {"attribution": "Alps", "coverageAreas": [{"zoomMin": 10, "zoomMax": 12, "bbox": [45, 5, 48, 15]}]},
            {"attribution": "Horn", "coverageAreas": [{"zoomMin": 1, "zoomMax": 21, "bbox": [5, 45, 15, 48]}]}]}]}]})"};
    });
    const ScopedVariable proxy(L"PLEXA_PROXY", server.Url().substr(7));
    const auto layer = Require<ILayerAttribution>(TiledLayerOf(Require<IInternetLayerProvider>(NewProvider(bing)), 1));
    const auto alps = MakeEnvelope({8e5, 5.8e6, 9e5, 5.9e6}, SpatialReferenceFromCode(webMercatorCode));
    for (const auto& [scale, credits] : {std::pair{2e5, L"World Alps "}, {1e4, L"World "}})
    {
        BString text;
        ASSERT_OK(layer->get_AttributionText(alps, scale, 0, &text));
        EXPECT_EQ(text.Text(), credits);
    }
    const auto requests = server.TakeRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(Contains(FromUtf8(requests[0].target),
                         L"/REST/v1/Imagery/Metadata/Aerial?c=en&incl=ImageryProviders&key=SecretKey"))
        << requests[0].target;
}

} // namespace

// Older layouts end where later versions add their fields: the Bing culture came in 2, its key in 3, and the custom
// address of OpenStreetMap in 2.
TEST(PublicProviders, ReadOlderStreamsToTheirEnd)
{
    constexpr IUnknown* noScheme = nullptr;
    const auto writeShared = [&](StreamWriter& out, short version) {
        out << version << L"Old" << L"openstreetmap.org" << L"An old layer" << VARIANT_TRUE << L"(c) old" << noScheme;
    };
    const std::tuple<short, const wchar_t*, const wchar_t*> bingCases[] = {
        {1, nullptr, L"mkt=de-CH"}, {2, L"fr-FR", L"mkt=fr-FR"}, {2, L"", L"mkt=de-CH"}};
    for (const auto& [version, culture, market] : bingCases)
    {
        SCOPED_TRACE(version);
        const auto provider = Create<IInternetLayerProviderImpl>(bing);
        provider->put_Culture(BString(L"de-CH"));
        EXPECT_TRUE(LoadsOlderStream(provider, [&](StreamWriter& out) {
            writeShared(out, version);
            if (culture)
                out << culture;
        }));
        EXPECT_EQ(Get(As<IInternetLayerProvider>(provider), &IInternetLayerProvider::get_Description), L"An old layer");
        provider->put_Key(BString(L"K"));
        EXPECT_PRED2(Contains, UrlOf(provider, 2, 1, 0, 0), Concat(market, L"&token=K"));
    }

    const auto provider = NewProvider(osm);
    provider->put_CustomURL(BString(L"http://x"));
    EXPECT_TRUE(LoadsOlderStream(provider, [&](StreamWriter& out) { writeShared(out, 1); }));
    EXPECT_EQ(Get(As<IInternetLayerProvider>(provider), &IInternetLayerProvider::get_ServerURL), L"openstreetmap.org");
}
