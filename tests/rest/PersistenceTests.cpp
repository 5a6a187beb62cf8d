/*
 * Checks that layers, sublayers and the service proxy come back from their streams, whether new,
 * old, cut or damaged. Old streams are rebuilt value by value: WriteLayer puts the fields of one
 * version and calls WriteSubLayer, which calls itself for the groups. The order and the types of
 * the << calls are therefore the format itself, and must not be changed for tidiness. The tests
 * load such a stream, or the bytes of a live layer, and then look at properties, pictures and the
 * parameters of the next export request.
 */
#include "support/SampleMaps.h"

namespace
{

// Typed as an interface pointer, so that << does not meet a bare nullptr.
constexpr IUnknown* noObject = nullptr;
// A short, as VARIANT_BOOL is, so that it takes the same room in the stream as a flag.
constexpr short no = 0;

// A sublayer with a chain of groups below it, which come without their class until version 3.
void WriteSubLayer(StreamWriter& out, short version, long id, int levelsBelow)
{
    out << version << id << VARIANT_TRUE << noObject << no << L"" << no << no << no << 0.0 << 0L;
    // The last value is the number of children, 1 or 0, and must agree with whether a child
    // follows.
    out << Format(L"Layer %ld", id) << 0.0 << 0.0 << noObject << L"" << 0L << no << long{levelsBelow > 0};
    // The child stands in the middle of its parent's fields, and the rest of the parent follows
    // it. With id 1 and two levels below, the ids nest as 1, 3, 3.
    if (levelsBelow > 0)
        WriteSubLayer(out, version, 3, levelsBelow - 1);
    out << 0.0 << 0L << noObject << L"";
    // The additions pile up: a version 5 stream holds those of 2, 4 and 5 in turn. Version 3 adds
    // no field here.
    if (version >= 2)
        out << L"POP > 10";
    if (version >= 4)
        out << L"NAME" << no;
    if (version >= 5)
        out << L"(c) Old";
    if (version >= 6)
        out << LR"({"timeOffset": 0})";
    if (version >= 7)
        out << no;
}

// Children come without their class until version 5, which writes none here. A single child is the leaf 3.
void WriteLayer(StreamWriter& out, short version, int groupLevels, short subLayerVersion = 1)
{
    out << version << L"Old" << MapUrl() << VARIANT_TRUE;
    out << short{1} << no << MapUrl() << L"" << L"" << L"" << L"" << L"" << L"";
    out << VARIANT_TRUE << no << no << 0.0 << 0.0 << 5.0 << no << no << no << no << no << L"" << 0.0 << 0.0;
    // The last value counts the children. From version 5 on it is 0, in step with the condition
    // below, as a count without its child would shift what is read after it.
    out << -1L << no << 0.0 << 0L << (version < 5 ? 1L : 0L);
    // With groups the top sublayer has id 1 and the leaf below it id 3. Without them the leaf
    // itself stands here.
    if (version < 5)
        WriteSubLayer(out, subLayerVersion, groupLevels > 0 ? 1 : 3, groupLevels);
    out << 0L << noObject << 0L << 0L << noObject << no;
    // As with the sublayers, a later version keeps the additions of the earlier ones. Version 5
    // has none at the end; it differs in the children above.
    if (version >= 2)
        out << noObject;
    if (version >= 3)
        out << noObject;
    if (version >= 4)
        out << no;
    if (version >= 6)
        out << L"(c) Old";
    if (version >= 7)
        out << L"draft";
}

// Gives the result of Load back instead of throwing, since one caller expects a failure.
HRESULT LoadFirstLayer(ILayer* layer, int groupLevels)
{
    const auto stream = CreateMemoryStream();
    StreamWriter out(stream);
    WriteLayer(out, 1, groupLevels);
    // Writing leaves the stream at its end, where Load would find nothing to read.
    Rewind(stream);
    return Require<IPersistStream>(layer)->Load(stream);
}

} // namespace

TEST(RestPersistence, ALoadedLayerDrawsTheSamePicture)
{
    const auto layer = MapLayer(MapUrl(), LR"("title": "Mine", "opacity": 0.7, "minScale": 900000, "format": "png24",
        "layers": [{"id": 3, "layerDefinition": {"definitionExpression": "POP > 10"}}])");
    // Saved before the first draw, so the stream cannot lean on anything that drawing would have
    // fetched.
    const auto savedAtOnce = SaveAndLoad<ILayer>(layer);
    EXPECT_EQ(Drawn(savedAtOnce, CountyDisplay(15)), Drawn(layer, CountyDisplay(15)));

    SubLayer(layer, {2})->put_Visible(VARIANT_FALSE);
    Require<ITimeDataDisplay>(SubLayer(layer, {0}))->put_TimeOffsetUnits(tolmTimeUnitsDays);
    const Bytes saved = SaveToBytes(layer);
    const auto loaded = As<ILayer>(LoadFromBytes(saved));
    TakeRequests();
    // Sublayer 2 holds the lakes. The colour is their blue at opacity 0.7 over white: a channel of
    // 219 gives 0.7 * 219 + 0.3 * 255 = 229.8, so 230. None of it may be left, as the hidden state
    // was saved.
    EXPECT_EQ(Drawn(loaded).Count(RGB(104, 153, 230), 3), 0);
    EXPECT_EQ(TakeRequest(L"/export")[L"layerTimeOptions"], LR"({"0":{"timeOffsetUnits":"tolmTimeUnitsDays"}})");
    EXPECT_EQ(Get(loaded, &ILayer::get_Name), L"Mine");
    EXPECT_EQ(Get(loaded, &ILayer::get_MinimumScale), 900000);
    // Saved with 4, as the tile readers are in their test of older documents, a map layer does not
    // come back at all.
    EXPECT_FALSE(SaveAndLoad<ILayer>(layer, 4));
}

TEST(RestPersistence, ReadsTheFirstStreamVersionsAndRefusesEndlessNesting)
{
    const auto layer = Create<ILayer>(CLSID_MapServerRESTLayer);
    ASSERT_OK(LoadFirstLayer(layer, 1));
    // One group level gives group 1 with leaf 3 inside, hence the path 0, 0.
    EXPECT_EQ(Get(SubLayer(layer, {0, 0}), &ILayer::get_Name), L"Layer 3");
    EXPECT_EQ(Get(As<ICachedQuorvel>(layer), &ICachedQuorvel::get_LocalCacheMode), 0);
    Drawn(layer);
    // The group's own id 1 is not sent, just that of the leaf.
    EXPECT_EQ(TakeRequest(L"/export")[L"layers"], L"show:3");
    // A stream nested 500 deep must end in an error code and not be followed to its bottom.
    EXPECT_HR(E_FAIL, LoadFirstLayer(layer, 500));
}

TEST(RestPersistence, OpensWhileTheServiceIsAway)
{
    const auto layer = MapLayer();
    Drawn(layer);
    const Bytes saved = SaveToBytes(layer);
    Control(L"fault?kind=status&count=99");
    TakeRequests();

    const auto loaded = As<ILayer>(LoadFromBytes(saved));
    EXPECT_FALSE(Get(loaded, &ILayer::get_Valid));
    EXPECT_PRED2(Contains, CurrentErrorText(), L"500");
    // The layer never reached its service, yet saving it must keep what the first stream held. The
    // last line of the test draws from these bytes once the fault is lifted.
    const Bytes savedAgain = SaveToBytes(loaded);
    // One request covers the load, the question for validity and the second save: a failed
    // connection is not retried by each of them.
    EXPECT_EQ(TakeRequests().size(), 1u);
    Control(L"fault");
    EXPECT_EQ(Drawn(As<ILayer>(LoadFromBytes(savedAgain))), Drawn(layer));
}

TEST(RestPersistence, ACutOrDamagedStreamNeverCrashes)
{
    Control(L"layers?ids=1,2");
    const auto map = MapLayer();
    Drawn(map);
    Control(L"fault?kind=status&count=99999");
    for (const auto& layer : {map, SubLayer(map, {0})})
    {
        const Bytes saved = SaveToBytes(layer);
        // The step keeps this to at most 150 places whatever the size: 3000 bytes give a step of
        // 21 and 143 places, while fewer than 150 bytes are tried one by one.
        for (size_t at = 0; at < saved.size(); at += 1 + saved.size() / 150)
        {
            // The cut is always shorter than the whole, and empty in the first round, so each must
            // be refused.
            EXPECT_THROW(LoadFromBytes(ByteView(saved).first(at)), ComFailure);
            Bytes damaged = saved;
            // Flips three bits, so the byte is sure to change: 0x01 becomes 0xC0.
            damaged[at] ^= 0xC1;
            ComPtr<ILayer> loaded;
            // The result is left unchecked on purpose: a changed letter in a name may well load.
            // What counts is that the call returns.
            LoadObject(loaded.PutVoid(), IidOf<ILayer>(), CreateObjectStream(CreateMemoryStream(damaged)));
        }
    }
}

// Each version adds fields at the end: the tile server in 2, dynamic layers in 3, the server object's name in 4.
TEST(RestPersistence, TheProxyReadsEachOlderVersionAndKeepsItsAnswers)
{
    for (short version = 1; version <= 4; ++version)
    {
        SCOPED_TRACE(version);
        const auto proxy = Create<IMapServerRESTImpl>(CLSID_MapServerREST);
        EXPECT_TRUE(LoadsOlderStream(proxy, [&](StreamWriter& out) {
            out << version << short{-1} << L"http://127.0.0.1:9/rest/services/Old/MapServer";
            out << L"" << LR"({"layers": [{"id": 0, "name": "Roads"}]})";
            out << L"" << LR"({"layers": [{"id": 0, "name": "Roads", "type": "Feature Layer"}]})";
            out << L"" << LR"({"layers": [{"layerId": 0, "legend": [{"label": "Road"}]}]})";
            if (version >= 2)
                out << L"http://127.0.0.1:9/tiles";
            if (version >= 3)
                out << LR"([{"id": 7, "name": "Added"}])" << L"" << L"";
            if (version >= 4)
                out << noObject;
        }));
        // Expects success even for an id that is not there, in which case the item stays null.
        const auto lookUp = [&](auto getter, long id) {
            ComPtr<IJSONObject> item;
            EXPECT_OK((proxy.Get()->*getter)(id, &item));
            return item;
        };
        // The type stands in the second stored answer and not in the first, so this shows which of
        // the two is read.
        EXPECT_EQ(Json::Text(lookUp(&IMapServerRESTImpl::get_LayerJSON, 0), L"type"), L"Feature Layer");
        EXPECT_TRUE(lookUp(&IMapServerRESTImpl::get_LegendJSON, 0));
        // Layer 7 comes from the dynamic layers alone, so versions 1 and 2 must give no name.
        EXPECT_EQ(Json::Text(lookUp(&IMapServerRESTImpl::get_ServiceLayerJSON, 7), L"name"),
                  version >= 3 ? std::optional<String>(L"Added") : std::nullopt);
    }
}

TEST(RestPersistence, ReadsEachVersionOfTheLayerToItsEnd)
{
    for (short version = 1; version <= 7; ++version)
    {
        SCOPED_TRACE(version);
        const auto layer = Create<ILayer>(CLSID_MapServerRESTLayer);
        EXPECT_TRUE(LoadsOlderStream(layer, [&](StreamWriter& out) { WriteLayer(out, version, 0); }));
        if (version < 5)
        {
            EXPECT_EQ(Get(SubLayer(layer, {0}), &ILayer::get_Name), L"Layer 3");
        }
        TakeRequests();
        Drawn(layer);
        // The value is the last field of a version 7 stream, so it arrives only if all before it
        // were read at their right width.
        EXPECT_EQ(TakeRequest(L"/export")[L"gdbVersion"], version >= 7 ? L"draft" : L"(none)");
    }
}

TEST(RestPersistence, ReadsEachVersionOfASublayerToItsEnd)
{
    for (short version = 1; version <= 7; ++version)
    {
        SCOPED_TRACE(version);
        const auto layer = Create<ILayer>(CLSID_MapServerRESTLayer);
        // Layer version 4 still holds its children in the form written here. The bool serves as
        // the number of group levels: 1 for versions 1 and 2, whose nested children come without a
        // class, and 0 after that.
        EXPECT_TRUE(LoadsOlderStream(layer, [&](StreamWriter& out) { WriteLayer(out, 4, version < 3, version); }));
        EXPECT_EQ(Get(SubLayer(layer, {0}), &ILayer::get_Name), version < 3 ? L"Layer 1" : L"Layer 3");
        TakeRequests();
        Drawn(layer);
        EXPECT_EQ(Contains(TakeRequest(L"/export")[L"layerDefs"], L"POP > 10"), version >= 2);
    }
}
