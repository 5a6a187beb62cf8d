/*
 * Checks identify, find and legends, both by what they return and by the requests behind them. The
 * helpers at the top turn COM results into text or lists and throw when a call fails, so that an
 * empty answer means "nothing there" and not "it went wrong". Tests that expect a failure
 * therefore call the interfaces directly. Identify and find are held against the drawn map, as the
 * three should agree on what is visible under a time, a scale or a definition.
 */
#include "support/SampleMaps.h"

#include "framework/SafeArray.h"
#include "platform/Geodatabase.h"
#include "platform/Legend.h"

namespace
{

// Gives the names of the hits joined by commas, so comparing with one name also proves that there
// was no second hit. The default display is made anew for each call and lives until the calling
// expression ends.
String IdentifiedNames(ILayer* layer, WKSPoint where, IDisplay* display = CountyDisplay())
{
    ComPtr<IArray> results;
    ThrowIfFailed(Require<IIdentifyDisplay>(layer)->Identify(display, MakePoint(where), nullptr, &results));
    std::vector<String> names;
    for (const auto& result : ElementsOf(results))
    {
        const auto object = Require<IIdentifyObject>(result);
        names.push_back(Get(object, &IIdentifyObject::get_Name));
        // The name of a hit must also be found under NAME among its fields.
        EXPECT_EQ(PropertyText(Get(object, &IIdentifyObject::get_Fields), L"NAME"), names.back());
    }
    return Join(names, L",");
}

// Looks for the text anywhere in a value. Without the last argument, the fields are an empty
// variant and the choice is left to the layer.
std::vector<ComPtr<IUnknown>> Found(ILayer* layer, TextView text, const Variant& fields = {})
{
    ComPtr<IArray> results;
    ThrowIfFailed(Require<IFind>(layer)->Find(BString(text), VARIANT_TRUE, fields, nullptr, &results));
    return ElementsOf(results);
}

long LegendGroups(ILayer* layer)
{
    return Get(As<ILegendInfo>(layer), &ILegendInfo::get_LegendGroupCount);
}

} // namespace

TEST(RestIdentify, FindsWhatLiesUnderThePoint)
{
    for (const TextView service : {L"County", L"DynamicCounty"})
    {
        const auto layer = MapLayer(MapUrl(service));
        EXPECT_EQ(IdentifiedNames(layer, lake.Centre()), L"Long Water");
        // West Field lies under this point too, as the sublayer shows below, but the whole map
        // names just the town.
        EXPECT_EQ(IdentifiedNames(layer, ashford), L"Ashford");

        TakeRequests();
        // A sublayer answers for itself alone. Its path 1, 1 is a position in the tree, while the
        // request must carry its service id, 3.
        EXPECT_EQ(IdentifiedNames(SubLayer(layer, {1, 1}), ashford), L"West Field");
        const LoggedRequest request = TakeRequest(L"/identify");
        EXPECT_EQ(request.Names(), L"imageDisplay,mapExtent,sr,layers,geometry,geometryType,f,tolerance");
        EXPECT_EQ(request[L"imageDisplay"], L"601,500,96");
        EXPECT_EQ(request[L"layers"], L"all:3");

        const auto later = CountyDisplay();
        // On the second day nothing is left under the point, so the display's time has to reach
        // the request.
        SetTime(later, MakeTimeInstant(firstDay + day));
        EXPECT_EQ(IdentifiedNames(layer, ashford, later), L"");
        // The display shows a far smaller scale than 1:1000, so the lake is not drawn, and what is
        // not drawn must not be identified.
        SubLayer(layer, {2})->put_MinimumScale(1000);
        EXPECT_EQ(IdentifiedNames(layer, lake.Centre()), L"");
    }
}

// Puts the same question in three ways, by pixel, by identify and by find, and expects one answer
// from them.
TEST(RestIdentify, AndFindAgreeWithTheMapUnderTime)
{
    const std::pair<TextView, WKSPoint> towns[] = {
        {L"Ashford", ashford}, {L"Brookside", {7680, 7680}}, {L"Carden", {5120, 1280}}};
    const auto layer = MapLayer();
    const auto townLayer = SubLayer(layer, {0});
    // A day later, Ashford is the one town founded by the second day.
    ASSERT_OK(Require<ITimeDataDisplay>(townLayer)->put_TimeOffset(1));
    ASSERT_OK(Require<ITimeDataDisplay>(townLayer)->put_TimeOffsetUnits(tolmTimeUnitsDays));
    const auto display = CountyDisplay();
    SetTime(display, MakeTimeInstant(firstDay + day));
    // Turns the map position of a town into the pixel at which its symbol should be.
    const MapView view = MapViewOf(Get(display, &IDisplay::get_DisplayTransformation));

    // With the layer's time on, the offset and the display's day leave Ashford. With it off,
    // neither may hide a town.
    const std::pair<VARIANT_BOOL, TextView> cases[] = {{VARIANT_TRUE, L"Ashford"},
                                                       {VARIANT_FALSE, L"Ashford,Brookside,Carden"}};
    for (const auto& [layerTime, shown] : cases)
    {
        SCOPED_TRACE(layerTime ? "the layer's time on" : "the layer's time off");
        ASSERT_OK(Require<ITimeData>(layer)->put_UseTime(layerTime));
        const Picture picture = Drawn(layer, display);
        std::vector<String> drawn, identified, found;
        for (const auto& [name, where] : towns)
        {
            const WKSPoint pixel = view.ToDevice(where);
            // The position falls between pixels, so it is rounded to the nearest one before the
            // colour is read.
            if (picture.At(std::lround(pixel.x), std::lround(pixel.y)) == townRed)
                drawn.emplace_back(name);
            if (IdentifiedNames(layer, where, display) == name)
                identified.emplace_back(name);
        }
        const String nameField[] = {L"NAME"};
        // All three names contain an r, so the text itself excludes none and the time alone
        // decides.
        for (const auto& result : Found(townLayer, L"r", SafeArray::ToVariant(nameField)))
            found.push_back(Get(As<IFindResult>(result), &IFindResult::get_Value));
        EXPECT_EQ(Join(drawn, L","), shown);
        EXPECT_EQ(Join(identified, L","), shown);
        EXPECT_EQ(Join(found, L","), shown);
    }
}

// Without a display there is no extent or size to send, so the call must fail before it asks the
// service, and must leave the result null.
TEST(RestIdentify, FailsWithoutADisplayOnTheLayerAsOnItsSublayers)
{
    const auto layer = MapLayer();
    TakeRequests();
    for (const auto& asked : {layer, SubLayer(layer, {0})})
    {
        ComPtr<IArray> results;
        EXPECT_HR(E_FAIL, Require<IIdentify>(asked)->Identify(MakePoint(ashford), &results));
        EXPECT_FALSE(results);
    }
    EXPECT_TRUE(TakeRequests(L"/identify").empty());
}

TEST(RestIdentify, ADynamicLayerSendsItsOwnDescription)
{
    // The save and load puts the description through the stream first, so the filter has to
    // survive that as well.
    const auto layer = SaveAndLoad<ILayer>(MapLayer(MapUrl(L"DynamicCounty"), LR"("layers": [{"id": 0,
        "layerDefinition": {"source": {"mapLayerId": 0}, "definitionExpression": "POP > 1000"}}])"));
    EXPECT_EQ(IdentifiedNames(layer, ashford), L"Ashford");
    EXPECT_EQ(IdentifiedNames(layer, {7680, 7680}), L"");
    // Three towns contain an r, but Brookside falls to the population filter, as the line above
    // shows, which leaves two.
    EXPECT_EQ(Found(SubLayer(layer, {0}), L"r").size(), 2u);
}

TEST(RestIdentify, AFailureIsReportedAndAServiceWithoutQueryIsNotAsked)
{
    const auto layer = MapLayer();
    ComPtr<IArray> results;
    Control(L"fault?kind=error&match=identify");
    EXPECT_HR(E_FAIL, Require<IIdentifyDisplay>(SubLayer(layer, {0}))
                          ->Identify(CountyDisplay(), MakePoint(ashford), nullptr, &results));
    EXPECT_PRED2(Contains, CurrentErrorText(), L"told to fail");

    // The capabilities leave out Query. A new layer is needed, as it learns them when it connects.
    Control(L"description?capabilities=%22Map,Data%22");
    const auto mapOnly = MapLayer();
    // The layer does not offer the interface at all, so a caller can tell beforehand instead of
    // running into an error.
    EXPECT_FALSE(As<IIdentify>(mapOnly));
    EXPECT_FALSE(As<IFind>(SubLayer(mapOnly, {0})));
}

TEST(RestFind, GivesFeaturesAndHonoursTheBoundsOfItsFields)
{
    const auto layer = MapLayer();
    const auto towns = SubLayer(layer, {0});
    Variant fields = Get(As<IFind>(towns), &IFind::get_SearchFields);
    EXPECT_EQ(Join(SafeArray(fields).Texts(), L","), L"OBJECTID,Name,Population,FOUNDED");

    // A SAFEARRAY need not start at 0. The four names now have the indices 5 to 8, and code that
    // counts from 0 would miss them.
    fields.parray->rgsabound[0].lLbound = 5;
    // Ashford and Carden contain "rd", Brookside does not.
    const auto results = Found(towns, L"rd", fields);
    const LoggedRequest request = TakeRequest(L"/find");
    EXPECT_EQ(request.Names(), L"f,searchText,contains,searchFields,layers");
    EXPECT_EQ(request[L"searchFields"], L"OBJECTID,Name,Population,FOUNDED");

    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(Get(As<IFindResult>(results[1]), &IFindResult::get_Value), L"Carden");
    const auto feature = Get(As<IFindResultFeature>(results[1]), &IFindResultFeature::get_Feature);
    EXPECT_EQ(Get(feature, &IRow::get_Id), 1);
    EXPECT_TRUE(As<IObject>(feature) && !As<IRowBuffer>(feature));
    // The parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(CoordinatesOf(As<IPoint>(Get(feature, &IFeature::get_GeometryCopy))), (WKSPoint{5120, 1280}));

    const long numbers[] = {1, 2};
    // Numbers are no field names, but they must not make the search fail or come back empty.
    EXPECT_EQ(Found(towns, L"rd", SafeArray::ToVariant(VT_I4, numbers, 2)).size(), 2u);
}

TEST(RestLegend, IsAskedForOnceAndSavedWithItsPictures)
{
    const auto layer = MapLayer();
    EXPECT_EQ(LegendGroups(SubLayer(layer, {0})), 1);
    // Sublayer 1 is a group, with sublayers of its own and no legend.
    EXPECT_EQ(LegendGroups(SubLayer(layer, {1})), 0);
    const auto loaded = SaveAndLoad<ILayer>(layer);

    ComPtr<ILegendGroup> group;
    ComPtr<ILegendClass> entry;
    ASSERT_OK(Require<ILegendInfo>(SubLayer(loaded, {2}))->get_LegendGroup(0, &group));
    ASSERT_OK(group->get_Class(0, &entry));
    EXPECT_EQ(Get(entry, &ILegendClass::get_Label), L"Lakes");
    const auto symbol = As<IPictureSymbol>(Get(entry, &ILegendClass::get_Symbol));
    EXPECT_NEAR(Get(symbol, &IPictureSymbol::get_Size), 12, 0.05);
    // A picture that came through the stream must still be usable, so it is handed to a new
    // symbol.
    EXPECT_OK(Create<IPictureSymbol>(CLSID_PictureSymbol)->putref_Picture(Get(symbol, &IPictureSymbol::get_Picture)));
    // One request served two sublayers and the loaded copy, so the answer is kept for the whole
    // service and saved with the layer.
    EXPECT_EQ(TakeRequests(L"/legend").size(), 1u);
}

TEST(RestLegend, AFailedRequestIsNotSavedAsAnEmptyLegend)
{
    const auto layer = MapLayer();
    Control(L"fault?kind=error&match=legend");
    EXPECT_EQ(LegendGroups(SubLayer(layer, {0})), 0);
    // The layer stays with its failed answer. The loaded copy below gets its legend without a
    // change to the server in between, so the failure was not written to the stream.
    EXPECT_EQ(LegendGroups(SubLayer(layer, {0})), 0);
    EXPECT_EQ(LegendGroups(SubLayer(SaveAndLoad<ILayer>(layer), {0})), 1);
}
