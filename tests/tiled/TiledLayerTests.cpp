/*
 * Exercises the tiled layer through its COM interfaces: connecting, choosing a cache folder,
 * saving and loading, and describing its source. Several tests use the cache folder path as the
 * sign of identity, since two layers with the same source and grid are expected to report the same
 * folder. The folder outlives the layer that made it, so the order in which layers are created
 * within a test matters. Scripted providers stand in for real tile sources where a test has to
 * vary the grid, the names or the access.
 */
#include "TileFixtures.h"

#include "platform/Geodatabase.h"
#include "platform/Settings.h"
#include "tilecache/TileCacheDescription.h"

namespace
{

using FileSystemPath::Append;

// The MD5 digest of "host/tiles_street" in UTF-16LE.
constexpr TextView scriptedKey = L"24246f8685c63b267edfea13530e0748";

TEST(TiledLayer, ConnectChecksTheIdAndTheAccess)
{
    const auto provider = Make<ScriptedProvider>(L"");
    const auto layer = Create<IInternetTiledLayer>(CLSID_InternetTiledLayer);
    long id = 0;
    EXPECT_HR(E_POINTER, layer->Connect(nullptr, 0));
    // An unknown map id fails with a different code than a null provider, and neither attempt may
    // leave an id or a provider behind.
    EXPECT_HR(E_INVALIDARG, layer->Connect(provider, 7));
    EXPECT_HR(E_FAIL, layer->get_LayerID(&id));
    EXPECT_FALSE(Get(layer, &IInternetTiledLayer::get_Provider));

    // The provider stays inaccessible to the end of the test, so the second Connect can succeed
    // only because the layer was told that access has already been checked.
    provider->accessible = false;
    EXPECT_HR(E_ACCESSDENIED, layer->Connect(provider, 0));
    EXPECT_FALSE(Get(Require<ILayer>(layer), &ILayer::get_Valid));
    ASSERT_OK(Require<IInternetTiledLayerImpl>(layer)->put_AccessChecked(VARIANT_TRUE));
    EXPECT_OK(layer->Connect(provider, 0));
    EXPECT_TRUE(Get(Require<ILayer>(layer), &ILayer::get_Valid));
}

TEST(TiledLayer, NamesItsFolderSafelyAfterTheProvider)
{
    // Each path is what follows the key directly, which is why a culture shows up as a suffix of
    // the key's folder and not as a folder of its own. Separators and colons turn into
    // underscores: "C:/Windows" gives "C__Windows". Dots survive inside a longer text, but a name
    // of just ".." becomes "__", as it would otherwise climb out of the cache. An empty name falls
    // back to "InternetTiledLayer".
    const struct
    {
        TextView culture, name, path;
    } cases[] = {
        {L"", L"", L"\\InternetTiledLayer"},
        {L"de-DE", L"Roads", L"_de-DE\\Roads"},
        {L"\\..\\..\\x", L"..", L"__.._.._x\\__"},
        {L"", L"C:/Windows", L"\\C__Windows"},
    };
    for (const auto& [culture, name, path] : cases)
    {
        const auto provider = Make<ScriptedProvider>(L"");
        provider->culture = culture;
        provider->folderName = name;
        const String folder = CacheFolderOf(TiledLayerOf(provider, 0));
        EXPECT_EQ(folder, Append(CacheRoot(), Concat(scriptedKey, path)));
        // Connecting alone already writes the description of the grid, before any tile is stored.
        EXPECT_EQ(File::List(folder), std::vector<String>{L"conf.xml"});
    }
}

TEST(TiledLayer, LeavesTheFolderOfAnotherGridAlone)
{
    // Every call builds a new provider and layer, so equal results mean that the folder was found
    // again by its contents or name, not remembered by an object.
    const auto folderFor = [](long firstLevel) {
        const auto provider = Make<ScriptedProvider>(L"");
        provider->firstLevel = firstLevel;
        return CacheFolderOf(TiledLayerOf(provider, 0));
    };
    // The first grid to arrive gets the plain name. Later grids get that name plus an underscore
    // and a suffix, so swapping these two lines would break the checks below.
    const String first = folderFor(0);
    const String second = folderFor(1);
    EXPECT_TRUE(second.starts_with(Concat(first, L'_')));
    EXPECT_EQ(folderFor(1), second);
    EXPECT_NE(folderFor(2), second);
    EXPECT_EQ(folderFor(0), first);

    // Half a description is no description.
    for (const String& folder : {first, second})
        ASSERT_OK(File::Write(Append(folder, L"conf.xml"), AsBytes("<TilingScheme><TileCa")));
    // A truncated description in the plain folder counts as foreign, so grid 0 has to move
    // elsewhere. Grid 1 still returns to its suffixed folder, although the description there was
    // cut short too.
    EXPECT_NE(folderFor(0), first);
    EXPECT_EQ(folderFor(1), second);
}

// Two hosts may prepare the folder for layers of other grids at the same moment; two threads race as they do.
TEST(TiledLayer, KeepsOtherGridsApartWhenTheirFoldersAreMadeAtOnce)
{
    for (int round = 0; round < 10; ++round)
    {
        // A fresh name each round guarantees that neither thread finds a folder from an earlier
        // round.
        const String name = NewUniqueText();
        String folders[2];
        // A plain array gives each thread its own memory location to write; the packed bits of a
        // std::vector<bool> would be a data race.
        bool ownGrid[2]{};
        RaceTwo([&](int index) -> std::function<void()> {
            const auto provider = Make<ScriptedProvider>(L"");
            provider->firstLevel = index;
            provider->folderName = name;
            // The index and provider are locals of the outer lambda, which has returned by the
            // time this one runs, so they are captured by value. The rest lives in the loop body
            // and may be captured by reference.
            return [&, index, provider] {
                ComPtr<ITilingScheme> scheme;
                ThrowIfFailed(provider->get_TilingScheme(0, &scheme));
                folders[index] = CacheFolderOf(TiledLayerOf(provider, 0));
                ownGrid[index] = !HoldsAnotherGrid(folders[index], Get(scheme, &ITilingScheme::get_TileCacheInfo));
            };
        });
        SCOPED_TRACE(round);
        EXPECT_NE(folders[0], folders[1]);
        // Distinct paths are not enough: each folder must also describe the grid of the layer that
        // uses it.
        EXPECT_TRUE(ownGrid[0] && ownGrid[1]);
    }
}

TEST(TiledLayer, HasATemporaryFolderDeletedUnlessTheUserKeepsIt)
{
    const auto provider = Make<ScriptedProvider>(L"");
    ASSERT_OK(provider->put_AllowPermanentCache(VARIANT_FALSE));
    const RegistryKey settings = RegistryKey::Create(HKEY_CURRENT_USER, L"SOFTWARE\\TOLM\\Controls\\Commands\\Generic");
    const String claims = Append(CacheRoot(), L".cleanup");

    settings.WriteNumber(L"MakeCachePermanent", 1);
    const auto layer = ImplOf(TiledLayerOf(provider, 0));
    // With a provider that forbids a permanent cache the request is turned down softly, with
    // S_FALSE, and the mode stays temporary. The user's setting merely keeps the folder from being
    // claimed for deletion.
    EXPECT_HR(S_FALSE, layer->put_CacheMode(CacheMode::Permanent));
    EXPECT_EQ(Get(layer, &IInternetTiledLayerImpl::get_CacheMode), CacheMode::Temporary);
    EXPECT_TRUE(FilesUnder(claims).empty());

    settings.WriteNumber(L"MakeCachePermanent", 0);
    TiledLayerOf(provider, 0);
    Bytes claimed;
    ASSERT_OK(File::Read(FilesUnder(claims).at(0), claimed));
    // The claim names the folder of the key, one level above the layer's own cache folder.
    EXPECT_EQ(FromUtf8(AsChars(claimed)), Append(CacheRoot(), scriptedKey));
}

TEST(TiledLayer, WritesItsFieldsInOrderAndReadsOlderStreams)
{
    const auto layer = XyzLayer(L"http://tiles.example");
    const auto effects = Require<ILayerEffects>(layer);
    layer->put_Name(BString(L"Base"));
    layer->put_MinimumScale(5000);
    effects->put_Transparency(150);
    effects->put_Contrast(2);
    effects->put_Brightness(3);
    ImplOf(layer)->put_CacheMode(CacheMode::None);
    ImplOf(layer)->put_AccessOption(1);

    const auto provider = Get(Require<IInternetTiledLayer>(layer), &IInternetTiledLayer::get_Provider);
    // Spells out the expected stream field by field. The C++ type of each value selects its width,
    // so short{0}, 0L and 0.0 are not interchangeable. The transparency of 150 set above is
    // expected as 100, the upper limit.
    const auto streamOf = [&](short version) {
        const auto stream = CreateMemoryStream();
        // The key is the second to last part of the path: for root\key\name, the parent is
        // root\key and its file name is the key.
        const String key = FileSystemPath::FileName(FileSystemPath::Parent(CacheFolderOf(layer)));
        IUnknown* const none = nullptr;
        StreamWriter out(stream);
        out << version << L"Base" << key << VARIANT_TRUE << VARIANT_TRUE << VARIANT_FALSE << 5000.0 << 0.0;
        out << short{100} << short{2} << short{3} << short{0} << none << short{0} << 0L << 1L << none << 200.0;
        out << provider << 0L << 0.0 << 0.0;
        if (version > 1)
            out << L"This layer contains data from http://tiles.example"
                << L"\u00A9 OpenStreetMap (and) contributors, CC-BY-SA" << VARIANT_FALSE << 2L << false;
        Rewind(stream);
        return stream;
    };

    const auto saved = CreateMemoryStream();
    // The comparison below expects a single version 2 stream, so saving for these older targets
    // must succeed without adding bytes of its own.
    for (const long old : {0, 1, 2})
        ASSERT_OK(Require<IPersistStream>(layer)->Save(CreateObjectStream(saved, old), FALSE));
    ASSERT_OK(Require<IPersistStream>(layer)->Save(saved, FALSE));
    EXPECT_EQ(AsChars(BytesOf(saved)), AsChars(BytesOf(streamOf(2))));

    const auto loaded = Create<IPersistStream>(CLSID_InternetTiledLayer);
    // A version above 2 is refused, and the same object must still be able to load a good stream
    // afterwards. Version 1 ends before the attribution texts.
    EXPECT_HR(E_FAIL, loaded->Load(streamOf(3)));
    ASSERT_OK(loaded->Load(streamOf(1)));
    EXPECT_EQ(CacheFolderOf(Require<ILayer>(loaded)), CacheFolderOf(layer));
    EXPECT_TRUE(Get(Require<IInternetTiledLayerImpl>(loaded), &IInternetTiledLayerImpl::get_AccessOption));
}

TEST(TiledLayer, SurvivesDamagedDocuments)
{
    HttpServer server(GreenTiles());
    // Damage may alter the address in the document, so requests are routed to the local server
    // through the proxy.
    const ScopedVariable proxy(L"PLEXA_PROXY", server.Url());
    const Bytes document = SaveToBytes(XyzLayer(L"http://tiles.example"));
    // The odd step alternates between even and odd positions, and so between the masks: 0 flips
    // the top two bits, 7 the low seven, 14 the top two again. Neither mask is zero, so one byte
    // differs in every round.
    for (size_t position = 0; position < document.size(); position += 7)
    {
        Bytes damaged = document;
        damaged[position] ^= position % 2 ? 0x7F : 0xC0;
        try
        {
            Drawn(Require<ILayer>(LoadFromBytes(damaged)), MercatorView(1, 10, 10, 32, 32));
        }
        catch (const ComFailure&)
        {
            // Refusing the document is as good as drawing it.
        }
    }
}

TEST(TiledLayer, DescribesItsSource)
{
    // The text passed in is expected in front of each line. A Server line appears for the layer
    // with an address template, but not for the standard provider.
    const auto detailsOf = [](ILayer* layer) {
        BString text;
        ThrowIfFailed(Require<IPublishLayer>(layer)->get_DataDetails(BString(L">"), &text));
        return text.Text();
    };
    const auto standard = TiledLayerOf(Create<IInternetLayerProvider>(CLSID_OpenStreetMapProvider), 0);
    EXPECT_EQ(detailsOf(standard), L">Data Type:\tTiled Internet Layer\r\n");
    EXPECT_EQ(detailsOf(XyzLayer(L"http://a")), L">Data Type:\tTiled Internet Layer\r\nServer:  \thttp://a\r\n");

    // Switching to degrees makes the extent readable as latitude: the square Web Mercator world
    // ends at about 85.0511.
    ASSERT_OK(standard->putref_SpatialReference(SpatialReferenceFromCode(wgs84Code)));
    const auto extent = Get(standard, &ILayer::get_LayerExtent);
    EXPECT_NEAR(BoundsOf(extent)->yMax, 85.0511, 1e-4);
    BString attribution;
    ASSERT_OK(Require<ILayerAttribution>(standard)->get_AttributionText(extent, 1, 0, &attribution));
    EXPECT_TRUE(Contains(attribution, L"CC-BY-SA"));

    ComPtr<IEnumDataset> caches;
    ASSERT_OK(Get(Require<IDataset>(standard), &IDataset::get_Workspace)->GetDatasets(DatasetType::Any, &caches));
    EXPECT_EQ(Get(Get(caches, &IEnumDataset::Next), &IDataset::get_Name), L"OSM");
}

TEST(TiledLayerName, IsSavedAndOpensAsAConnectedLayer)
{
    ComPtr<IUnknown> nothing;
    EXPECT_HR(S_FALSE, Create<IName>(CLSID_InternetTiledLayerName)->Open(&nothing));

    const auto layer = XyzLayer(L"http://tiles.example/{level}/{col}/{row}");
    const auto name = SaveAndLoad<IName>(Get(Require<IDataLayer>(layer), &IDataLayer::get_DataSourceName));
    // Equal folders show that the name carried the source through saving, and that opening it
    // yields a connected layer.
    EXPECT_EQ(CacheFolderOf(Require<ILayer>(Get(name, &IName::Open))), CacheFolderOf(layer));

    // This layer already has another source, so the equal folders below prove that Connect
    // replaced it.
    const auto other = XyzLayer(L"http://other.example");
    VARIANT_BOOL connected = VARIANT_FALSE;
    ASSERT_OK(Require<IDataLayer>(other)->Connect(name, &connected));
    EXPECT_TRUE(connected);
    EXPECT_EQ(CacheFolderOf(other), CacheFolderOf(layer));
}

} // namespace
