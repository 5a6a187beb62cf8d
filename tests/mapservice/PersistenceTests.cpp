/*
 * Saves layers and sublayers, loads them again and compares their trees, properties, requests and
 * pictures. Between saving and loading, some tests change the service or take it down, because a
 * loaded layer has to fit its stored settings to what the server says now. Others write the stream
 * of each version by hand, field by field, or damage single bytes of a saved document. The sample
 * service has the tree Towns 0, Land 1 with Roads 2 and Parcels 3, and Lakes 4; SubLayer takes
 * positions in that tree, ShowSublayers takes ids.
 */
#include "ServerTesting.h"

#include "platform/TiledRaster.h"

namespace
{

long LegendCount(ILayer* sublayer)
{
    return Get(Require<ILegendInfo>(sublayer), &ILegendInfo::get_LegendGroupCount);
}

// Loads an object from the start of the stream and checks that it reads exactly its own bytes. If
// it stopped early, whatever follows it in a document would be read from the wrong place.
ComPtr<IUnknown> LoadAs(REFCLSID clsid, IStream* stream, HRESULT expected = S_OK)
{
    const auto object = Create<IPersistStream>(clsid);
    Rewind(stream);
    EXPECT_HR(expected, object->Load(stream));
    BYTE beyond;
    // After a successful load even one more byte must be refused. After an expected failure the
    // position means nothing and is not checked.
    EXPECT_TRUE(FAILED(expected) || FAILED(KvStreamRead(stream, &beyond, 1)));
    return object;
}

} // namespace

TEST(Persistence, KeepsTheSettingsWhileTheServiceGainsAndLosesLayers)
{
    const auto layer = ServerLayer();
    const auto towns = SubLayer(layer, {0});
    SubLayer(layer, {1, 0})->put_Visible(VARIANT_FALSE);
    SetExpression(SubLayer(layer, {1, 1}), L"POP > 20");
    Require<ITimeDataDisplay>(towns)->put_TimeOffset(1);
    Require<ITimeDataDisplay>(towns)->put_TimeOffsetUnits(tolmTimeUnitsDays);
    Require<IMapServerSublayer>(towns)->put_Option2(VARIANT_TRUE);
    Require<ILayerEffects>(layer)->put_Transparency(30);
    Require<IServiceLayerImageFormat>(layer)->put_CurrentImageFormat(5);
    const auto display = CountyDisplay();
    SetTime(display, MakeTimeInstant(firstDay + day));
    const Picture expected = Drawn(layer, display);
    // Kept whole, so that every parameter of the export can be compared after loading, not just
    // the settings made above.
    const LoggedRequest sent = TakeRequest(L"/export");
    const Bytes document = SaveToBytes(layer);

    const auto same = As<ILayer>(LoadFromBytes(document));
    EXPECT_EQ(Drawn(same, display), expected);
    EXPECT_EQ(Json::ToString(TakeRequest(L"/export").parameters), Json::ToString(sent.parameters));
    EXPECT_EQ(Get(Require<ITimeData>(SubLayer(same, {0})), &ITimeData::get_UseTime), VARIANT_TRUE);
    EXPECT_EQ(Get(Require<IMapServerSublayer>(SubLayer(same, {0})), &IMapServerSublayer::get_Option2), VARIANT_TRUE);

    // The service now lists a new layer 5 first and no longer has layer 4, so positions have
    // shifted and only ids can match the stored settings.
    Control(L"layers?ids=5,0,1,2,3");
    const auto changed = As<ILayer>(LoadFromBytes(document));
    EXPECT_EQ(TreeOf(changed), L"Reserves,Towns,Land(Roads,Parcels)");
    Drawn(changed, display);
    const LoggedRequest request = TakeRequest(L"/export");
    // Layer 5 was never saved and appears as the server gives it. Roads, id 2, is still hidden,
    // though its group has moved.
    EXPECT_EQ(request[L"layers"], L"show:5,0,3");
    EXPECT_EQ(request[L"layerDefs"], LR"({"3":"POP > 20"})");
    EXPECT_EQ(request[L"time"], sent[L"time"]);
    EXPECT_TRUE(Contains(request[L"layerTimeOptions"], L"tolmTimeUnitsDays"));
}

TEST(Persistence, GivesARenamedLayerTheServersSettings)
{
    const auto layer = ServerLayer();
    SubLayer(layer, {2})->put_Visible(VARIANT_FALSE);
    Control(Concat(L"description?layers=", PercentEncode(LR"([{"id": 4, "name": "Ponds"}])")));
    // Lakes, id 4, was saved as hidden. Under the new name the id alone is no match, so the stored
    // setting is dropped and the layer is visible.
    EXPECT_TRUE(Get(SubLayer(SaveAndLoad<ILayer>(layer), {0}), &ILayer::get_Visible));
}

TEST(Persistence, BringsBackSublayersThatWereTakenOut)
{
    const auto layer = ServerLayer();
    // An id given twice counts once: only Roads leaves the group.
    ShowSublayers(SubLayer(layer, {1}), false, {2, 2});
    ShowSublayers(layer, false, {0});
    // An empty list is an error and must change nothing, as the tree below confirms.
    EXPECT_HR(E_INVALIDARG, ShowSublayers(layer, false, {}));
    const auto loaded = SaveAndLoad<ILayer>(layer);
    EXPECT_EQ(TreeOf(loaded), L"Land(Parcels),Lakes");
    // Position 0 is Land here, because Towns is still out.
    ShowSublayers(SubLayer(loaded, {0}), true, {2});
    ShowSublayers(loaded, true, {0});
    // The sublayers return to their old places, not to the end of the list.
    EXPECT_EQ(TreeOf(loaded), L"Towns,Land(Roads,Parcels),Lakes");
}

TEST(Persistence, KeepsTheLayersSettingsWhenEverySublayerWasTakenOut)
{
    const auto layer = ServerLayer();
    // These are the three top entries; taking out Land takes its members along.
    ASSERT_OK(ShowSublayers(layer, false, {0, 1, 4}));
    ASSERT_OK(Require<IQuorvel>(layer)->putref_TransparentColor(MakeColor(lakeBlue)));
    ASSERT_OK(Require<IQuorvelImpl2>(layer)->putref_MapBackgroundColor(MakeColor(townRed)));
    ASSERT_OK(Require<ITimeData>(layer)->put_UseTime(VARIANT_FALSE));
    ASSERT_OK(Require<ITimeDataDisplay>(layer)->put_TimeInterval(6));
    ASSERT_OK(Require<ITimeDataDisplay>(layer)->put_TimeIntervalUnits(tolmTimeUnitsHours));
    ASSERT_OK(Require<ILayerGeneralProperties>(layer)->put_Description(BString(L"Mine")));
    // Each scale is set twice because the value before the last one is stored too: 1000 then 2000
    // leaves 1000 as the previous minimum, and 100 then 50 leaves 100 as the previous maximum.
    for (const double scale : {1000, 2000})
        ASSERT_OK(layer->put_MinimumScale(scale));
    for (const double scale : {100, 50})
        ASSERT_OK(layer->put_MaximumScale(scale));

    const auto loaded = SaveAndLoad<ILayer>(layer);
    EXPECT_EQ(TreeOf(loaded), L"");
    EXPECT_EQ(Get(Get(Require<IQuorvel>(loaded), &IQuorvel::get_TransparentColor), &IColor::get_RGB), lakeBlue);
    EXPECT_EQ(Get(Get(Require<IQuorvel>(loaded), &IQuorvel::get_MapBackgroundColor), &IColor::get_RGB), townRed);
    EXPECT_EQ(Get(Require<ITimeData>(loaded), &ITimeData::get_UseTime), VARIANT_FALSE);
    EXPECT_EQ(Get(Require<ITimeDataDisplay>(loaded), &ITimeDataDisplay::get_TimeInterval), 6);
    EXPECT_EQ(Get(Require<ITimeDataDisplay>(loaded), &ITimeDataDisplay::get_TimeIntervalUnits), tolmTimeUnitsHours);
    const auto general = Require<ILayerGeneralProperties>(loaded);
    EXPECT_EQ(Get(general, &ILayerGeneralProperties::get_Description), L"Mine");
    EXPECT_EQ(Get(general, &ILayerGeneralProperties::get_PreviousMinimumScale), 1000);
    EXPECT_EQ(Get(general, &ILayerGeneralProperties::get_PreviousMaximumScale), 100);
}

TEST(Persistence, LosesNothingWhileTheServerIsDown)
{
    const auto layer = ServerLayer();
    SetExpression(SubLayer(layer, {1, 1}), L"POP > 20");
    // Asking for the legend before saving matters: it puts the legend into the document, from
    // where the loads below have to take it.
    EXPECT_EQ(LegendCount(SubLayer(layer, {0})), 1);
    const Bytes document = SaveToBytes(layer);

    // Only legend requests fail, and for so many times that a repeated attempt cannot succeed.
    Control(L"fault?kind=error&match=legend&count=1000");
    EXPECT_EQ(LegendCount(SubLayer(As<ILayer>(LoadFromBytes(document)), {0})), 1);

    TakeServerDown();
    const auto loaded = As<ILayer>(LoadFromBytes(document));
    // The layer loads without its server but is not valid, and its sublayers and legend come from
    // the document alone.
    EXPECT_FALSE(Get(loaded, &ILayer::get_Valid));
    EXPECT_EQ(LegendCount(SubLayer(loaded, {0})), 1);
    // An equal size shows that saving without a connection leaves nothing out.
    EXPECT_EQ(SaveToBytes(loaded).size(), document.size());
    const Bytes again = SaveToBytes(loaded);
    // Lifts the fault. The document written while the server was down then has to draw like the
    // original layer.
    Control(L"fault");
    EXPECT_EQ(Drawn(As<ILayer>(LoadFromBytes(again))), Drawn(layer));
}

TEST(Persistence, WritesWhatEachDocumentVersionKnows)
{
    const auto layer = ServerLayer();
    SetExpression(SubLayer(layer, {0}), L"POP > 20");
    Require<IRasterResamplingControl>(layer)->put_ResamplingType(2);
    Require<IServiceLayerImageFormat>(layer)->put_CurrentImageFormat(1);
    Require<ITimeData2>(layer)->put_HasLiveData(VARIANT_TRUE);
    // There is no version 0, so nothing comes back.
    EXPECT_FALSE(SaveAndLoad<ILayer>(layer, 0));
    for (long version = 1; version <= 5; ++version)
    {
        SCOPED_TRACE(version);
        const auto loaded = SaveAndLoad<ILayer>(layer, version);
        // Each setting has a first version that stores it: the expression 2, the resampling 3, the
        // image format 4 and the live data 5. In an older version it is lost and the loaded layer
        // has its default, such as 13 for the format.
        EXPECT_EQ(Get(As<IMapServerSublayer2>(SubLayer(loaded, {0})), &IMapServerSublayer2::get_DefinitionExpression),
                  version >= 2 ? L"POP > 20" : L"");
        EXPECT_EQ(Get(As<IRasterResamplingControl>(loaded), &IRasterResamplingControl::get_ResamplingType),
                  version >= 3 ? 2 : 1);
        EXPECT_EQ(Get(As<IQuorvelImpl2>(loaded), &IQuorvelImpl2::QueryRequestSetting), version >= 4 ? 1 : 13);
        EXPECT_EQ(Get(As<ITimeData2>(loaded), &ITimeData2::get_HasLiveData), ToVariantBool(version == 5));
    }
}

TEST(Persistence, ReadsEveryVersionOfTheLayerToItsEnd)
{
    const ComPtr<IUnknown> none;
    const std::vector<long> ids{4};
    for (short version = 1; version <= 15; ++version)
    {
        SCOPED_TRACE(version);
        const auto stream = CreateMemoryStream();
        StreamWriter out(stream);
        // Writes the fields only from the given version on; && skips the whole fold for older
        // ones. The order of these calls is the layout of the stream, so a field must not be
        // moved.
        const auto since = [&](short first, const auto&... fields) { version >= first && (out << ... << fields); };
        // The types of the literals matter, since they decide what is written: a short in place of
        // a long would shift everything after it.
        since(1, version, L"Old", L"", L"County", MakeServerObjectName(MapUrl()), VARIANT_TRUE, VARIANT_TRUE,
              VARIANT_FALSE);
        since(1, 9e6, 0.0, 7.0, short{25}, short{0}, short{0}, short{0}, 0L, none);
        // Not every field lasts: these two lists exist only before version 4, and the short below
        // only in version 2.
        if (version < 4)
            out << 1L << ids << 2L << ids;
        since(1, VARIANT_TRUE);
        since(2, L"Text");
        if (version == 2)
            out << short{1};
        since(3, 1.0, 2.0);
        since(5, 0L);
        // From version 6 on these are the ids of sublayers that were taken out, which is why Lakes
        // is missing from the tree below.
        since(6, ids);
        since(7, short{0});
        since(8, 3L);
        since(9, 0L);
        since(10, false);
        since(11, none, 4L);
        since(12, VARIANT_TRUE, 2.0);
        since(13, 5L);
        since(14, VARIANT_TRUE);

        // Version 15 is newer than the newest that can be read and must be refused, not read in
        // part.
        const auto layer = As<ILayer>(LoadAs(CLSID_Quorvel, stream, version == 15 ? E_FAIL : S_OK));
        if (version == 15)
            continue;
        EXPECT_EQ(Get(As<ILayerEffects>(layer), &ILayerEffects::get_Transparency), 25);
        EXPECT_EQ(TreeOf(layer), version >= 6 ? L"Towns,Land(Roads,Parcels)" : L"Towns,Land(Roads,Parcels),Lakes");
        // The 4 written for version 11 is the image format; older streams leave it at 13.
        EXPECT_EQ(Get(As<IQuorvelImpl2>(layer), &IQuorvelImpl2::QueryRequestSetting), version >= 11 ? 4 : 13);
    }
}

TEST(Persistence, ReadsEveryVersionOfASublayerToItsEnd)
{
    const ComPtr<IUnknown> none;
    for (short version = 1; version <= 12; ++version)
    {
        SCOPED_TRACE(version);
        const auto stream = CreateMemoryStream();
        StreamWriter out(stream);
        // Works as in the test above. Version 2, for example, writes the two groups for version 1,
        // the text and one extra short.
        const auto since = [&](short first, const auto&... fields) { version >= first && (out << ... << fields); };
        since(1, version, 3L, L"Parcels", VARIANT_FALSE, 0.0, 0.0, short{0}, short{0}, short{0}, short{0});
        since(1, 0L, 0L, none, none, none, VARIANT_TRUE);
        since(2, L"Text");
        if (version == 2)
            out << short{1};
        since(3, 1.0, 2.0);
        since(4, L"", L"NAME");
        since(5, L"POP > 1");
        since(6, -1L);
        since(7, VARIANT_TRUE);
        since(8, 0L);
        since(9, VARIANT_TRUE, VARIANT_TRUE);
        since(10, VARIANT_TRUE);
        since(11, 2.0, 5L);

        // The last readable version of a sublayer is 11, so 12 has to fail.
        const auto sublayer = LoadAs(CLSID_MapServerFindSublayer, stream, version == 12 ? E_FAIL : S_OK);
        if (version == 12)
            continue;
        EXPECT_EQ(Get(As<IFind>(sublayer), &IFind::get_DisplayField), version >= 4 ? L"NAME" : L"");
        // Version 11 stores the offset 2.0 with the unit 5; before that the unit keeps its default
        // of 4.
        EXPECT_EQ(Get(As<ITimeDataDisplay>(sublayer), &ITimeDataDisplay::get_TimeOffsetUnits), version >= 11 ? 5 : 4);
    }
}

TEST(Persistence, AdjustsOlderConnections)
{
    const auto name = MakeServerObjectName(MapUrl());
    const auto properties = ConnectionPropertiesOf(name);
    // The three properties have to be on the connection before the layer takes the name.
    SetProperty(properties, L"MapNameFor92", L"Shire");
    SetProperty(properties, L"ANONYMOUS", false);
    SetProperty(properties, L"checkForAuthentication", true);
    const auto layer = Create<IDataLayer>(CLSID_Quorvel);
    layer->putref_DataSourceName(As<IName>(name));

    ComPtr<IServerObjectName> loadedName;
    BString mapName;
    SaveAndLoad<IQuorvel>(layer, 2)->GetConnectionInfo(&loadedName, nullptr, &mapName);
    EXPECT_EQ(mapName.Text(), L"Shire");
    // The map name has moved from the property into the layer's own connection information, and
    // the property must not remain beside it. VT_EMPTY means that it has no value.
    EXPECT_EQ(PropertyOf(ConnectionPropertiesOf(loadedName), L"MapNameFor92").vt, VT_EMPTY);
    EXPECT_EQ(PropertyOf(ConnectionPropertiesOf(loadedName), L"ANONYMOUS").vt, VT_EMPTY);
}

TEST(Persistence, SurvivesDamagedDocumentsAndDescriptions)
{
    const auto layer = ServerLayer(L"CachedCounty");
    // Called for its effect: the legend becomes part of what is saved and then damaged.
    LegendCount(SubLayer(layer, {0}));
    const Bytes document = SaveToBytes(layer);
    Bytes binaries;
    ASSERT_OK(File::Read(BinariesOf(layer), binaries));
    const auto display = CreateBitmapDisplay({32, 32, {0, 0, 10240, 10240}, SpatialReferenceFromCode(webMercatorCode)});
    // Has no expectations: a damaged document may load or not, and Draw may fail. The test only
    // asks that the process survives.
    const auto use = [&](ByteView bytes) {
        const auto stream = CreateObjectStream(CreateMemoryStream({bytes.begin(), bytes.end()}));
        if (const auto loaded = StreamReader(stream).Read<ComPtr<ILayer>>())
        {
            TreeOf(loaded);
            loaded->Draw(geographyPhase, display, nullptr);
        }
    };
    // Takes its own copy and flips two bits of one byte at step percent of the length: with 250
    // bytes and step 30 that is byte 75. The original stays whole, so damage does not add up over
    // the steps.
    const auto spoil = [](Bytes bytes, size_t step) { return bytes[bytes.size() * step / 100] ^= 0x81, bytes; };
    for (size_t step = 0; step < 100; ++step)
    {
        // The stored file is damaged first, so the intact document meets bad binaries, and from
        // step 20 on both are damaged at once.
        File::Write(BinariesOf(layer), spoil(binaries, step));
        use(document);
        // Beyond the server's address, which would lead elsewhere.
        if (step >= 20)
            use(spoil(document, step));
    }
}
