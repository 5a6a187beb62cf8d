/*
 * Opens WMS connection names against a local server that hands out a capabilities document, then
 * checks what the map layer and its tile provider make of it. Most tests change the document
 * first, open a map, set up a provider from it and compare the tile addresses or cache names that
 * come out. The tile addresses are only compared as text. The last two tests use no fixture: one
 * limits the memory spent on a huge document, the other loads streams of the first format written
 * field by field.
 */
#include "OgcTesting.h"
#include "platform/Wms.h"
#include "support/Costs.h"

namespace
{
// The layers inherit their systems and boxes. The box in the Polish grid has its northings first.
constexpr std::string_view sampleCapabilities = R"(<WMS_Capabilities version="1.3.0" xmlns="http://www.opengis.net/wms"
    xmlns:xlink="http://www.w3.org/1999/xlink">
  <Service><Title>ab</Title></Service>
  <Capability>
    <Request><GetMap><Format>image/jpeg</Format><Format>image/png</Format>
      <DCPType><HTTP><Get><OnlineResource xlink:href="http://maps.example/wms?map=bbox&amp;"/></Get></HTTP></DCPType>
    </GetMap></Request>
    <Layer><Title>Root</Title><CRS>EPSG:4326</CRS><CRS>EPSG:2180</CRS>
      <BoundingBox CRS="EPSG:2180" minx="100" miny="5000" maxx="612" maxy="5512"/>
      <Layer><Name>bbox_a</Name></Layer>
      <Layer><Name>group</Name><Layer><Name>b</Name></Layer><Layer><Name>c d</Name></Layer></Layer>
      <Layer fixedWidth="600" fixedHeight="400.4"><Name>fixed</Name>
        <BoundingBox CRS="EPSG:4326" minx="10" miny="0" maxx="50" maxy="60"/></Layer>
    </Layer>
  </Capability>
</WMS_Capabilities>)";

struct Wms : testing::Test
{
    // The address brings a parameter of its own and a request=GetMap. The capabilities request has
    // to keep the first and replace the second.
    ComPtr<IWMSConnectionName> Name(TextView layers = {})
    {
        return MakeName<IWMSConnectionName>(CLSID_WMSConnectionName, server.Url(L"/wms?key=1&request=GetMap"), layers);
    }

    // Opening the name is what fetches the capabilities, so a test changes the document before it
    // calls this.
    ComPtr<ILayer> Map(TextView layers = {}) { return Require<ILayer>(Get(As<IName>(Name(layers)), &IName::Open)); }

    static ComPtr<IInternetLayerProvider> Provider(ILayer* map)
    {
        const auto provider = SetUpProvider(CLSID_WMSLayerProvider, map);
        SchemeOf(provider);
        return provider;
    }

    // Works only while BBOX is the last parameter, since it takes everything after the 6
    // characters of "&BBOX=".
    static String BoxOf(TextView url) { return url.substr(url.rfind(L"&BBOX=") + 6); }

    // Each test changes its own copy, and the server sends whatever it holds at the time of the
    // request. It is declared before the server, which refers to it.
    std::string capabilities{sampleCapabilities};
    HttpServer server{[this](const ServedRequest&) { return XmlAnswer(capabilities); }};
};
} // namespace

TEST_F(Wms, TileRequestsKeepEverythingButTheBoxAndLoseNoDigits)
{
    // With no layer named, the map draws the first one that has a name, bbox_a. Version 1.3.0
    // writes latitude first for EPSG:4326, so the box below covers latitudes -270 to 90 and
    // longitudes -180 to 180: one tile of 360 degrees hung from the corner -180, 90. The word bbox
    // also occurs in the address and in the layer's name, where it must stay untouched.
    const auto provider = Provider(Map());
    EXPECT_EQ(server.TakeRequests().at(0).target, "/wms?key=1&SERVICE=WMS&REQUEST=GetCapabilities&VERSION=1.3.0");
    EXPECT_EQ(TileUrl(provider, 0, 0, 0),
              L"http://maps.example/wms?map=bbox&SERVICE=WMS&VERSION=1.3.0&REQUEST=GetMap&LAYERS=bbox_a&STYLES="
              L"&CRS=EPSG:4326&WIDTH=512&HEIGHT=512&FORMAT=image/png&TRANSPARENT=TRUE&BGCOLOR=0xFEFFFF"
              L"&BBOX=-270.000000,-180.000000,90.000000,180.000000");

    // Column 1 of level 19 starts 360 / 524288 = 0.0006866455078125 degrees east of -180. Six
    // decimals would cut that short, so the comparison is exact.
    const auto deep = Split(BoxOf(TileUrl(provider, 1, 1, 19)), L',');
    EXPECT_EQ(ParseDouble(deep.at(1)), -180 + 360.0 / (1 << 19));
    // A level past the last one gives an empty address and no error.
    EXPECT_EQ(TileUrl(provider, 0, 0, 20), L"");
}

TEST_F(Wms, WritesTheAxesOfAProjectedSystemInTheOrderOfTheVersion)
{
    // Opens a new map on each call, so that the second call reads the changed document. EPSG:27700
    // is refused because the capabilities don't offer it.
    const auto boxInGrid = [&] {
        const auto map = Map();
        EXPECT_HR(E_INVALIDARG, map->putref_SpatialReference(SpatialReferenceFromCode(27700)));
        EXPECT_OK(map->putref_SpatialReference(SpatialReferenceFromCode(2180)));
        return BoxOf(TileUrl(Provider(map), 0, 0, 1));
    };
    // The top left quarter, with the first numbers taken as northings and then as eastings.
    EXPECT_EQ(boxInGrid(), L"356.000000,5000.000000,612.000000,5256.000000");
    // Version 1.1.1 calls the system SRS and puts eastings first. The box is 512 units square, so
    // a tile of level 1 has 256: its eastings now run from 100 to 356 and its northings from 5256
    // to 5512. Under 1.3.0 the same numbers gave northings 356 to 612 and eastings 5000 to 5256.
    capabilities = Replaced(Replaced(capabilities, L"1.3.0", L"1.1.1"), L"CRS", L"SRS");
    EXPECT_EQ(boxInGrid(), L"100.000000,5256.000000,356.000000,5512.000000");
}

TEST_F(Wms, TheCacheNameCountsOnlyWhatIsDrawn)
{
    // Layer names match in any case, and a group is replaced by the layers inside it.
    const auto map = Map(L"bbox_a,GROUP");
    EXPECT_TRUE(Contains(TileUrl(Provider(map), 0, 0, 0), L"&LAYERS=bbox_a,b,c%20d&"));
    const String withGroup = CacheNameOf(Provider(map));

    // Hides the group, which leaves bbox_a alone. The name must then equal that of a map opened
    // without a layer list, since both draw the same.
    ASSERT_OK(ChildrenOf(ChildrenOf(map).at(0)).at(1)->put_Visible(VARIANT_FALSE));
    EXPECT_NE(CacheNameOf(Provider(map)), withGroup);
    EXPECT_EQ(CacheNameOf(Provider(map)), CacheNameOf(Provider(Map())));
    // The hash of "ab_b_".
    EXPECT_EQ(CacheNameOf(Provider(Map(L"b"))), L"67857fl_png");
}

TEST_F(Wms, AFixedSizeGivesOneLevelOverThatLayer)
{
    // The fixed height of 400.4 loses its fraction. The layer's own box takes the place of the
    // inherited one and is written back in the order it was read.
    const auto provider = Provider(Map(L"fixed"));
    EXPECT_TRUE(Contains(TileUrl(provider, 0, 0, 0), L"&WIDTH=600&HEIGHT=400&"));
    EXPECT_EQ(BoxOf(TileUrl(provider, 0, 0, 0)), L"10.000000,0.000000,50.000000,60.000000");
    EXPECT_EQ(TileUrl(provider, 0, 0, 1), L"");
}

TEST_F(Wms, FallsBackToTheOtherFormatAndFailsWithoutEither)
{
    const auto provider = Provider(Map());
    EXPECT_EQ(FormatOf(provider), L"PNG");

    capabilities = Replaced(capabilities, L"image/png", L"image/gif");
    // Sets the same provider up again from a newly opened map, so what it kept from the PNG setup
    // has to give way.
    ASSERT_OK(As<IQVRInternetProviderAdmin>(provider)->SetupFromLayer(Map()));
    EXPECT_TRUE(Contains(TileUrl(provider, 0, 0, 0), L"image/jpeg"));
    EXPECT_TRUE(CacheNameOf(provider).ends_with(L"l_jpeg"));
    EXPECT_EQ(FormatOf(Provider(Map())), L"JPEG");

    capabilities = Replaced(capabilities, L"image/jpeg", L"image/tiff");
    // Opening the map still works here, and only the setup fails. The provider is created directly
    // because the helper would throw instead of returning the code.
    EXPECT_HR(E_FAIL, Create<IQVRInternetProviderAdmin>(CLSID_WMSLayerProvider)->SetupFromLayer(Map()));
}

TEST_F(Wms, CredentialsStayWithTheUsersServerAndOutOfTheDocument)
{
    const auto name = Name();
    SetProperty(Get(name, &IWMSConnectionName::get_ConnectionProperties), L"USER", L"ann");
    const auto provider = Provider(Require<ILayer>(Get(As<IName>(name), &IName::Open)));
    // Once a user is set, tiles are asked from the address the user typed, not from the one in the
    // capabilities, so the credentials don't go to another host.
    EXPECT_TRUE(TileUrl(provider, 0, 0, 0).starts_with(server.Url(L"/wms?key=1&SERVICE=WMS")));

    ASSERT_OK(provider->put_Password(BString(L"opensesame")));
    // Version 5 of the stream brings the password back and version 4 leaves it out. The tile
    // addresses must agree in both.
    for (const auto& [version, password] : {std::pair(5, L"opensesame"), std::pair(4, L"")})
    {
        const Bytes document = SaveToBytes(provider, version);
        EXPECT_FALSE(IsReadableIn(document, L"opensesame"));
        const auto loaded = As<IInternetLayerProviderImpl>(LoadFromBytes(document, version));
        EXPECT_EQ(Get(loaded, &IInternetLayerProviderImpl::get_Password), password);
        EXPECT_EQ(TileUrl(loaded, 1, 2, 3), TileUrl(provider, 1, 2, 3));
    }
}

TEST_F(Wms, UnusableCapabilitiesFailWithTheirReason)
{
    // The cases break one thing at a time: a document cut off in the middle, an exception report,
    // layers without names, and systems that are not known.
    const std::pair<std::string, TextView> cases[] = {
        {std::string(sampleCapabilities.substr(0, 500)), L"gave no WMS capabilities"},
        {"<ServiceExceptionReport><ServiceException>Closed</ServiceException></ServiceExceptionReport>", L"Closed"},
        {Replaced(sampleCapabilities, L"Name>", L"Other>"), L"no layer"},
        {Replaced(sampleCapabilities, L"EPSG", L"IAU"), L"no coordinate system"},
    };
    for (const auto& [document, reason] : cases)
    {
        capabilities = document;
        ComPtr<IUnknown> map;
        EXPECT_TRUE(FAILED(As<IName>(Name())->Open(&map)));
        EXPECT_TRUE(Contains(CurrentErrorText(), reason)) << ToUtf8(CurrentErrorText());
    }
}

// Hundreds of thousands of small layers make a document whose tree would take many times its size.
TEST(WmsCapabilities, OfAGreatManyLayersAreRefusedBeforeMemoryGrows)
{
    constexpr int layers = 300'000;
    std::string many;
    for (int layer = 0; layer < layers; ++layer)
        many += "<Layer><Name>l" + std::to_string(layer) + "</Name><Title>t</Title></Layer>";
    // Each entry has about 50 characters, which makes a document of some 15 MB.
    std::string document = Replaced(sampleCapabilities, L"<Layer><Name>bbox_a</Name></Layer>", FromUtf8(many));
    const size_t documentBytes = document.size();
    // Hands the document over instead of copying it, so that the test holds no second copy while
    // memory is measured. Its size is taken beforehand for that reason, and a further request
    // would get an empty answer.
    HttpServer server([&](const ServedRequest&) { return XmlAnswer(std::exchange(document, {})); });

    ComPtr<IUnknown> map;
    HRESULT result = S_OK;
    const auto name = MakeName<IWMSConnectionName>(CLSID_WMSConnectionName, server.Url(L"/wms"));
    EXPECT_LT(PeakMemoryDuring([&] { result = As<IName>(name)->Open(&map); }), 3 * documentBytes);
    EXPECT_TRUE(FAILED(result));
    EXPECT_PRED2(Contains, CurrentErrorText(), L"is too large to be read at once");
}

// The first version held the password as it was typed.
TEST(SourceProviders, ReadThePasswordOfTheFirstVersionAsItStands)
{
    // Writes an empty object reference into the stream.
    constexpr IUnknown* none = nullptr;
    // The order and type of these fields are the stored format itself, led by the version number
    // 1. The password comes last for QVR, but before a closing flag for WMS, so the two can't
    // share a writer.
    const std::pair<CLSID, std::function<void(StreamWriter&)>> cases[] = {
        {CLSID_WMSLayerProvider,
         [&](StreamWriter& out) {
             out << short{1} << none << none << L"cache" << L"" << L"http://wms.example" << L"http://wms.example?x=1"
                 << none << none << L"ann" << L"plain secret" << VARIANT_TRUE;
         }},
        {CLSID_QVRLayerProvider,
         [&](StreamWriter& out) {
             out << short{1} << none << none << L"cache" << L"Map" << L"http://qvr.example" << L"<REQUEST/>" << L"PNG"
                 << none << none << none << L"" << VARIANT_TRUE << L"" << L"ann" << L"plain secret";
         }},
    };
    for (const auto& [clsid, write] : cases)
    {
        const auto provider = Create<IInternetLayerProviderImpl>(clsid);
        EXPECT_TRUE(LoadsOlderStream(provider, write));
        EXPECT_EQ(Get(provider, &IInternetLayerProviderImpl::get_Password), L"plain secret");
    }
}
