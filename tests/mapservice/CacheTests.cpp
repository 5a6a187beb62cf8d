/*
 * Checks the tile cache on disk: what is stored, when it is used in place of the server, and when
 * it is replaced. A layer connects to a test server, draws and so fills a folder under the cache
 * root; the tests then damage that folder, take the server down or change the service, and draw or
 * connect again. Control changes how the server behaves and TakeRequests hands over what it was
 * asked since, so it is often called just to start from an empty list. The last tests check that
 * file operations stay under the cache root.
 */
#include "ServerTesting.h"

#include "platform/Json.h"
#include "platform/TileCache.h"
#include "support/Links.h"

namespace
{

Bytes Content(TextView path)
{
    Bytes bytes;
    ThrowIfFailed(File::Read(path, bytes));
    return bytes;
}

} // namespace

// Each answer of a distant service takes a tenth of a second: both layers ask for several tiles at once, and draw each
// in its place.
TEST(Cache, AsksASlowServiceForSeveralTilesAtOnce)
{
    constexpr long usualAtOnce = 6;
    // Twelve tiles of the finest level, at 5 metres a pixel.
    const DisplaySetup view{1024, 768, {0, 6400, 5120, 10240}, SpatialReferenceFromCode(webMercatorEpsgCode)};
    const std::pair<const char*, std::function<ComPtr<ILayer>()>> layers[] = {
        {"through REST", [] { return MapLayer(MapUrl(L"CachedCounty")); }},
        {"through the server object", [] { return ServerLayer(L"CachedCounty"); }},
    };
    for (const auto& [how, make] : layers)
    {
        SCOPED_TRACE(how);
        const auto layer = make();
        const Picture expected = Drawn(layer, CreateBitmapDisplay(view));
        // Without this the second drawing would find the tiles on disk and ask for none.
        ASSERT_OK(File::DeleteDirectory(CacheFolderOf(layer)));
        TakeRequests();
        Control(L"delay?milliseconds=100");
        Control(L"atonce");
        // A new layer is made, so that nothing the first one holds in memory can stand in for a
        // request.
        const Picture picture = Drawn(make(), CreateBitmapDisplay(view));
        Control(L"delay");
        EXPECT_EQ(picture, expected);
        // Two blank pictures would be equal as well, so something has to be drawn.
        EXPECT_GT(expected.Count(parcelGreen), 0);
        EXPECT_EQ(TakeRequests(L"/tile/3/").size(), 12u);
        // Exactly six: fewer would be slow, and more would burden the service.
        EXPECT_EQ(Json::Long(Control(L"atonce"), L"most"), usualAtOnce);
    }
}

TEST(Cache, LoadsAndDrawsItsStoredTilesWithTheServerDown)
{
    const auto layer = ServerLayer(L"CachedCounty");
    const Picture expected = Drawn(layer);
    const Bytes document = SaveToBytes(layer);
    TakeServerDown();
    // The failed refresh must not cost the tiles already stored, which the rest of the test draws
    // from.
    EXPECT_TRUE(FAILED(Require<ICachedQuorvel>(layer)->RefreshCache()));

    // The document was saved while the server was up, and loads from the stored description alone.
    const auto loaded = As<ILayer>(LoadFromBytes(document));
    EXPECT_EQ(Drawn(loaded), expected);
    EXPECT_EQ(CacheFolderOf(loaded), CacheFolderOf(layer));
    Require<ICachedQuorvel>(loaded)->put_LocalCacheMode(1);
    EXPECT_EQ(Drawn(loaded), expected);
}

// The file that lets every document of a cached service draw without its server outlives a connection that fails and
// one to another service.
TEST(Cache, KeepsWhatDrawsWithoutTheServerThroughFailedConnectionsAndOtherServices)
{
    const auto layer = ServerLayer(L"CachedCounty");
    const Picture expected = Drawn(layer);
    const Bytes document = SaveToBytes(layer);
    const Bytes sound = Content(BinariesOf(layer));

    VARIANT_BOOL connected = VARIANT_FALSE;
    const auto county = As<IName>(MakeServerObjectName(MapUrl(L"County")));
    // The layer turns to another service, but the stored files of the first one have to stay for
    // its documents.
    ASSERT_HR(S_FALSE, Require<IDataLayer>(layer)->Connect(county, &connected));
    EXPECT_EQ(TakeRequests(L"/export").size(), (Drawn(layer), 1u));
    const String binaries = BinariesOf(As<ILayer>(LoadFromBytes(document)));
    EXPECT_EQ(Content(binaries), sound);

    TakeServerDown();
    const auto loaded = As<ILayer>(LoadFromBytes(document));
    EXPECT_TRUE(FAILED(Require<IDataLayer>(loaded)->Connect(nullptr, &connected)));
    EXPECT_FALSE(connected);
    const auto cached = As<IName>(MakeServerObjectName(MapUrl(L"CachedCounty")));
    // The layer still belongs to the other service here. Although this connection fails, the layer
    // draws the cached service from its stored files afterwards.
    EXPECT_TRUE(FAILED(Require<IDataLayer>(layer)->Connect(cached, &connected)));
    EXPECT_EQ(Content(binaries), sound);
    // Guards the comparisons below against an expected picture that is empty.
    ASSERT_GT(expected.Count(lakeBlue), 0);
    // Three ways to get there: a loaded layer whose reconnection failed, the layer that came back
    // from another service, and one freshly loaded.
    for (const auto& offline : {loaded, layer, As<ILayer>(LoadFromBytes(document))})
        EXPECT_EQ(Drawn(offline), expected);
}

// A newer version of the library may share the cache root. Its description is no damaged one, unless it is cut short.
TEST(Cache, LeavesTheDescriptionOfANewerVersionAsItIs)
{
    const auto layer = ServerLayer(L"CachedCounty");
    const Bytes sound = Content(BinariesOf(layer));
    // The first two bytes are the version, low byte first. As the high byte is 0, setting the low
    // one to 15 makes the next version.
    ASSERT_EQ(sound.at(0) | sound.at(1) << 8, 14);
    Bytes newer = sound;
    newer[0] = 15;
    // A description cut in half is damaged whatever its version says, so connecting replaces it.
    ASSERT_OK(File::Write(BinariesOf(layer), ByteView(newer).first(newer.size() / 2)));
    EXPECT_TRUE(Get(ServerLayer(L"CachedCounty"), &ILayer::get_Valid));
    EXPECT_EQ(Content(BinariesOf(layer)), sound);

    // Whole but newer: the layer gets its description from the server and leaves the file alone.
    ASSERT_OK(File::Write(BinariesOf(layer), newer));
    EXPECT_TRUE(Get(ServerLayer(L"CachedCounty"), &ILayer::get_Valid));
    TakeServerDown();
    // The newer description cannot be used and there is no server to ask, so the layer is not
    // valid. Even then the file stays as it is.
    EXPECT_FALSE(Get(As<ILayer>(LoadFromBytes(SaveToBytes(layer))), &ILayer::get_Valid));
    EXPECT_EQ(Content(BinariesOf(layer)), newer);
}

TEST(Cache, FixesItsSublayers)
{
    const auto layer = ServerLayer(L"CachedCounty");
    const auto roads = SubLayer(layer, {1, 0});
    // Succeeds without any effect, as the tiles hold all sublayers in one picture; the other
    // setting below is refused openly.
    EXPECT_OK(roads->put_Visible(VARIANT_FALSE));
    EXPECT_TRUE(Get(roads, &ILayer::get_Visible));
    EXPECT_HR(E_ACCESSDENIED, Require<IMapServerSublayer>(roads)->put_Option1(VARIANT_TRUE));
}

TEST(Cache, AsksTheServerInPlaceOfADamagedOrForeignDescription)
{
    const auto layer = ServerLayer(L"CachedCounty");
    const Bytes document = SaveToBytes(layer);
    const Bytes sound = Content(BinariesOf(layer));
    // From an empty file to one that lacks just its last byte. Odd lengths go through a new
    // connection and even ones through a loaded document, so that both ways can meet damage.
    for (const size_t length : {size_t{0}, size_t{30}, sound.size() / 2, sound.size() - 1})
    {
        File::Write(BinariesOf(layer), ByteView(sound).first(length));
        EXPECT_TRUE(
            Get(length % 2 ? ServerLayer(L"CachedCounty") : As<ILayer>(LoadFromBytes(document)), &ILayer::get_Valid));
        // The file is not just passed over but written anew, complete.
        EXPECT_EQ(Content(BinariesOf(layer)), sound);
    }

    Control(L"description?mapName=%22Shire%22");
    Control(L"layers?ids=5");
    // The server now describes another map, yet the old tree appears: a sound stored description
    // is used without regard to the change.
    EXPECT_EQ(TreeOf(ServerLayer(L"CachedCounty")), L"Towns,Land(Roads,Parcels),Lakes");
    // The stored description is for another map than the one asked for, so here the server is
    // asked.
    EXPECT_OK(
        Require<IQuorvel>(layer)->ServerConnect(MakeServerObjectName(MapUrl(L"CachedCounty")), BString(L"Shire")));
    EXPECT_EQ(TreeOf(layer), L"Reserves");
}

TEST(Cache, FollowsAServiceThatHasLostItsTiles)
{
    const auto layer = ServerLayer(L"CachedCounty");
    const String binaries = BinariesOf(layer);
    Control(L"description?singleFusedMapCache=false");
    EXPECT_OK(Require<ICachedQuorvel>(layer)->RefreshCache());
    // The stored description has to go, or the next document would draw tiles that the service no
    // longer has.
    EXPECT_FALSE(FileSystemPath::Exists(binaries));
    Drawn(layer);
    // Without tiles the whole view comes as one exported picture.
    EXPECT_EQ(TakeRequests(L"/export").size(), 1u);
}

TEST(Cache, RebuildsAFolderThatHasGoneWithTheServicesOwnExtent)
{
    const auto layer = ServerLayer(L"CachedCounty");
    const String extentFile = FileSystemPath::Append(CacheFolderOf(layer), extentFileName);
    const Bytes extent = Content(extentFile);
    const auto degrees = SpatialReferenceFromCode(wgs84Code);
    const auto display = CreateBitmapDisplay({400, 400, {0, 0, 0.1, 0.1}, degrees});
    // The layer works in degrees from here on, while the stored extent has to stay in the
    // service's own coordinates.
    layer->putref_SpatialReference(degrees);
    const Picture expected = Drawn(layer, display);
    EXPECT_GT(expected.Count(lakeBlue), 5000);

    // The layer stays connected and must rebuild the folder while it draws.
    ASSERT_OK(File::DeleteDirectory(CacheFolderOf(layer)));
    ClearDisplay(display);
    EXPECT_OK(layer->Draw(geographyPhase, display, Create<ITrackCancel>(CLSID_CancelTracker)));
    EXPECT_EQ(PictureOf(display), expected);
    // An extent written from the layer's present reference would be in degrees and differ here.
    EXPECT_EQ(Content(extentFile), extent);
    // The picture was made from tiles again and not through the export that serves uncached maps.
    EXPECT_TRUE(TakeRequests(L"/export").empty());
}

TEST(Cache, ReusesNoTileOnceItIsToldTwice)
{
    const auto layer = ServerLayer(L"CachedCounty");
    Drawn(layer);
    // Drops the requests of the first drawing, so that tiles asked for later can only come from
    // the second.
    TakeRequests();
    for (int times = 0; times < 2; ++times)
        Require<ICachedQuorvel>(layer)->put_LocalCacheMode(2);
    Drawn(layer);
    EXPECT_FALSE(TakeRequests(L"/tile/").empty());

    EXPECT_OK(Create<IQuorvelImpl2>(CLSID_Quorvel)->put_CacheFolder(BString(SandboxFolder())));
}

TEST(CacheFolder, StaysUnderTheRootWhateverADocumentNames)
{
    const String precious = FileSystemPath::Append(SandboxFolder(), L"precious");
    File::CreateDirectories(precious);
    File::CreateDirectories(FileSystemPath::Append(CacheRoot(), L"another"));
    // Used as the address and, save for those starting with x, as the name too; these get a name
    // that climbs two folders up. Among them are an empty text, dots and a device name.
    for (const TextView text :
         {L"", L".", L"..", L"..\\precious", L"x://..\\precious", L"x://.zpnx", L"con", L"x://me:secret@host/"})
    {
        const auto name = MakeServerObjectName(MapUrl());
        name->put_URL(BString(text));
        name->put_Name(BString(text.starts_with(L"x") ? L"../.." : text));
        // The result is left aside on purpose: whether it connects or not, only what is on the
        // disk afterwards counts.
        Create<IQuorvel>(CLSID_Quorvel)->ServerConnect(name, nullptr);
    }
    EXPECT_TRUE(FileSystemPath::IsDirectory(precious) && File::List(precious).empty());
    EXPECT_TRUE(FileSystemPath::IsDirectory(FileSystemPath::Append(CacheRoot(), L"another")));
    // The folder is named after user and host without the password, and other characters become
    // underscores.
    EXPECT_TRUE(FileSystemPath::Exists(FileSystemPath::Append(CacheRoot(), L"me_host_")));
    for (const String& file : FilesUnder(SandboxFolder()))
        EXPECT_TRUE(FileSystemPath::IsInside(file, CacheRoot())) << ToUtf8(file);
}

// A folder where a server's mapping file belongs is cleared away; the links in it go, and what they lead to stays.
TEST(CacheFolder, ClearsAFolderInPlaceOfAMappingWithoutFollowingItsLinks)
{
    const String folder = CacheFolderOf(ServerLayer(L"CachedCounty"));
    String mapping;
    // The mapping is found as the entry of the cache root that is not a folder.
    for (const String& name : File::List(CacheRoot()))
        if (const String path = FileSystemPath::Append(CacheRoot(), name); !FileSystemPath::IsDirectory(path))
            mapping = path;
    ASSERT_FALSE(mapping.empty());

    const OutsideFile outside;
    ASSERT_OK(File::Delete(mapping));
    ASSERT_OK(File::CreateDirectories(mapping));
    // Plants links to a folder and to a file, of the kinds that LinkKindsFor names, so that
    // clearing the folder meets them all.
    for (const bool toFolder : {false, true})
        for (const LinkKind kind : LinkKindsFor(toFolder))
            ASSERT_TRUE(PlantLink(FileSystemPath::Append(mapping, NewUniqueText()),
                                  toFolder ? outside.Folder() : outside.Path(), kind));
    const auto layer = ServerLayer(L"CachedCounty");
    // Deleting through a link would have changed or removed the file outside.
    EXPECT_TRUE(outside.IsUnchanged());
    EXPECT_TRUE(FileSystemPath::IsInside(CacheFolderOf(layer), CacheRoot()));
    EXPECT_TRUE(Get(layer, &ILayer::get_Valid));
}

TEST(CacheFolder, IsNewWhenItsMappingPointsOutside)
{
    const String folder = CacheFolderOf(ServerLayer(L"CachedCounty"));
    // Wine reads three dots as two that it does not resolve.
    for (const TextView outside : {L"..\\outside", L"...\\outside", L"....\\outside"})
    {
        SCOPED_TRACE(ToUtf8(outside));
        // A mapping file holds the path of the folder to use, written as the stream writer stores
        // a string; here that path leads out of the cache root.
        const auto mapping = CreateMemoryStream();
        StreamWriter(mapping) << FileSystemPath::Append(CacheRoot(), outside);
        ASSERT_OK(
            File::Write(FileSystemPath::Append(FileSystemPath::Parent(folder), L"CachedCounty"), BytesOf(mapping)));

        const String chosen = CacheFolderOf(ServerLayer(L"CachedCounty"));
        // The mapping is dropped as a whole: a new folder is chosen beside the old one, and
        // nothing is created at the place named.
        EXPECT_NE(chosen, folder);
        EXPECT_EQ(FileSystemPath::Parent(chosen), FileSystemPath::Parent(folder));
        EXPECT_FALSE(FileSystemPath::Exists(FileSystemPath::Append(SandboxFolder(), L"outside")));
    }
}
