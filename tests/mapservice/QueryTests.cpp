/*
 * Checks how a connected map layer and its sublayers answer identify, find, popup and legend calls
 * made through their COM interfaces. A test connects a layer, steers the sample server through
 * Control where it needs a failure or another description, and compares the answers with rows that
 * it knows. Some tests also read the requests that the server recorded, to prove what was asked or
 * that nothing was. A changed description is sent before the layer connects, a fault after it.
 */
#include "ServerTesting.h"

#include "platform/Geodatabase.h"
#include "platform/Popups.h"
#include "platform/Settings.h"
#include "support/HostProcess.h"
#include "support/HttpServer.h"

namespace
{

ComPtr<IPoint> At(WKSPoint point)
{
    return MakePoint(point, SpatialReferenceFromCode(webMercatorEpsgCode));
}

// Keeps the order of the result array, so a comparison checks the order of the sublayers as well.
// A failed Identify throws and is not mistaken for an empty answer.
String NamesAt(ILayer* layer, WKSPoint point)
{
    ComPtr<IArray> results;
    ThrowIfFailed(Require<IIdentifyDisplay>(layer)->Identify(CountyDisplay(), At(point), nullptr, &results));
    std::vector<String> names;
    for (const auto& result : ElementsAs<IIdentifyObject>(results))
        names.push_back(Get(result, &IIdentifyObject::get_Name));
    return Join(names, L",");
}

} // namespace

TEST(Identify, AsksTheSublayersThatAreShownAsTheyAreSetNow)
{
    const auto layer = ServerLayer();
    EXPECT_EQ(NamesAt(layer, ashford), L"Ashford,West Field");
    EXPECT_EQ(NamesAt(layer, {ashford.x + 200, ashford.y}), L"West Field");
    EXPECT_EQ(NamesAt(layer, {100, 100}), L"");

    Control(L"fault?kind=error&match=identify");
    // The failed request costs its own sublayer's names; the whole call still succeeds with what
    // the others gave.
    EXPECT_EQ(NamesAt(layer, ashford), L"West Field");
    SetExpression(SubLayer(layer, {0}), L"POP < 1000");
    EXPECT_EQ(NamesAt(layer, ashford), L"West Field");
    // Paths count children from 0 at each level: {1, 1} is the second child of the second child,
    // Parcels inside Land.
    SubLayer(layer, {1, 1})->put_Visible(VARIANT_FALSE);
    EXPECT_EQ(NamesAt(layer, ashford), L"");
}

TEST(Identify, SkipsASublayerOutsideItsScaleRange)
{
    // Has to be in force before ServerLayer connects. The county display is at a scale beyond
    // 1:50000: there the minScale of Towns hides it, while the maxScale of Parcels bars closer
    // views and lets it answer.
    Control(Concat(L"description?layers=",
                   PercentEncode(LR"([{"id": 0, "name": "Towns", "parentLayerId": -1, "minScale": 50000},
        {"id": 3, "name": "Parcels", "parentLayerId": -1, "maxScale": 50000}])")));
    EXPECT_EQ(NamesAt(ServerLayer(), ashford), L"West Field");
}

TEST(Identify, GivesTheRowAndTheSublayer)
{
    const auto layer = ServerLayer();
    const auto towns = SubLayer(layer, {0});
    Drawn(layer);
    ComPtr<IArray> results;
    // Finding nothing is a success code, S_FALSE, so a test with FAILED alone does not notice it.
    EXPECT_HR(S_FALSE, Require<IIdentify>(towns)->Identify(At({100, 100}), &results));
    ASSERT_OK(Require<IIdentify>(towns)->Identify(At(ashford), &results));
    const auto found = ElementsAs<IIdentifyObject>(results).at(0);
    EXPECT_EQ(PropertyText(Get(found, &IIdentifyObject::get_Fields), L"NAME"), L"Ashford");
    EXPECT_TRUE(IsSameObject(Get(As<IIdentifyObj>(found), &IIdentifyObj::get_Layer), towns));
}

TEST(Find, SearchesTheGivenFieldsWhateverTheArraysBounds)
{
    const auto layer = ServerLayer();
    const auto find = Require<IFind>(SubLayer(layer, {1, 1}));
    const Variant offered = Get(find, &IFind::get_SearchFields);
    ASSERT_EQ(offered.vt, VT_ARRAY | VT_BSTR);
    const auto* texts = static_cast<BSTR*>(offered.parray->pvData);
    EXPECT_EQ(Join(std::vector<String>(texts, texts + offered.parray->rgsabound[0].cElements), L","),
              L"OBJECTID,Name,Population,FOUNDED");

    // The four elements now have the indexes 7 to 10. Code that counts from 0 would miss them, yet
    // the request must still carry all four names.
    offered.parray->rgsabound[0].lLbound = 7;
    ComPtr<IArray> results;
    ASSERT_OK(find->Find(BString(L"east"), VARIANT_TRUE, offered, nullptr, &results));
    EXPECT_EQ(TakeRequest(L"/find")[L"searchFields"], L"OBJECTID,Name,Population,FOUNDED");
    const auto found = ElementsAs<IFindResult2>(results).at(0);
    EXPECT_EQ(Get(found, &IFindResult::get_Value), L"East Field");
    EXPECT_EQ(Get(found, &IFindResult::get_LayerName), L"Parcels");
    EXPECT_EQ(Get(found, &IFindResult2::get_ObjectId), 2);
    const auto feature = Get(As<IFindResultFeature>(found), &IFindResultFeature::get_Feature);
    EXPECT_EQ(BoundsOf(Get(feature, &IFeature::get_Geometry)), (WKSEnvelope{6400, 5760, 8960, 8960}));

    // With VARIANT_TRUE "east" matched a part of "East Field"; with VARIANT_FALSE that is not
    // enough. No match still gives an array, though an empty one.
    ASSERT_OK(find->Find(BString(L"east"), VARIANT_FALSE, Variant(), nullptr, &results));
    EXPECT_TRUE(results && ElementsOf(results).empty());
}

TEST(Popups, GiveAsManyPagesAsAskedOrTheServersFailure)
{
    const auto layer = ServerLayer();
    const auto towns = SubLayer(layer, {0});
    const auto everywhere = MakeEnvelope({0, 0, 10240, 10240}, SpatialReferenceFromCode(webMercatorEpsgCode));
    ComPtr<IStringArray> names;
    ComPtr<IStringArray> pages;
    // Without MAX_COUNT there is one page, 2 gives two, and 9 gives the three towns that exist.
    // The first element names the pair type, and the plain braces after it follow.
    for (const auto& [maximum, expected] :
         {std::pair{0, L"Ashford"}, {2, L"Ashford,Brookside"}, {9, L"Ashford,Brookside,Carden"}})
    {
        const auto options = Create<IPropertySet>(CLSID_PropertySet);
        if (maximum > 0)
            SetProperty(options, L"MAX_COUNT", maximum);
        EXPECT_OK(Require<IHTMLPopupIdentify2>(towns)->GetPopupHTMLWithOptions(CountyDisplay(), everywhere, options,
                                                                               &names, &pages));
        EXPECT_EQ(Join(ElementsOf(names), L","), expected);
    }
    ComPtr<IArray> shapes;
    EXPECT_OK(Require<IHTMLPopupIdentify3>(towns)->QueryPopupContent(everywhere, &names, &pages, &shapes));
    EXPECT_EQ(ElementsOf(shapes).size(), 3u);

    const auto popup = Require<IHTMLPopupIdentify>(towns);
    BString html;
    EXPECT_OK(popup->GetPopupHTML(At(ashford), 2.9, &html));
    EXPECT_TRUE(Contains(html, L"<td>Ashford</td>"));
    EXPECT_OK(popup->GetPopupHTML(At({100, 100}), 2, &html));
    // A null BSTR reads like an empty one, so the pointer is checked too: a point without a row
    // gives an allocated empty text.
    EXPECT_TRUE(html.Get() && html.empty());
    Control(L"fault?kind=error");
    // Here the server's failure reaches the caller, whereas the identify of the whole layer passes
    // over it.
    EXPECT_HR(E_SERVICE_FAILED, popup->GetPopupHTML(At(ashford), 2, &html));

    // Drops the requests recorded so far, so that the check below sees those of the last call
    // alone.
    TakeRequests();
    Require<IHTMLPopupInfo>(towns)->put_PopupFlag(VARIANT_FALSE);
    EXPECT_OK(popup->GetPopupHTML(At(ashford), 2, &html));
    EXPECT_TRUE(TakeRequests().empty());
}

TEST(Legend, IsAskedOnceForTheWholeMap)
{
    const auto layer = ServerLayer();
    // Land is a group and has no legend of its own. Asking it and then Lakes must leave a single
    // legend request on the server.
    EXPECT_EQ(Get(Require<ILegendInfo>(SubLayer(layer, {1})), &ILegendInfo::get_LegendGroupCount), 0);
    ComPtr<ILegendGroup> group;
    ComPtr<ILegendClass> entry;
    ASSERT_OK(Require<ILegendInfo>(SubLayer(layer, {2}))->get_LegendGroup(0, &group));
    ASSERT_OK(group->get_Class(0, &entry));
    EXPECT_EQ(TakeRequests(L"/legend").size(), 1u);

    const auto symbol = Require<IPictureSymbol>(Get(entry, &ILegendClass::get_Symbol));
    EXPECT_EQ(Get(entry, &ILegendClass::get_Label), L"");
    EXPECT_EQ(Get(symbol, &IPictureSymbol::get_Size), 12);
    EXPECT_TRUE(Get(symbol, &IPictureSymbol::get_Picture));

    group->put_Visible(VARIANT_TRUE);
    ASSERT_OK(Require<ILegendInfo>(SubLayer(SaveAndLoad<ILayer>(layer), {2}))->get_LegendGroup(0, &group));
    EXPECT_TRUE(Get(group, &ILegendGroup::get_Visible));
}

// The limit is read once for the process, so the test runs again in a process of its own.
TEST(Legend, BothKindsOfSublayerReadTheOneSettingAndOnlyOneWritesIt)
{
    constexpr const wchar_t* inChild = L"PLEXA_LEGEND_TEST";
    if (EnvironmentVariable(inChild).empty())
    {
        // The child process inherits the variable and so runs the checks below instead of starting
        // a child itself. It is removed after Wait, which keeps it out of later tests.
        SetEnvironmentVariableW(inChild, L"1");
        const HostOutcome child = HostProcess({L"--gtest_filter=Legend.BothKinds*"}, L"test-mapservice.exe").Wait();
        SetEnvironmentVariableW(inChild, nullptr);
        EXPECT_EQ(child.exitCode, 0u) << ToUtf8(child.output);
        // A filter that matches no test also exits with 0, so the output must say that one test
        // ran.
        EXPECT_PRED2(Contains, child.output, L"[  PASSED  ] 1 test.");
        return;
    }

    const auto groups = [](ILayer* sublayer) {
        return Get(Require<ILegendInfo>(sublayer), &ILegendInfo::get_LegendGroupCount);
    };
    constexpr TextView name = L"Maximum Legend Count";
    const auto settings = RegistryKey::Create(HKEY_CURRENT_USER, L"Software\\TOLM\\Dorvan\\Server\\Quorvel");
    // The order counts: the MapLayer sublayer reads the limit and leaves the registry value
    // absent, then the ServerLayer sublayer writes 100. The other way round the value would
    // already be there.
    EXPECT_EQ(groups(SubLayer(MapLayer(), {0})), 1);
    EXPECT_EQ(settings.ReadNumber(name), std::nullopt);
    EXPECT_EQ(groups(SubLayer(ServerLayer(), {0})), 1);
    EXPECT_EQ(settings.ReadNumber(name), 100u);
}

// This server is an old one, too: it does not describe its layers.
TEST(Legend, IsLeftOutBeyondAHundredClasses)
{
    // Builds count classes, one with picture data and count - 1 without: entries(100) appends 99
    // to the first.
    const auto entries = [](int count) {
        std::string list = R"({"label": "a", "imageData": "no picture"})";
        while (--count > 0)
            list += R"(, {"label": "b"})";
        return list;
    };
    HttpServer server([&](const ServedRequest& request) -> ServedAnswer {
        if (request.target.find("/layers") != std::string::npos)
            return {"", "", 404};
        if (request.target.find("/legend") != std::string::npos)
            return {R"({"layers": [{"layerId": 0, "legend": [)" + entries(100) + R"(]}, {"layerId": 1, "legend": [)" +
                    entries(101) + "]}]}"};
        return {R"({"fullExtent": {"xmin": 0, "ymin": 0, "xmax": 1, "ymax": 1}, "layers": [{"id": 0}, {"id": 1}]})"};
    });
    // Declared after the server, so it is released first, while the server can still answer. Layer
    // 0 with exactly 100 classes keeps its legend; layer 1 with 101 has none.
    const auto layer = ServerLayer(MakeServerObjectName(server.Url(L"/rest/services/Old/MapServer")));
    EXPECT_EQ(Get(Require<ILegendInfo>(SubLayer(layer, {0})), &ILegendInfo::get_LegendGroupCount), 1);
    EXPECT_EQ(Get(Require<ILegendInfo>(SubLayer(layer, {1})), &ILegendInfo::get_LegendGroupCount), 0);
}
