/*
 * Exercises how layers and their proxies connect to a REST service: the reasons given for
 * failures, credentials and tokens, a change of service, the sublayer tree, and the requests that
 * go out. Many tests use a sample server that Control adjusts, while those needing unusual answers
 * start an HttpServer of their own. Taking requests empties the log, so tests do it just before
 * the step they want to measure.
 */
#include "support/SampleMaps.h"

#include "platform/Legend.h"
#include "platform/ServerProxy.h"
#include "support/HostProcess.h"
#include "support/HttpServer.h"
#include "support/Tiles.h"

namespace
{

// Loops over this table hold both layer classes to the same behaviour, once against an open
// service and once against one that wants a token.
const struct
{
    CLSID layerClass;
    String (*url)(TextView);
    TextView open;
    TextView secure;
} kinds[] = {{CLSID_MapServerRESTLayer, MapUrl, L"County", L"SecureCounty"},
             {CLSID_RESTImageServiceLayer, ImageUrl, L"Terrain", L"SecureTerrain"}};

// Puts the children's trees in brackets after the layer's name, depth first, so that one string
// comparison covers names, order and nesting. A group A with the children B and C gives A(B C),
// and a layer without children gives its name alone.
String TreeOf(ILayer* layer)
{
    std::vector<String> children;
    for (const auto& child : ChildrenOf(layer))
        children.push_back(TreeOf(child));
    return Concat(Get(layer, &ILayer::get_Name), children.empty() ? String() : Format(L"(%s)", Join(children, L" ")));
}

} // namespace

TEST(RestConnection, EachFailureHasItsReason)
{
    for (const auto& kind : kinds)
    {
        // Starts from a new layer on each call, so one failure cannot colour the next. The warning
        // carries the general message, while the returned error text carries the particular cause.
        const auto reason = [&](TextView url, IPropertySet* credentials = nullptr) {
            const auto layer = Create<IRESTServiceLayerImpl>(kind.layerClass);
            layer->putref_ConnectionProperties(credentials);
            BString warnings;
            EXPECT_TRUE(FAILED(InitLayer(layer, url, {}, &warnings)));
            EXPECT_PRED2(Contains, warnings.Text(), L"Unable to connect");
            return CurrentErrorText();
        };
        EXPECT_PRED2(ContainsNoCase, reason(L"http://127.0.0.1:9/rest/services/Dead/MapServer"), L"cannot be reached");
        Control(L"fault?kind=error");
        EXPECT_PRED2(Contains, reason(kind.url(kind.open)), L"told to fail");
        Control(L"fault?kind=garbage");
        EXPECT_PRED2(Contains, reason(kind.url(kind.open)), L"JSON");
        // The garbage fault was used up by the call before, so this one meets the service's own
        // demand for a token.
        EXPECT_PRED2(ContainsNoCase, reason(kind.url(kind.secure)), L"token");
        const String refusal = reason(kind.url(kind.secure), Credentials(L"hunter2"));
        EXPECT_PRED2(ContainsNoCase, refusal, L"password");
        // The refusal may say that the password was wrong but must not quote it, since error texts
        // end up on screens and in logs.
        EXPECT_FALSE(Contains(refusal, L"hunter2"));
    }
    EXPECT_HR(E_FAIL, Create<IMapServerRESTLayer>(CLSID_MapServerRESTLayer)->Connect(BString(MapUrl(L"Missing"))));
}

TEST(RestConnection, ASecuredServiceDrawsAfterALoadAndItsPasswordIsNotReadable)
{
    for (const auto& kind : kinds)
    {
        const auto layer = Create<IRESTServiceLayerImpl>(kind.layerClass);
        // Credentials go on before the layer connects, because the secured service refuses a
        // connection without them.
        layer->putref_ConnectionProperties(Credentials());
        ASSERT_OK(InitLayer(layer, kind.url(kind.secure)));
        const Bytes saved = SaveToBytes(layer);
        // The two checks pull against each other: the saved bytes must carry enough to sign in
        // again after loading, yet must not show the password as readable text.
        EXPECT_FALSE(IsReadableIn(saved, L"open sesame"));
        EXPECT_EQ(Drawn(As<ILayer>(LoadFromBytes(saved))), Drawn(As<ILayer>(layer)));
    }
}

TEST(RestConnection, ANameKeepsItsCredentialsUntilTheyAreCleared)
{
    const auto layer = Create<IDataLayer>(CLSID_MapServerRESTLayer);
    const auto secure = Require<ISecureLayer2>(layer);
    ASSERT_OK(
        layer->Connect(As<IName>(MakeServerObjectName(MapUrl(L"SecureCounty"), L"demo", L"open sesame")), nullptr));
    // The result is dropped on purpose; the next line checks that reading the name did not strip
    // the credentials from the layer.
    Get(layer, &IDataLayer::get_DataSourceName);
    EXPECT_TRUE(Get(secure, &ISecureLayer2::get_IsSecured));

    EXPECT_HR(E_INVALIDARG, layer->Connect(nullptr, nullptr));
    // The refused call must leave the existing connection and its credentials as they were, so a
    // saved copy still connects.
    EXPECT_TRUE(Get(SaveAndLoad<ILayer>(layer), &ILayer::get_Valid));

    Require<IRESTServiceLayerImpl>(layer)->putref_ConnectionProperties(Credentials());
    // By now credentials have come from the name and from the property set, and clearing has to
    // remove both, or the loaded copy would still be valid.
    ASSERT_OK(secure->ClearCredentials(VARIANT_TRUE));
    EXPECT_FALSE(Get(secure, &ISecureLayer2::get_IsSecured));
    EXPECT_FALSE(Get(SaveAndLoad<ILayer>(layer), &ILayer::get_Valid));
}

TEST(RestConnection, AnotherServiceLeavesNothingOfTheFirst)
{
    const auto layer = MapLayer(MapUrl(L"CachedCounty"));
    Drawn(layer);
    // Held across the change of service to show that an old sublayer turns invalid, and that
    // hiding Towns there does not hide the new service's Towns.
    const auto oldTowns = SubLayer(layer, {0});
    oldTowns->put_Visible(VARIANT_FALSE);
    const auto connect = [&](TextView url) { return Require<IMapServerRESTLayer>(layer)->Connect(BString(url)); };

    ASSERT_OK(connect(MapUrl()));
    EXPECT_FALSE(Get(oldTowns, &ILayer::get_Valid));
    EXPECT_GT(Drawn(layer).Count(townRed), 0);
    // Taking only the export requests empties the rest of the log as well; the check after the
    // next connect relies on that.
    EXPECT_EQ(TakeRequests(L"/export").size(), 1u);
    // An address that differs only in case counts as the same service, so nothing is asked again.
    ASSERT_OK(connect(ToUpper(MapUrl())));
    EXPECT_TRUE(TakeRequests().empty());

    Control(L"layers?ids=0,5");
    ASSERT_OK(connect(MapUrl(L"DynamicCounty")));
    // The children come from the newly connected service, but the layer keeps the name it got from
    // its first one.
    EXPECT_EQ(TreeOf(layer), L"CachedCounty(Towns Reserves)");
    EXPECT_EQ(Drawn(layer).Count(lakeBlue), 0);
}

TEST(RestConnection, SublayersOutliveTheirLayer)
{
    const auto original = MapLayer();
    Drawn(original);
    // No variable holds either parent layer. The path {1, 0} leads through the second child, Land,
    // to its first child, Roads. Left alone, the sublayer reports itself invalid but still accepts
    // settings and can be saved and loaded.
    for (const auto& subLayer : {SubLayer(MapLayer(), {1, 0}), SubLayer(SaveAndLoad<ILayer>(original), {1, 0})})
    {
        EXPECT_FALSE(Get(subLayer, &ILayer::get_Valid));
        EXPECT_OK(subLayer->put_Visible(VARIANT_FALSE));
        EXPECT_OK(Require<ITimeDataDisplay>(subLayer)->put_TimeOffset(2));
        EXPECT_EQ(Get(SaveAndLoad<ILayer>(subLayer), &ILayer::get_Name), L"Roads");
    }
}

TEST(RestConnection, ASublayerTakesOnlyALayerOfThisLibraryForItsParent)
{
    // Implements the public interface and nothing more, so a check for that interface alone would
    // let it through as a parent.
    class Impostor final : public Extends<ComRoot, IMapServerRESTLayer>
    {
    public:
        HRESULT Connect(BSTR) noexcept override { return S_OK; }
        HRESULT get_Transparent(VARIANT_BOOL* transparent) noexcept override { return Answer(transparent, false); }
    };
    const auto subLayer = Create<IMapServerRESTSubLayerImpl>(CLSID_MapServerRESTSubLayer);
    EXPECT_HR(E_POINTER, subLayer->putref_ParentLayer(nullptr));
    EXPECT_HR(E_INVALIDARG, subLayer->putref_ParentLayer(Make<Impostor>()));
    EXPECT_OK(subLayer->putref_ParentLayer(Require<IMapServerRESTLayer>(MapLayer())));
}

TEST(RestConnection, GroupsThatLeadInACircleEnd)
{
    // A lists itself, B lists its own parent A, C twice and the unknown id 9, and C lists B.
    // Following these links blindly would never end. Dropping links to the layer itself, to an
    // ancestor, to a repeated child and to a missing id leaves A(B(C)).
    HttpServer server([](const ServedRequest&) {
        return ServedAnswer{R"({"layers": [
            {"id": 0, "name": "A", "subLayerIds": [0, 1], "subLayers": [{}]},
            {"id": 1, "name": "B", "parentLayerId": 0, "subLayerIds": [0, 2, 2, 9], "subLayers": [{}]},
            {"id": 2, "name": "C", "parentLayerId": 1, "subLayerIds": [1], "capabilities": "Map"}]})"};
    });
    const auto layer = MapLayer(server.Url(L"/rest/services/Loop/MapServer"));
    EXPECT_EQ(TreeOf(layer), L"Loop(A(B(C)))");
    EXPECT_TRUE(As<IFind>(SubLayer(layer, {0})) && As<ICompositeLayer2>(SubLayer(layer, {0})));
    // C names Map as its only capability and loses its one link to a child, so it offers neither
    // searching nor children.
    EXPECT_FALSE(As<IFind>(SubLayer(layer, {0, 0, 0})) || As<ICompositeLayer>(SubLayer(layer, {0, 0, 0})));
    // The result is not checked, since this server answers with JSON where an image is due. Only
    // the request matters: it shows just the leaf, id 2, and %3A is the encoded colon.
    layer->Draw(geographyPhase, CountyDisplay(), nullptr);
    EXPECT_PRED2(Contains, FromUtf8(server.TakeRequests().back().target), L"layers=show%3A2&");
}

TEST(RestProxy, AsksForEachLayerOnceWhenTheListFails)
{
    // A count of 9 would make repeated tries fail too. The log below shows one try for the list,
    // then one request for each of the five layers, with the later look at the display field
    // costing nothing more.
    Control(L"fault?kind=error&match=/layers&count=9");
    const auto layer = MapLayer();
    EXPECT_EQ(TreeOf(layer), L"County(Towns Land(Roads Parcels) Lakes)");
    EXPECT_EQ(Get(As<IFind>(SubLayer(layer, {2})), &IFind::get_DisplayField), L"NAME");
    std::vector<String> asked;
    for (const LoggedRequest& request : TakeRequests(L"/MapServer/"))
        asked.push_back(request.path.substr(request.path.rfind(L'/') + 1));
    EXPECT_EQ(Join(asked, L" "), L"layers 0 1 2 3 4");
}

TEST(RestProxy, TriesOnceMoreForCredentialsAndThenStaysUnreachable)
{
    const auto proxy = Create<IMapServerRESTImpl>(CLSID_MapServerREST);
    Require<IMessageProxy>(proxy)->put_URL(BString(MapUrl(L"SecureCounty")));
    ComPtr<IJSONObject> description;
    // The first failure has a code of its own, which tells the caller that credentials could help.
    // The second is an ordinary failure, and the two calls together cost two requests.
    EXPECT_HR(E_SERVICE_TOKEN_REQUIRED, proxy->get_ServiceJSON(&description));
    EXPECT_HR(E_FAIL, proxy->get_ServiceJSON(&description));
    EXPECT_EQ(TakeRequests().size(), 2u);
}

TEST(RestProxy, KeepsANameThatItHasNotOpened)
{
    const auto proxy = Create<IServerObjectProxy>(CLSID_MapServerREST);
    ASSERT_OK(proxy->putref_ServerObjectName(As<IName>(MakeServerObjectName(ImageUrl()))));
    const auto name = Get(SaveAndLoad<IZPNServerObject>(proxy), &IZPNServerObject::get_ServerObjectName);
    EXPECT_EQ(Get(As<IServerObjectName>(name), &IServerObjectName::get_Name), L"Terrain");
}

TEST(RestHost, AddsAndDrawsBothKinds)
{
    // The runs share nothing but map.plexa, so their order counts: both layers must be in the file
    // before it is drawn.
    ASSERT_EQ(RunHost({L"add", L"map.plexa", L"image", ImageUrl()}).errors, L"");
    ASSERT_EQ(RunHost({L"add", L"map.plexa", L"map", MapUrl()}).errors, L"");
    ASSERT_EQ(RunHost({L"draw", L"map.plexa", L"map.png", L"--size", L"256x256"}).errors, L"");
    Bytes png;
    ASSERT_OK(File::Read(FileSystemPath::Append(SandboxFolder(), L"map.png"), png));
    // The lake covers 80 by 48 pixels at this size, 3840 in all.
    EXPECT_EQ(PictureOf(png).Count(lakeBlue), 80 * 48);
    EXPECT_EQ(PictureOf(png).At(250, 250), RGB(230, 200, 60));

    const HostOutcome refused = RunHost({L"add", L"map.plexa", L"map", MapUrl(L"SecureCounty")});
    EXPECT_NE(refused.exitCode, 0u);
    EXPECT_PRED2(ContainsNoCase, refused.errors, L"token");
}

TEST(RestProxy, UsesThePortalTokenForAServerOfTheCurrentPortalAndThenTriesNoOtherSignIn)
{
    // Names its owning portal when asked for its info and refuses everything else with 403, so no
    // sign-in can succeed and only the attempts are compared.
    HttpServer server([](const ServedRequest& request) {
        if (request.target.starts_with("/rest/info"))
            return ServedAnswer{R"({"owningSystemUrl": "https://Portal.Test"})"};
        return ServedAnswer{R"({"error": {"code": 403, "message": "You do not have permissions"}})"};
    });
    const String url = server.Url(L"/rest/services/Roads/MapServer");
    const auto unused = Create<IMessageProxy>(CLSID_MapServerREST);
    ThrowIfFailed(unused->put_URL(BString(url)));
    const Bytes saved = SaveToBytes(unused);
    const struct
    {
        const wchar_t* portal;
        const wchar_t* provider;
        size_t descriptionRequests;
    } cases[] = {{L"https://portal.test/home", L"VORN", 1}, {L"https://other.test", L"", 2}, {L"", L"", 2}};
    for (const auto& [portal, provider, descriptionRequests] : cases)
    {
        const ScopedVariable current(L"PLEXA_PORTAL", portal);
        // A proxy gets its address from a call or from a saved stream, and both ways must lead to
        // the same sign-in and the same number of requests.
        const std::function<ComPtr<IMessageProxy>()> makers[] = {
            [&] {
                const auto proxy = Create<IMessageProxy>(CLSID_MapServerREST);
                ThrowIfFailed(proxy->put_URL(BString(url)));
                return proxy;
            },
            // Loading asks for the description at once.
            [&] { return Require<IMessageProxy>(LoadFromBytes(saved)); },
        };
        for (const auto& make : makers)
        {
            // Has to come before the proxy is made, because loading already sends requests that
            // belong to the count.
            server.TakeRequests();
            const auto proxy = make();
            ComPtr<IJSONObject> description;
            EXPECT_TRUE(FAILED(Require<IMapServerRESTImpl>(proxy)->get_ServiceJSON(&description)));
            const auto properties =
                Get(Get(proxy, &IMessageProxy::get_RequestHandler), &IRequestHandler::get_ConnectionProperties);
            EXPECT_EQ(PropertyText(properties, L"TOKENPROVIDERTYPE"), provider) << portal;

            size_t asked = 0;
            // The question mark in the prefix keeps out requests for resources below the service
            // and for the server's info.
            for (const ServedRequest& request : server.TakeRequests())
                asked += request.target.starts_with("/rest/services/Roads/MapServer?") ? 1 : 0;
            EXPECT_EQ(asked, descriptionRequests) << portal;
        }
    }
}

// A proxy keeps no copy of what it read, so a tag that came back must not make a later request conditional.
TEST(RestProxy, AsksEveryResourceUnconditionallyThoughTheServiceTagsItsAnswers)
{
    // A request that sends the tag back gets an empty 304, so a proxy that did so would have
    // nothing to read.
    HttpServer server([](const ServedRequest& request) {
        if (!request.Header("If-None-Match").empty())
            return ServedAnswer{"", "ETag: \"v1\"\r\n", 304};
        const std::string path = request.target.substr(0, request.target.find('?'));
        // Paths are matched by their ends. The path of the layer list matches none of these and
        // falls through to the error at the bottom.
        const std::pair<std::string_view, std::string> answers[] = {
            {"/MapServer", R"({"layers": [{"id": 0, "name": "Group"}, {"id": 1, "name": "Roads"}]})"},
            {"/0", R"({"id": 0, "name": "Group", "subLayers": [{"id": 1}]})"},
            {"/1", R"({"id": 1, "name": "Roads", "type": "Feature Layer"})"},
            {"/legend", R"({"layers": [{"layerId": 1, "legend": [{"label": "Road"}]}]})"},
        };
        for (const auto& [end, body] : answers)
        {
            if (path.ends_with(end))
                return ServedAnswer{body, "Content-Type: application/json\r\nETag: \"v1\"\r\n"};
        }
        return ServedAnswer{R"({"error": {"code": 500, "message": "No such resource"}})"};
    });
    const auto proxy = Create<IMapServerRESTImpl>(CLSID_MapServerREST);
    ASSERT_OK(Require<IMessageProxy>(proxy)->put_URL(BString(server.Url(L"/rest/services/Roads/MapServer"))));
    EXPECT_TRUE(Get(proxy, &IMapServerRESTImpl::get_ServiceJSON));

    // The list of layers fails, so each layer is asked for on its own.
    for (const long id : {0, 1})
    {
        ComPtr<IJSONObject> layer;
        ASSERT_OK(proxy->get_LayerJSON(id, &layer));
        EXPECT_EQ(Json::Long(layer, L"id"), id);
    }
    ComPtr<IJSONObject> legend;
    ASSERT_OK(proxy->get_LegendJSON(1, &legend));
    EXPECT_TRUE(legend);

    std::vector<std::string> asked;
    for (const ServedRequest& request : server.TakeRequests())
    {
        asked.push_back(request.target.substr(0, request.target.find('?')));
        EXPECT_EQ(request.Header("If-None-Match"), "") << request.target;
    }
    // The five are the description, the failed list, layers 0 and 1, and the legend.
    EXPECT_EQ(asked.size(), 5u);

    // "Not modified" to a request that named no copy brings nothing to use.
    HttpServer unchanged([](const ServedRequest&) { return ServedAnswer{"", "ETag: \"v1\"\r\n", 304}; });
    const auto another = Create<IMapServerRESTImpl>(CLSID_MapServerREST);
    ASSERT_OK(Require<IMessageProxy>(another)->put_URL(BString(unchanged.Url(L"/rest/services/Roads/MapServer"))));
    ComPtr<IJSONObject> description;
    EXPECT_TRUE(FAILED(another->get_ServiceJSON(&description)));
    EXPECT_FALSE(description);
}
