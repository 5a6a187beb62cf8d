/*
 * Checks how a layer connects to a map service or a map file, and what it keeps afterwards. A
 * layer is made from a server object name, by a direct call or through the layer factory, and is
 * then read, saved, loaded or connected again. What it offers follows from what the server
 * describes, so tests use Control to change that description before they connect. Expected trees
 * are written as names with their sublayers in brackets, and a connection that works may answer
 * S_FALSE, so validity is checked apart.
 */
#include "ServerTesting.h"

#include "platform/Popups.h"

namespace
{

// Gives the first layer the factory made, or null where it made none; the expected result tells a
// refusal from a failure.
ComPtr<ILayer> LayerFromFactory(IUnknown* name, HRESULT expected = S_OK)
{
    ComPtr<IEnumLayer> layers;
    EXPECT_HR(expected, Create<ILayerFactory>(CLSID_QuorvelFactory)->Create(name, &layers));
    return TryGet(layers, &IEnumLayer::Next);
}

String DetailsOf(ILayer* layer, TextView prefix)
{
    BString text;
    ThrowIfFailed(Require<IPublishLayer>(layer)->get_DataDetails(BString(prefix), &text));
    return text.Text();
}

} // namespace

TEST(Connection, ReadsTheMap)
{
    const auto quorvel = Create<IQuorvel>(CLSID_Quorvel);
    const auto layer = Require<ILayer>(quorvel);
    const auto time = Require<ITimeData>(layer);
    VARIANT_BOOL hasTime;
    // Before a connection it is not known whether there is time, which is reported as pending and
    // not as no time.
    EXPECT_HR(E_PENDING, time->get_HasTimeInfo(&hasTime));
    EXPECT_FALSE(As<ILayer2>(layer));
    EXPECT_TRUE(As<IBindStatusCallback>(layer) && As<IHTMLPopupIdentify2>(layer) && As<IQuorvelImpl>(layer));

    EXPECT_HR(S_FALSE, quorvel->ServerConnect(MakeServerObjectName(MapUrl()), nullptr));
    EXPECT_TRUE(Get(layer, &ILayer::get_Valid));
    EXPECT_EQ(TreeOf(layer), L"Towns,Land(Roads,Parcels),Lakes");
    EXPECT_EQ(Get(Require<ILayerGeneralProperties>(layer), &ILayerGeneralProperties::get_Description),
              L"A small county");
    EXPECT_TRUE(Get(time, &ITimeData::get_HasTimeInfo) && Get(time, &ITimeData::get_UseTime));
    // The two ends are 172800000 milliseconds apart, which is two days.
    EXPECT_EQ(TimeParameterText(Get(time, &ITimeData::get_TimeExtent)), L"1577836800000,1578009600000");
    EXPECT_EQ(Get(Require<ITimeDataDisplay>(layer), &ITimeDataDisplay::get_TimeIntervalUnits), tolmTimeUnitsDays);

    // Reads the extent anew at each call, as the steps below change it.
    const auto extent = [&] { return BoundsOf(Get(Require<IGeoDataset>(layer), &IGeoDataset::get_Extent)).value(); };
    EXPECT_EQ(extent(), (WKSEnvelope{0, 0, 10240, 10240}));
    SetExpression(SubLayer(layer, {0}), L"POP > 0");
    // With an expression set, the extent is no longer the full one of the service but narrower.
    EXPECT_EQ(extent(), (WKSEnvelope{640, 1280, 9600, 8960}));
    layer->putref_SpatialReference(SpatialReferenceFromCode(wgs84Code));
    // In Web Mercator x grows evenly with longitude, and half the width of the world stands for
    // 180 degrees.
    EXPECT_NEAR(extent().xMax, 9600 / webMercatorHalfWorld * 180, 1e-9);

    EXPECT_OK(Require<IDataLayer2>(layer)->ReleaseConnections());
    // Both have to be gone: the validity and the name of the data source.
    EXPECT_FALSE(Get(layer, &ILayer::get_Valid) || Get(Require<IDataLayer>(layer), &IDataLayer::get_DataSourceName));
}

TEST(Connection, ChoosesTheSublayersByTheCapabilities)
{
    // Data allows finding and Query allows identifying, in capitals or not. An empty list allows
    // both, while Map alone allows neither.
    for (const auto& [capabilities, identifies, finds] :
         {std::tuple{L"Map", false, false}, {L"Map,DATA", false, true}, {L"Query", true, false}, {L"", true, true}})
    {
        SCOPED_TRACE(ToUtf8(capabilities));
        // The doubled percent signs leave %22 in the request, a quotation mark around the value.
        Control(Format(L"description?capabilities=%%22%s%%22", capabilities));
        const auto layer = ServerLayer();
        EXPECT_EQ(As<IIdentify>(layer) != nullptr, identifies);
        for (const auto& sublayer : {SubLayer(layer, {0}), SubLayer(layer, {1, 0})})
        {
            EXPECT_EQ(As<IIdentify>(sublayer) != nullptr, identifies);
            EXPECT_EQ(As<IHTMLPopupInfo>(sublayer) != nullptr, identifies);
            EXPECT_EQ(As<IFind>(sublayer) != nullptr, finds);
            EXPECT_FALSE(As<ICompositeLayer>(sublayer) || As<IIdentifyGroup>(sublayer));
        }
    }
}

TEST(Connection, KeepsNothingOfTheServiceBefore)
{
    const auto layer = ServerLayer(L"CachedCounty");
    const auto cache = Require<ICachedQuorvel>(layer);
    // The service is changed before the same layer object connects again, so whatever it still
    // shows of the first connection is left over.
    Control(L"layers?ids=5");
    Control(L"description?supportedImageFormatTypes=%22PNG24,JPG%22");
    ASSERT_HR(S_FALSE, Require<IQuorvel>(layer)->ServerConnect(MakeServerObjectName(MapUrl()), nullptr));
    EXPECT_EQ(TreeOf(layer), L"Reserves");
    EXPECT_EQ(Get(Require<ILegendInfo>(SubLayer(layer, {0})), &ILegendInfo::get_LegendGroupCount), 1);
    EXPECT_FALSE(Get(cache, &ICachedQuorvel::get_HasMapCache) || FileSystemPath::Exists(BinariesOf(layer)));
    Drawn(layer);
    // The format is chosen from the new list, and sent in small letters although the server offers
    // it in capitals.
    EXPECT_EQ(TakeRequest(L"/export")[L"format"], L"png24");
}

TEST(Connection, TurnsToAnotherServiceWhileTheOldOneIsDown)
{
    const auto layer = ServerLayer(L"CachedCounty");
    // Requests for the cached service are dropped while the other one answers. The new connection
    // must not need an answer from the old service.
    Control(L"fault?kind=drop&match=Cached&count=1000");
    VARIANT_BOOL connected = VARIANT_FALSE;
    EXPECT_HR(S_FALSE, Require<IDataLayer>(layer)->Connect(As<IName>(MakeServerObjectName(MapUrl())), &connected));
    EXPECT_TRUE(connected);
    EXPECT_GT(Drawn(layer).Count(lakeBlue), 0);
}

TEST(Connection, SkipsLayersThatLeadBackToTheirGroup)
{
    // Layer 10 lists itself, 11 twice and the unknown 99; layer 11 lists itself and its parent 10.
    // Each of these is passed over, which leaves A(B(Lakes)). Layer 12 is its own parent, so it is
    // not at the top and no group leads to it. Following such ids blindly would never end.
    Control(Concat(L"description?layers=", PercentEncode(LR"([
        {"id": 10, "name": "A", "subLayerIds": [10, 11, 11, 99]},
        {"id": 11, "name": "B", "parentLayerId": 10, "subLayerIds": [10, 11, 4]},
        {"id": 4, "name": "Lakes", "parentLayerId": 11},
        {"id": 12, "name": "C", "parentLayerId": 12, "subLayerIds": [12]}])")));
    const auto layer = ServerLayer();
    EXPECT_EQ(TreeOf(layer), L"A(B(Lakes))");
    EXPECT_GT(Drawn(layer).Count(lakeBlue), 0);
}

TEST(Connection, LetsSublayersOutliveTheirLayer)
{
    auto layer = ServerLayer();
    // These belong to the first tree, which the second connection below replaces; the references
    // alone keep them.
    const std::vector kept{SubLayer(layer, {0}), SubLayer(layer, {1, 0}), SubLayer(layer, {1, 1}),
                           SubLayer(layer, {2})};
    ShowSublayers(SubLayer(layer, {1}), false, {2});
    ShowSublayers(layer, false, {4});
    Require<IQuorvel>(layer)->ServerConnect(MakeServerObjectName(MapUrl()), nullptr);
    const auto ofTheSecondTree = SubLayer(layer, {1, 0});
    // Drops the last reference the test has to the layer, while sublayers of both trees live on.
    layer = nullptr;

    double scale;
    // What needs the layer fails with an error and does not reach into an object that has gone,
    // while setting the visibility below still succeeds.
    EXPECT_HR(E_FAIL, ofTheSecondTree->get_MinimumScale(&scale));
    for (const auto& sublayer : kept)
    {
        EXPECT_HR(E_FAIL, sublayer->get_MinimumScale(&scale));
        EXPECT_OK(sublayer->put_Visible(VARIANT_FALSE));
    }
}

TEST(Connection, SignsInAndForgetsItsCredentials)
{
    const auto layer = ServerLayer(MakeServerObjectName(MapUrl(L"SecureCounty"), L"demo", L"open sesame"));
    EXPECT_FALSE(IsReadableIn(SaveToBytes(layer), L"open sesame"));
    // The loaded copy draws, so the credentials are saved with the layer, though not as readable
    // text.
    EXPECT_GT(Drawn(SaveAndLoad<ILayer>(layer)).Count(lakeBlue), 0);

    EXPECT_OK(Require<ISecureLayer>(layer)->ClearCredentials(VARIANT_TRUE));
    EXPECT_FALSE(Get(Require<ISecureLayer2>(layer), &ISecureLayer2::get_IsSecured));
    // Once cleared they are no longer saved either, and the secured service turns the loaded layer
    // away.
    EXPECT_FALSE(Get(SaveAndLoad<ILayer>(layer), &ILayer::get_Valid));
}

TEST(Connection, DescribesItsSource)
{
    const String server = Concat(SiteUrl(), L"/rest/services");
    // The prefix stands before some of the lines only: those for the server and the service type
    // go without it.
    EXPECT_EQ(DetailsOf(ServerLayer(MakeServerObjectName(MapUrl(), L"demo", L"secret")), L"> "),
              Format(L"> Data Type:\tKestro Map Service\r\n> Connection:  \tInternet\r\nServer:  \t%s\r\n"
                     L"> Name:  \tCounty\r\n> User: \tdemo\r\n"
                     L"> Operations Allowed: \tMap (Display), Query (Identify), Data (Find)\r\n"
                     L"Map Service Type: \tNot Cached\r\n",
                     server));

    // The server names an operation that has no text of its own; it leaves an empty place between
    // two commas in the list.
    Control(L"description?capabilities=%22Map,Other,Query%22");
    const String cached = DetailsOf(ServerLayer(L"CachedCounty"), L"");
    EXPECT_TRUE(Contains(
        cached, L"\tMap (Display), , Query (Identify)\r\nMap Service Type: \tCached\r\nFile Format: \tPNG32\r\n"
                L"Restriction: \tSublayers can't be turned on or off\r\n\r\nCache Scales at 96 DPI:\r\n"))
        << ToUtf8(cached);
    // The list of scales ends with the one at 40 metres a pixel.
    EXPECT_TRUE(cached.ends_with(L" (1 pixel = 40.000000 m)\r\n")) << ToUtf8(cached);
}

TEST(MapFile, DrawsTheMapThatWasAskedForAlsoAfterALoad)
{
    // The two kinds of file, one of them with its extension in capitals.
    for (const TextView fileName : {L"site.map", L"site.MSD"})
    {
        const BString path(WriteMapFile(fileName));
        const auto quorvel = Create<IQuorvel>(CLSID_Quorvel);
        const auto layer = Require<ILayer>(quorvel);
        const auto display = CountyDisplay();
        // Without a map name the file's own choice is taken; the layer's name joins the file name
        // and that map.
        ASSERT_OK(quorvel->ConnectToMapFile(path, nullptr));
        EXPECT_EQ(Get(layer, &ILayer::get_Name), L"site Plan");
        Drawn(layer, display);
        EXPECT_TRUE(FillsBox(display, townRed, lake));
        // Hiding the towns has to survive saving and loading.
        SubLayer(layer, {0})->put_Visible(VARIANT_FALSE);
        EXPECT_EQ(Drawn(SaveAndLoad<ILayer>(layer)).Count(townRed), 0);

        ASSERT_OK(quorvel->ConnectToMapFile(path, BString(L"Other")));
        // A load has to open the map that was asked for by name and not fall back to the one
        // above.
        EXPECT_EQ(TreeOf(SaveAndLoad<ILayer>(layer)), L"Ground");
        EXPECT_HR(E_INVALIDARG, quorvel->ConnectToMapFile(path, BString(L"Missing")));
    }
}

TEST(MapFile, DrawsANewBackgroundAtOnce)
{
    constexpr COLORREF ochre = RGB(200, 150, 40);
    const auto quorvel = Create<IQuorvel>(CLSID_Quorvel);
    ASSERT_OK(quorvel->ConnectToMapFile(BString(WriteMapFile(L"site.map")), BString(L"Other")));
    // Without a transparent colour the background is painted.
    ASSERT_OK(quorvel->putref_TransparentColor(nullptr));
    const auto layer = Require<ILayer>(quorvel);
    const auto display = CountyDisplay();
    const Picture before = Drawn(layer, display);
    // Shows that the colour counted later cannot have been there before.
    EXPECT_EQ(before.Count(ochre), 0);

    ASSERT_OK(Require<IQuorvelImpl2>(quorvel)->putref_MapBackgroundColor(MakeColor(ochre)));
    // Drawn on the same display with the same view, so a picture kept from before would show the
    // old background.
    const Picture after = Drawn(layer, display);
    // As many pixels take the new colour as were white before, and the lakes keep theirs: only the
    // background has changed.
    EXPECT_EQ(after.Count(ochre), before.Count(white));
    EXPECT_EQ(after.Count(lakeBlue), before.Count(lakeBlue));
}

TEST(MapFile, ConnectsWithProperties)
{
    const auto layer = Create<ILayer>(CLSID_Quorvel);
    const auto impl = Require<IQuorvelImpl2>(layer);
    const auto properties = Create<IPropertySet>(CLSID_PropertySet);
    // An empty set names nothing to connect to.
    EXPECT_HR(E_UNEXPECTED, impl->ConnectWithProperties(properties));
    SetProperty(properties, L"FilePath", WriteMapFile(L"site.msd"));
    SetProperty(properties, L"HideSubLayers", true);
    SetProperty(properties, L"ImageFormat", L"png24");
    ASSERT_OK(impl->ConnectWithProperties(properties));
    EXPECT_EQ(Get(impl, &IQuorvelImpl2::QueryRequestSetting), 5);
    // Hidden sublayers leave the tree empty and take identifying away with them, yet the map
    // itself still draws.
    EXPECT_EQ(TreeOf(layer), L"");
    EXPECT_FALSE(As<IIdentify>(layer));
    EXPECT_GT(Drawn(layer).Count(townRed), 0);
}

TEST(Factory, MakesTheLayerThatCanConnect)
{
    EXPECT_TRUE(As<IQuorvel>(LayerFromFactory(MakeServerObjectName(MapUrl()))));
    // An object that is no name of a service is declined with S_FALSE and no layer, which is not
    // an error.
    EXPECT_FALSE(LayerFromFactory(Credentials(), S_FALSE));

    // A name that opens as something else than a map server.
    const auto other = MakeServerObjectName(MapUrl());
    other->put_Type(BString(L"mapserver"));
    VARIANT_BOOL canCreate;
    EXPECT_OK(Create<ILayerFactory>(CLSID_QuorvelFactory)->CanCreate(other, &canCreate));
    EXPECT_FALSE(canCreate);
    EXPECT_HR(E_FAIL, Create<IQuorvel>(CLSID_Quorvel)->ServerConnect(other, nullptr));
    // The factory's Create still gives a layer for this name, but one that goes through REST.
    EXPECT_TRUE(As<IMapServerRESTLayer>(LayerFromFactory(other)));

    TakeServerDown();
    // A server that cannot be reached is an error with a text for the user, unlike the declined
    // object above.
    EXPECT_FALSE(LayerFromFactory(MakeServerObjectName(MapUrl()), E_SERVICE_UNREACHABLE));
    EXPECT_EQ(CurrentErrorText(), L"Could not connect to the Map Server");
}

TEST(Factory, MakesARestLayerForARestConnection)
{
    // One address stops before the services part and the other has slashes too many; both have to
    // lead to the same service address.
    for (const TextView tail : {L"/rest", L"/rest/services//"})
    {
        const auto name = MakeServerObjectName(MapUrl());
        const auto properties = ConnectionPropertiesOf(name);
        name->put_URL(nullptr);
        // The plain address goes from the name and from its properties, so that the REST one is
        // all there is to connect with.
        properties->RemoveProperty(BString(L"URL"));
        SetProperty(properties, L"RESTURL", Concat(SiteUrl(), tail));
        EXPECT_TRUE(As<IMapServerRESTLayer>(LayerFromFactory(name)));
        // Making the layer also rewrites the name: the usual address is filled in and the REST
        // property is left empty.
        EXPECT_EQ(Get(name, &IServerObjectName::get_URL), MapUrl());
        EXPECT_EQ(PropertyText(properties, L"RESTURL"), L"");
    }
}
