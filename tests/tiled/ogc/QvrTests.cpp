/*
 * Runs a QVR map layer and its tile provider against a local HTTP server that plays both the map
 * service and the host of its images. Asking for a tile posts the tile's envelope, the reply names
 * an image, and drawing then fetches that image with a GET. The tests check both ends: the
 * requests that the server recorded, and the colours, cache names and result codes that the client
 * gives back.
 */
#include "OgcTesting.h"
#include "platform/Qvr.h"

namespace
{
constexpr COLORREF green = RGB(0, 128, 0);

std::string Reply(TextView url)
{
    return ToUtf8(Format(LR"(<QVR><RESPONSE><IMAGE><OUTPUT url="%s"/></IMAGE></RESPONSE></QVR>)", url));
}

struct Qvr : testing::Test
{
    ComPtr<IQVRMapLayer> Map(size_t sublayers = 4)
    {
        return CreateQVRMapLayer({server.Url(L" "), L"A&B",
                                  MakeEnvelope({-200, -90, 180, 90}, SpatialReferenceFromCode(wgs84Code)),
                                  std::vector<String>(sublayers, L"roads"), L"ann", L"opensesame"});
    }

    std::optional<std::string> reply;
    // Without credentials a request gets only a Basic challenge. The reply is looked up when a
    // request arrives, so a test can change it between calls. This member stays below the reply,
    // which must outlive the server that reads it.
    HttpServer server{[this](const ServedRequest& request) {
        if (request.Header("Authorization").empty())
            return ServedAnswer{.headers = "WWW-Authenticate: Basic realm=\"maps\"\r\n", .status = 401};
        if (request.method == "GET")
            return PngAnswer(512, green);
        return XmlAnswer(reply.value_or(Reply(server.Url(L"/image.png"))));
    }};
};
} // namespace

TEST_F(Qvr, ALoadedLayerPostsEachTilesEnvelopeAndDrawsTheImageNamed)
{
    const Bytes document = SaveToBytes(TiledLayerOf(SetUpProvider(CLSID_QVRLayerProvider, Map())));
    EXPECT_FALSE(IsReadableIn(document, L"opensesame"));
    const auto layer = LoadFromBytes(document);
    // The server sends no image without credentials, so green shows that the password came through
    // the save, although it can't be read in the document.
    EXPECT_EQ(DrawnColor(layer), green);

    // Drawing has left requests of its own, so only the last one belongs to this tile. Tiles of
    // level 2 are 90 degrees wide and count from -180, 90: column 2 starts at -180 + 2 * 90 = 0,
    // and row 1 reaches from 0 down to -90.
    TileUrl(Get(As<IInternetTiledLayer>(layer), &IInternetTiledLayer::get_Provider), 1, 2, 2);
    const ServedRequest post = server.TakeRequests().back();
    EXPECT_TRUE(post.target.starts_with(
        "/servlet/com.tolm.tolmmap.Tolmmap?ServiceName=A%26B&CustomStream=False&ClientLocale="));
    EXPECT_TRUE(post.body.starts_with(R"(<?xml version="1.0" encoding="UTF-8"?><QVR>)"));
    EXPECT_NE(post.body.find(R"(minx="0" miny="-90" maxx="90" maxy="0")"), std::string::npos) << post.body;
}

TEST_F(Qvr, TheCacheNameTellsHiddenLayersAndAnOpaqueMap)
{
    const auto map = Map();
    EXPECT_EQ(CacheNameOf(SetUpProvider(CLSID_QVRLayerProvider, map)), L"A&B");
    ASSERT_OK(ChildrenOf(map).at(2)->put_Visible(VARIANT_FALSE));
    EXPECT_EQ(CacheNameOf(SetUpProvider(CLSID_QVRLayerProvider, map)), L"A&B_T");

    const auto opaque = Map(6);
    ASSERT_OK(ChildrenOf(opaque).back()->put_Visible(VARIANT_FALSE));
    ASSERT_OK(Get(opaque, &IQVRMapLayer::get_MapDescription)->putref_BackgroundColor(MakeColor(green)));
    const auto provider = SetUpProvider(CLSID_QVRLayerProvider, opaque);
    EXPECT_EQ(CacheNameOf(provider), L"A&B_+0_JPEG");
    EXPECT_EQ(FormatOf(provider), L"JPEG");
}

TEST_F(Qvr, ReadsRepliesInEitherEncodingAndLoadsNoEntity)
{
    const auto provider = SetUpProvider(CLSID_QVRLayerProvider, Map());
    BString url;
    EXPECT_HR(E_PENDING, As<IInternetURLParser>(provider)->GetTileURL(0, 0, 0, 0, &url));
    SchemeOf(provider);

    // The second case sends these characters as raw bytes and passes their length, because the
    // zero bytes in them would end a C string early.
    const String wide = Concat(L"\xFEFF<?xml version=\"1.0\" encoding=\"UTF-16\"?>", FromUtf8(Reply(L"u")));
    // A reply without an output and one that isn't valid UTF-8 both succeed with an empty address.
    // Plain text and a document with an external entity fail.
    const std::tuple<std::string, HRESULT, String> cases[] = {
        {"\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + Reply(L"\x00FC"), S_OK, L"\x00FC"},
        {std::string(reinterpret_cast<const char*>(wide.data()), wide.size() * sizeof(wchar_t)), S_OK, L"u"},
        {"<QVR><RESPONSE/></QVR>", S_OK, L""},
        {"\xC3\x28", S_OK, L""},
        {"Busy", E_FAIL, L""},
        {ToUtf8(Format(LR"(<!DOCTYPE QVR [<!ENTITY e SYSTEM "%s">]><QVR>&e;</QVR>)", server.Url(L"/entity"))), E_FAIL,
         L""},
    };
    for (const auto& [answer, result, expected] : cases)
    {
        reply = answer;
        EXPECT_HR(result, As<IInternetURLParser>(provider)->GetTileURL(0, 0, 0, 0, &url)) << answer;
        EXPECT_EQ(url.Text(), expected);
    }
    // Loading the entity would have left a GET among the requests.
    for (const ServedRequest& request : server.TakeRequests())
        EXPECT_EQ(request.method, "POST");
}
