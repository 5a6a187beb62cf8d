/*
 * Drives the WMTS connection name, provider, layer and layer factory against a local server that
 * hands out both the capabilities and the tiles. A tile's colour tells which style was asked for,
 * and the recorded requests tell which tiles were. Tests change the capabilities before they
 * connect, then look at tile addresses, grids, error texts, saved streams or drawn pixels. Saving
 * and loading run through much of it, since a loaded layer has to work while the service is down
 * and also follow a service that has changed. One test draws through the host program in its own
 * process.
 */
#include "OgcTesting.h"
#include "platform/PlugIn.h"
#include "plexa/Wmts.h"
#include "support/HostProcess.h"

namespace
{
constexpr COLORREF red = RGB(255, 0, 0);
constexpr COLORREF blue = RGB(0, 0, 255);

// With odd prefixes, a DTD line, an address that has a query, and a first set in a system that nobody knows.
constexpr std::string_view sampleCapabilities = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE Capabilities SYSTEM "http://127.0.0.1:9/none.dtd">
<w:Capabilities xmlns:w="http://www.opengis.net/wmts/1.0" xmlns:o="http://www.opengis.net/ows/1.1"
                xmlns:x="http://www.w3.org/1999/xlink" version="1.0.0">
  <o:OperationsMetadata><o:Operation name="GetTile"><o:DCP><o:HTTP><o:Get x:href="@/tile?map=a"/></o:HTTP></o:DCP>
  </o:Operation></o:OperationsMetadata>
  <w:Contents>
    <w:Layer><o:Identifier>Land &amp; Sea</o:Identifier>
      <w:Style><o:Identifier>blue</o:Identifier></w:Style><w:Style><o:Identifier>red</o:Identifier></w:Style>
      <w:Format>image/gif</w:Format><w:Format>image/png</w:Format>
      <w:Dimension><o:Identifier>Time</o:Identifier><w:Default>2011/12:00+1</w:Default></w:Dimension>
      <w:TileMatrixSetLink><w:TileMatrixSet>Moon</w:TileMatrixSet></w:TileMatrixSetLink>
      <w:TileMatrixSetLink><w:TileMatrixSet>Earth</w:TileMatrixSet></w:TileMatrixSetLink>
      <!--resource-->
    </w:Layer>
    <w:TileMatrixSet><o:Identifier>Moon</o:Identifier><o:SupportedCRS>IAU:30100</o:SupportedCRS></w:TileMatrixSet>
    <w:TileMatrixSet><o:Identifier>Earth</o:Identifier><o:SupportedCRS>urn:ogc:def:crs:EPSG::4326</o:SupportedCRS>
      <w:TileMatrix><o:Identifier>Earth:0</o:Identifier><w:ScaleDenominator>279541132.0143589</w:ScaleDenominator>
        <w:TopLeftCorner>90 -180</w:TopLeftCorner><w:TileWidth>256</w:TileWidth><w:TileHeight>256</w:TileHeight>
        <w:MatrixWidth>2</w:MatrixWidth><w:MatrixHeight>1</w:MatrixHeight></w:TileMatrix>
    </w:TileMatrixSet>
  </w:Contents>
</w:Capabilities>)";

struct Wmts : testing::Test
{
    // Call this before making the object that is to see the change, because connecting is what
    // reads the document.
    void Change(TextView sought, TextView replacement) { capabilities = Replaced(capabilities, sought, replacement); }

    ComPtr<IWMTSConnectionName> Name(TextView layer = {})
    {
        return MakeName<IWMTSConnectionName>(CLSID_WMTSConnectionName, server.Url(L"/wmts"), layer);
    }

    // Throws when the connection fails, so tests of unusable documents call Connect themselves.
    ComPtr<IWMTSLayerProvider> Provider(TextView layer = {})
    {
        const auto provider = Create<IWMTSLayerProvider>(CLSID_WMTSLayerProvider);
        ThrowIfFailed(provider->Connect(Name(layer)));
        return provider;
    }

    ComPtr<IWMTSLayer> Layer()
    {
        const auto layer = Create<IWMTSLayer>(CLSID_WMTSLayer);
        ThrowIfFailed(layer->Connect(As<IName>(Name())));
        return layer;
    }

    // The tiles that the service does not have, which it refuses as a real one does.
    std::vector<std::string> missingTiles;
    // Holds '@' where the server's address belongs, as the address is known only once the server
    // runs.
    std::string capabilities{sampleCapabilities};
    // Makes the server answer 503 to everything, capabilities and tiles alike. It is atomic
    // because a test sets it while the server is running.
    std::atomic<bool> isDown = false;
    // The order of the checks matters: an outage comes before everything else, a refused tile
    // before the pictures, and whatever doesn't start with /tile gets the capabilities. Refused
    // tiles are matched by the end of the address, which works because TileRow and TileCol come
    // last in it.
    HttpServer server{[this](const ServedRequest& request) {
        if (isDown)
            return ServedAnswer{.status = 503};
        const auto isMissing = [&](const std::string& tile) { return request.target.ends_with(tile); };
        if (request.target.starts_with("/tile") && std::ranges::any_of(missingTiles, isMissing))
            return ServedAnswer{R"(<ows:ExceptionReport xmlns:ows="http://www.opengis.net/ows/1.1"><ows:Exception )"
                                R"(exceptionCode="TileOutOfRange"><ows:ExceptionText>TileCol is out of range)"
                                R"(</ows:ExceptionText></ows:Exception></ows:ExceptionReport>)",
                                "Content-Type: application/xml\r\n", 400};
        // Looks for "=blue", as in "style=blue". An address made from a template has no such
        // parameter and gives red.
        if (request.target.starts_with("/tile"))
            return PngAnswer(256, request.target.find("=blue") != std::string::npos ? blue : red);
        // A document without '@' goes out byte for byte. Replacing would read it as UTF-8, which
        // the test with an ISO-8859-1 document can't allow.
        return XmlAnswer(capabilities.find('@') == std::string::npos ? capabilities
                                                                     : Replaced(capabilities, L"@", server.Url()));
    }};
};

// A limits entry as capabilities write it: rows, then columns.
std::wstring LimitsXml(TextView matrix, TextView rows, TextView columns)
{
    // Splits "1-4" at its dash into a minimum of 1 and a maximum of 4. The parts are not checked,
    // so "2-x" makes a damaged entry on purpose.
    const auto range = [](TextView axis, TextView values) {
        const size_t dash = values.find(L'-');
        return Format(L"<w:MinTile%s>%s</w:MinTile%s><w:MaxTile%s>%s</w:MaxTile%s>", axis, values.substr(0, dash), axis,
                      axis, values.substr(dash + 1), axis);
    };
    return Format(L"<w:TileMatrixLimits><w:TileMatrix>%s</w:TileMatrix>%s%s</w:TileMatrixLimits>", matrix,
                  range(L"Row", rows), range(L"Col", columns));
}

// The stored limits: their count, then MinTileRow, MinTileCol, MaxTileRow and MaxTileCol of each entry.
testing::AssertionResult HoldsLimits(ByteView stream, std::vector<WKSEnvelope> limits)
{
    // Builds the bytes to look for: a 4-byte count and four 8-byte doubles for each entry, so one
    // entry makes 36 bytes. The envelope serves only as a holder of four numbers.
    Bytes sought(sizeof(uint32_t));
    const uint32_t count = static_cast<uint32_t>(limits.size());
    memcpy(sought.data(), &count, sizeof count);
    for (const WKSEnvelope& entry : limits)
    {
        for (const double value : {entry.xMin, entry.yMin, entry.xMax, entry.yMax})
        {
            const auto bytes = reinterpret_cast<const BYTE*>(&value);
            sought.insert(sought.end(), bytes, bytes + sizeof value);
        }
    }
    // Searches the whole stream, so the test needs no knowledge of where the limits lie. As the
    // count leads the pattern, a list with one entry too many doesn't match.
    if (std::search(stream.begin(), stream.end(), sought.begin(), sought.end()) == stream.end())
        return testing::AssertionFailure() << "the stream holds no such limits";
    return testing::AssertionSuccess();
}
} // namespace

TEST_F(Wmts, KeyValueRequestsAreEscapedAndInTheServicesSpelling)
{
    // The layer and the set are asked for in another case than the service uses, and the request
    // must still carry the service's spelling.
    const auto provider = Provider(L"land & sea");
    // An empty set name is accepted too.
    ASSERT_OK(provider->put_TileMatrixSet(BString(L"")));
    ASSERT_OK(provider->put_TileMatrixSet(BString(L"EARTH")));
    // GIF stands first in the sample, yet PNG is chosen.
    EXPECT_EQ(FormatOf(provider), L"PNG");
    // Spaces, ampersands and the plus sign are escaped, since a bare plus in a query can be read
    // as a space, while slashes and colons stay. Row 5 and column 7 lie outside the matrix of 2 by
    // 1 tiles and still get an address: the range is not checked here, only when a layer draws.
    EXPECT_EQ(TileUrl(provider, 5, 7, 0),
              server.Url(
                  L"/tile?map=a&service=WMTS&request=GetTile&version=1.0.0&layer=Land%20%26%20Sea&style=red"
                  L"&format=image/png&Time=2011/12:00%2B1&TileMatrixSet=Earth&TileMatrix=Earth:0&TileRow=5&TileCol=7"));
    EXPECT_EQ(TileUrl(provider, 0, 0, 1), L"");
    EXPECT_EQ(CacheNameOf(provider), L"Land & Sea_Stylered_TileMatrixEarth_Format_Time_2011/12:00+1");
    BString details;
    // The text given is put in front of the first line. 90.714 DPI is the standard's pixel of 0.28
    // mm: 25.4 / 0.28.
    ASSERT_OK(As<IPublishLayer>(provider)->get_DataDetails(BString(L">"), &details));
    EXPECT_EQ(details.Text(), Concat(L">Data Type:\tWMTS Service\r\nWMTS Server:\t", server.Url(L"/wmts"),
                                     L"\r\nLayer name:\tLand & Sea\r\nMap Service Type: \tCached\r\nFile Format: \tPNG"
                                     L"\r\n\r\nCache Scales at 90.714 DPI:\r\n1:279,541,132\r\n"));
}

TEST_F(Wmts, ATemplateWinsAndItsValuesStayInTheirPathSegments)
{
    // The first template is passed over because of its format. The second is used although the
    // sample also offers an address for key-value requests.
    Change(L"<!--resource-->", LR"(<w:ResourceURL resourceType="tile" format="application/x-protobuf" template="@/no"/>
        <w:ResourceURL resourceType="tile" format="image/jpeg"
                       template="@/{Style}/{time}/{TileMatrix}/{TILEROW}/{TileCol}/{Style}"/>)");
    const auto provider = Provider();
    EXPECT_EQ(FormatOf(provider), L"JPEG");
    // The slash in the time becomes %2F here, as it would otherwise split the path segment,
    // whereas a query leaves it alone. Only the first {Style} is filled in, and the second stays
    // as it stands.
    EXPECT_EQ(TileUrl(provider, 3, 4, 0), server.Url(L"/red/2011%2F12:00%2B1/Earth:0/3/4/{Style}"));
}

TEST_F(Wmts, APlaceholderInAnyCaseFindsItsDimension)
{
    Change(L"<o:Identifier>Time</o:Identifier>", L"<o:Identifier>time</o:Identifier>");
    // The template starts with /tile so that the server answers it with a picture, which the
    // drawing below needs.
    Change(L"<!--resource-->", LR"(<w:ResourceURL resourceType="tile" format="image/png"
                       template="@/tile/{Time}/{tileMATRIX}/{TileRow}/{TileCol}.png"/>)");
    EXPECT_EQ(TileUrl(Provider(), 3, 4, 0), server.Url(L"/tile/2011%2F12:00%2B1/Earth:0/3/4.png"));
    EXPECT_EQ(DrawnColor(Layer()), red);
}

TEST_F(Wmts, ReadsTheOriginAndResolutionInEveryUsualSpellingOfASystem)
{
    // Two tiles of 256 pixels cross 360 degrees: 360 / 512 = 0.703125.
    constexpr double degrees = 0.703125;
    // A scale denominator times the standard pixel of 0.00028 m gives metres per pixel, here about
    // 78271.5.
    constexpr double metres = 279541132.0143589 * 0.00028;
    // The corner is written "90 -180" throughout. Where a system puts latitude or northing first,
    // as EPSG:4326 and EPSG:2180 do, that means x = -180 and y = 90. CRS84 and EPSG:3857 put x
    // first, so the same text means x = 90 and y = -180.
    const std::tuple<TextView, long, WKSPoint, double> cases[] = {
        {L"EPSG:4326", 4326, {-180, 90}, degrees},
        {L"http://www.opengis.net/def/crs/EPSG/0/4326", 4326, {-180, 90}, degrees},
        {L"urn:ogc:def:crs:OGC:1.3:CRS84", 4326, {90, -180}, degrees},
        {L"urn:ogc:def:crs:EPSG:6.18:3:3857", 3857, {90, -180}, metres},
        {L"urn:ogc:def:crs:EPSG::2180", 2180, {-180, 90}, metres},
    };
    for (const auto& [crs, code, origin, resolution] : cases)
    {
        SCOPED_TRACE(ToUtf8(crs));
        // Starts from the untouched sample, because the spelling sought is gone once a case has
        // replaced it.
        capabilities = Replaced(sampleCapabilities, L"urn:ogc:def:crs:EPSG::4326", crs);
        const auto provider = Provider();
        const auto grid = GridOf(provider);
        EXPECT_EQ(CoordinatesOf(Get(grid, &ITileCacheInfo::get_Origin)), origin);
        // Compares the ratio with 1, so that one tolerance suits both 0.7 degrees and 78,000
        // metres.
        EXPECT_NEAR(ElementsOf(Get(grid, &ITileCacheInfo::get_Levels))[0].resolution / resolution, 1, 1e-9);
        ComPtr<IEnvelope> extent;
        ASSERT_OK(As<IInternetLayerProvider>(provider)->get_FullExtent(0, &extent));
        EXPECT_EQ(CodeOf(SpatialReferenceOf(extent)), code);
    }
}

TEST_F(Wmts, TheFactoryNamesTheLayerFromADocumentInAnotherEncoding)
{
    // The address is filled in here so that no '@' remains and the server sends the document
    // unconverted.
    capabilities = Replaced(Replaced(capabilities, L"UTF-8", L"ISO-8859-1"), L"@", server.Url());
    // The single byte FC is not valid UTF-8, so it goes in after the last replacement.
    capabilities.insert(capabilities.find("<!--resource-->"), "<o:Title>Z\xFCrich</o:Title>");
    const auto factory = Create<ILayerFactory>(CLSID_WMTSLayerFactory);
    ComPtr<IEnumLayer> layers;
    // The factory passes itself as the argument, an object that is no connection name. That gives
    // S_FALSE and not an error.
    EXPECT_HR(S_FALSE, factory->Create(factory, &layers));
    ASSERT_OK(factory->Create(Name(), &layers));
    const auto layer = Get(layers, &IEnumLayer::Next);
    EXPECT_EQ(Get(layer, &ILayer::get_Name), L"Z\x00FCrich");
    EXPECT_TRUE(IsSameObject(layer, As<IWMTSLayer>(layer)));

    // Creating a layer succeeds even when the service can't be reached, and the layer then reports
    // itself as not valid.
    isDown = true;
    ASSERT_OK(factory->Create(Name(), &layers));
    EXPECT_FALSE(Get(Get(layers, &IEnumLayer::Next), &ILayer::get_Valid));
}

TEST_F(Wmts, UnusableCapabilitiesFailWithTheirReason)
{
    // The sample offers no template, so renaming its GetTile operation leaves no address for
    // tiles. Replacing 256 spoils the tile height as well, but the width is the one reported.
    const std::pair<std::string, TextView> cases[] = {
        {std::string(sampleCapabilities.substr(0, 700)), L"gave no WMTS capabilities"},
        {"Not XML", L"gave no WMTS capabilities"},
        {"<html/>", L"\"html\" document"},
        {"<ExceptionReport><Exception><ExceptionText>Closed</ExceptionText></Exception></ExceptionReport>", L"Closed"},
        {"<Capabilities/>", L"no layer"},
        {Replaced(sampleCapabilities, L"EPSG::4326", L"none"), L"no tile matrix set"},
        {Replaced(sampleCapabilities, L"GetTile", L"GetLegend"), L"no address"},
        {Replaced(sampleCapabilities, L">256<", L">-1<"), L"no usable TileWidth"},
    };
    for (const auto& [document, reason] : cases)
    {
        capabilities = document;
        // A new layer for each case, connected directly so that the failure comes back as a code.
        // The error text must be read before another call can replace it.
        EXPECT_TRUE(FAILED(Create<IWMTSLayer>(CLSID_WMTSLayer)->Connect(As<IName>(Name()))));
        EXPECT_TRUE(Contains(CurrentErrorText(), reason)) << ToUtf8(CurrentErrorText());
    }
}

TEST_F(Wmts, ALoadedLayerDrawsFromItsOwnCacheWhileTheServiceIsDown)
{
    Bytes document = SaveToBytes(Layer());
    // Draws once while the service is up, which puts the tile into the cache.
    EXPECT_EQ(DrawnColor(LoadFromBytes(document)), red);
    // Loads and saves once more, so the layer drawn below comes from a second-generation document
    // and must still find the same cache.
    document = SaveToBytes(LoadFromBytes(document));

    // From here the server answers 503 to everything, so red can only come from the stored tile.
    isDown = true;
    const auto layer = LoadFromBytes(document);
    EXPECT_EQ(DrawnColor(layer), red);
    const auto provider = Get(As<IInternetTiledLayer>(layer), &IInternetTiledLayer::get_Provider);
    EXPECT_EQ(Get(provider, &IInternetLayerProvider::get_ServerURL), server.Url(L"/wmts"));
}

TEST_F(Wmts, SettingsReachTheDrawingAfterALoadThatFollowsTheService)
{
    // A plain stream holds two copies of the provider.
    const auto stream = CreateMemoryStream();
    ASSERT_OK(As<IPersistStream>(Layer())->Save(stream, FALSE));
    ASSERT_OK(Rewind(stream));
    // Renames the set after the layer was saved. The matrix keeps its name Earth:0, as only
    // ">Earth<" is matched.
    Change(L">Earth<", L">Default<");
    const auto layer = Create<IWMTSLayer>(CLSID_WMTSLayer);
    ASSERT_OK(As<IPersistStream>(layer)->Load(stream));

    EXPECT_EQ(Get(layer, &IWMTSLayer::get_TileMatrixSet), L"Default");
    EXPECT_EQ(DrawnColor(layer), red);
    // A setting that reached only one of the two copies would leave the drawing red.
    ASSERT_OK(layer->put_Style(BString(L"blue")));
    EXPECT_EQ(DrawnColor(layer), blue);
}

TEST_F(Wmts, RefusesANameOrAStoredProviderOfAnotherKind)
{
    const auto layer = Layer();
    // The refused name must not disturb the connection the layer already has, so it is drawn again
    // afterwards.
    EXPECT_HR(E_INVALIDARG, layer->Connect(Create<IName>(CLSID_InternetTiledLayerName)));
    EXPECT_EQ(DrawnColor(layer), red);

    const auto stream = CreateMemoryStream();
    const auto provider = Get(As<IInternetTiledLayer>(layer), &IInternetTiledLayer::get_Provider);
    // Writes a layer's stream by hand: the version, the tiled layer, and then a WMS provider in
    // the place of the WMTS one. The rest is valid, so the failure is due to the kind of provider.
    StreamWriter out(stream);
    out << short(1);
    out.Check(As<IPersistStream>(TiledLayerOf(provider))->Save(stream, FALSE));
    out << Create<IUnknown>(CLSID_WMSLayerProvider);
    ASSERT_OK(out.Check(Rewind(stream)).Result());
    EXPECT_HR(E_FAIL, Create<IPersistStream>(CLSID_WMTSLayer)->Load(stream));
}

TEST_F(Wmts, KeepsTheLimitsOfTheChosenSetInItsStream)
{
    // Gives the matrix rows 0 to 1 and columns 0 to 3, so that the limits below reach past it.
    Change(L"<w:MatrixWidth>2</w:MatrixWidth><w:MatrixHeight>1</w:MatrixHeight>",
           L"<w:MatrixWidth>4</w:MatrixWidth><w:MatrixHeight>2</w:MatrixHeight>");
    // Of these three entries only the first counts. Rows 1 to 4 are cut to row 1 and columns 2 to
    // 8 to columns 2 and 3, which is stored as 1, 2, 1, 3. The second has a column that is no
    // number, and the third names a matrix that the set lacks.
    Change(L"Earth</w:TileMatrixSet></w:TileMatrixSetLink>",
           Concat(L"Earth</w:TileMatrixSet><w:TileMatrixSetLimits>", LimitsXml(L"Earth:0", L"1-4", L"2-8"),
                  LimitsXml(L"Earth:0", L"0-1", L"2-x"), LimitsXml(L"Earth:9", L"0-0", L"0-0"),
                  L"</w:TileMatrixSetLimits></w:TileMatrixSetLink>"));
    Change(L"<!--resource-->",
           Concat(L"<w:TileMatrixSetLink><w:TileMatrixSet>Sea</w:TileMatrixSet><w:TileMatrixSetLimits>",
                  LimitsXml(L"Sea:0", L"0-0", L"0-1"), L"</w:TileMatrixSetLimits></w:TileMatrixSetLink>"));
    // Copies the definition of Earth, from its opening tag to the end of the contents, and adds it
    // again as Sea. This has to follow the change of the matrix size, so that both sets have 4 by
    // 2 tiles.
    const size_t earth = capabilities.find("<w:TileMatrixSet><o:Identifier>Earth");
    const std::string sea = capabilities.substr(earth, capabilities.find("</w:Contents>") - earth);
    capabilities.insert(capabilities.find("</w:Contents>"), Replaced(sea, L"Earth", L"Sea"));

    // Each level's entry is its matrix within the link's limits for it; entries for other matrices and damaged ones
    // count for nothing.
    const auto provider = Provider();
    ASSERT_OK(provider->put_TileMatrixSet(BString(L"Earth")));
    SchemeOf(provider);
    const Bytes saved = SaveToBytes(provider);
    EXPECT_TRUE(HoldsLimits(saved, {{1, 2, 1, 3}}));
    // A provider that is loaded and saved again must give the same bytes, so the limits aren't
    // lost or cut a second time.
    EXPECT_EQ(SaveToBytes(LoadFromBytes(saved)), saved);

    // Another set brings only its own limits.
    ASSERT_OK(provider->put_TileMatrixSet(BString(L"Sea")));
    SchemeOf(provider);
    EXPECT_TRUE(HoldsLimits(SaveToBytes(provider), {{0, 0, 0, 1}}));
}

// A service refuses the tiles beyond its limits or its matrix, so a view that reaches there asks for none of them, and
// draws what there is without a word, also from its document.
TEST_F(Wmts, AsksForNoTileBeyondTheLimitsOrTheMatrix)
{
    // Tiles of 90 degrees: the matrix has three columns of the world's four, and the limits only the northern row.
    missingTiles = {"TileRow=0&TileCol=0", "TileRow=0&TileCol=3", "TileRow=1&TileCol="};
    Change(L"<w:TileWidth>256</w:TileWidth><w:TileHeight>256</w:TileHeight>",
           L"<w:TileWidth>128</w:TileWidth><w:TileHeight>128</w:TileHeight>");
    Change(L"<w:MatrixWidth>2</w:MatrixWidth><w:MatrixHeight>1</w:MatrixHeight>",
           L"<w:MatrixWidth>3</w:MatrixWidth><w:MatrixHeight>2</w:MatrixHeight>");
    // Limits to row 0 and columns 1 to 3, of which column 3 lies outside the matrix. That leaves
    // two tiles, from -90 to 90 degrees east and from the equator to the pole.
    Change(L"Earth</w:TileMatrixSet></w:TileMatrixSetLink>",
           Concat(L"Earth</w:TileMatrixSet><w:TileMatrixSetLimits>", LimitsXml(L"Earth:0", L"0-0", L"1-3"),
                  L"</w:TileMatrixSetLimits></w:TileMatrixSetLink>"));
    ASSERT_EQ(RunHost({L"add", L"wmts.plexa", L"wmts", server.Url(L"/wmts"), L"--layer", L"Land & Sea"}).errors, L"");
    // Drops the requests made while the layer was added, so that the first case counts only its
    // own.
    server.TakeRequests();

    // The sizes keep 0.703125 degrees to a pixel, the resolution of the only level. After the
    // whole world come column 0, column 3 and the southern row, none of which holds a tile to ask
    // for.
    const struct
    {
        TextView bbox;
        TextView size;
        std::vector<std::string> asked;
    } cases[] = {
        {L"-180,-90,180,90", L"512x256", {"TileRow=0&TileCol=1", "TileRow=0&TileCol=2"}},
        {L"-180,-90,-90,90", L"128x256", {}},
        {L"90,-90,180,90", L"128x256", {}},
        {L"-180,-90,180,0", L"512x128", {}},
    };
    for (const auto& [bbox, size, asked] : cases)
    {
        SCOPED_TRACE(ToUtf8(bbox));
        const HostOutcome drawn = RunHost(
            {L"draw", L"wmts.plexa", L"map.png", L"--bbox", String(bbox), L"--srid", L"4326", L"--size", String(size)});
        EXPECT_EQ(drawn.exitCode, 0u);
        EXPECT_EQ(drawn.errors, L"");
        std::vector<std::string> requested;
        for (const ServedRequest& request : server.TakeRequests())
            if (const size_t tile = request.target.find("TileRow"); tile != std::string::npos)
                requested.push_back(request.target.substr(tile));
        // Tiles may be asked for in any order, so the lists are compared sorted.
        std::ranges::sort(requested);
        EXPECT_EQ(requested, asked);
    }
}

// A refusal in an error status is told in the server's words, as one in an answer of 200 is.
TEST_F(Wmts, ARefusedTileIsToldInTheServersWords)
{
    // Refuses both tiles of the matrix. The area drawn, 10 to 20 degrees, lies in column 1, which
    // spans 0 to 180.
    missingTiles = {"TileCol=0", "TileCol=1"};
    const auto layer = Layer();
    // Clears warnings left from connecting, so that the count below is that of the drawing.
    TakeWarnings();
    DrawnColor(layer);
    const auto warnings = TakeWarnings();
    ASSERT_EQ(warnings.size(), 1u);
    // The text joins the HTTP status with the ExceptionText of the answer's body.
    EXPECT_PRED2(Contains, warnings[0], L"status 400: TileCol is out of range");
}
