/*
 * Tests feature service layers against a sample service: building them from a name, saving and
 * loading them, drawing them, and reading them through the host program in a process of its own.
 * ExpectTheParkLayers is the common measure for a group, whether fresh, loaded or recovered from
 * an outage. Control makes the service fail on request, and the test that turns a fault on also
 * turns it off. The host tests first add a layer to park.plexa and then read rows from that
 * document.
 */
#include "ServiceFixtures.h"

#include "platform/Display.h"
#include "support/HostProcess.h"

namespace
{

// A name that cannot be written.
struct UnsavableName final : Extends<ComRoot, AlwaysDirtyPersistStream>
{
    // An unusual code, so the test that uses this name can tell that the very same error came back
    // through the extension's Save.
    HRESULT Save(IStream*, BOOL) noexcept override { return STG_E_MEDIUMFULL; }
    HRESULT Load(IStream*) noexcept override { return E_FAIL; }
};

void ExpectTheParkLayers(ILayer* group)
{
    const auto layers = ChildrenOf(group);
    ASSERT_EQ(layers.size(), 4u);
    const auto trees = Require<IFeatureLayer>(layers[0]);
    EXPECT_EQ(Get(trees, &ILayer::get_Name), String(L"Trees"));
    EXPECT_EQ(Get(As<ILayerGeneralProperties>(group), &ILayerGeneralProperties::get_Description),
              String(L"A sample feature service"));
    EXPECT_EQ(PropertyText(Get(FindExtension<IExtensionProperties>(group), &IExtensionProperties::get_Properties),
                           L"CopyrightText"),
              String(L"Sample data"));
    EXPECT_TRUE(Get(As<ITimeData>(trees), &ITimeData::get_HasTimeInfo));
    // The second layer serves as the counterexample, so a layer that claims time information
    // regardless would be noticed.
    EXPECT_FALSE(Get(As<ITimeData>(layers[1]), &ITimeData::get_HasTimeInfo));
    EXPECT_EQ(ReadRows(Get(trees, &IFeatureLayer::get_FeatureClass)).size(), 4u);

    ComPtr<IFeatureTemplate> pine;
    ASSERT_OK(FindExtension<IFeatureTemplateSet>(trees)->get_Template(1, &pine));
    Variant order;
    EXPECT_OK(pine->GetDefaultValue(BString(L"Order_"), &order));
    // Joins the template's name with its default value, so one comparison checks both: Pine and 1
    // give Pine1.
    EXPECT_EQ(Concat(Get(pine, &IFeatureTemplate::get_Name), ToText(order)), String(L"Pine1"));

    const auto relationships = Remaining<IRelationshipClass>(
        Get(As<IRelationshipCollection>(trees), &IRelationshipCollection::get_RelationshipClasses));
    ASSERT_EQ(relationships.size(), 1u);
    EXPECT_EQ(Get(As<IDataset>(relationships[0]), &IDataset::get_Name), String(L"TreesInspections3"));
    EXPECT_EQ(Get(relationships[0], &IRelationshipClass::get_DestinationPrimaryKey), String(L"Tree"));
    EXPECT_EQ(Get(relationships[0], &IRelationshipClass::get_ForwardLabel), String(L"Inspections"));
    // Reads rows through the relationship, which shows that its destination is a table that can be
    // used and not just a name.
    EXPECT_EQ(ReadRows(Get(relationships[0], &IRelationshipClass::get_DestinationClass)).size(), 3u);
}

TEST(FeatureLayers, TheFactoryTakesOnlyFeatureServices)
{
    const auto factory = Create<ILayerFactory>(CLSID_FeatureServerLayerFactory);
    const auto name = MakeServerObjectName(SampleUrl());
    // Neither VARIANT_TRUE nor VARIANT_FALSE, so the check below proves that the call wrote an
    // answer.
    VARIANT_BOOL can = 7;
    // The factory itself serves as an object that is no server name.
    EXPECT_HR(S_FALSE, factory->CanCreate(factory, &can));
    EXPECT_EQ(can, VARIANT_FALSE);
    EXPECT_OK(factory->CanCreate(name, &can));
    EXPECT_EQ(can, VARIANT_TRUE);
    // The same name with its type in small letters is turned down, yet the call succeeds: the
    // refusal is in the answer, not in the result.
    name->put_Type(BString(L"featureserver"));
    EXPECT_OK(factory->CanCreate(name, &can));
    EXPECT_EQ(can, VARIANT_FALSE);
}

TEST(FeatureLayers, AreBuiltWholeAndComeBackFromADocumentWithTheirCredentials)
{
    // Declared outside the block so that the bytes outlive the layers. These are released at its
    // end, and what is loaded afterwards cannot lean on them.
    Bytes document;
    {
        const auto built = MakeServiceLayers(MakeServerObjectName(SampleUrl(L"Secure/Park"), L"demo", L"open sesame"));
        // The slash in the service's path becomes a backslash in the group's name.
        EXPECT_EQ(Get(built.group, &ILayer::get_Name), String(L"Secure\\Park"));
        EXPECT_EQ(ReadRows(built.tables.at(0)).size(), 3u);
        ExpectTheParkLayers(built.group);
        document = SaveToBytes(built.group);
        // Saved as version 4, the group comes back without its edit extension.
        EXPECT_FALSE(FindExtension<IFeatureServiceEditExtension>(SaveAndLoad<ILayer>(built.group, 4)));
    }
    // The password has to be in the document for the service to open again, but must not be
    // readable there.
    EXPECT_FALSE(IsReadableIn(document, L"open sesame"));
    ExpectTheParkLayers(Require<ILayer>(LoadFromBytes(document)));

    // While the service is down the document loads, and is saved again as it was.
    Control(L"fault?kind=status&count=1000");
    const auto group = LoadFromBytes(document);
    EXPECT_FALSE(Get(ChildrenOf(group).at(0), &ILayer::get_Valid));
    // Compares the sizes only. A layer that could not reach its service and dropped its state
    // would make the second document shorter.
    EXPECT_EQ(SaveToBytes(group).size(), document.size());
    Control(L"fault");
    // The same group object is used, so the layers must recover by themselves, without being
    // loaded again.
    ExpectTheParkLayers(Require<ILayer>(group));
}

TEST(FeatureLayers, OneLayerOrTableCanBeAskedForById)
{
    const auto name = MakeServerObjectName(SampleUrl(L"Sync/Park"));
    const auto table = MakeServiceLayers(name, L"4");
    // Id 4 is a table, so the group has no layers and the table is handed over separately.
    EXPECT_TRUE(ChildrenOf(table.group).empty());
    EXPECT_EQ(table.tables.size(), 1u);
    EXPECT_TRUE(Get(FindExtension<IFeatureServiceEditExtension>(table.group),
                    &IFeatureServiceEditExtension::get_IsSyncEnabled));

    const auto trees = ChildrenOf(MakeServiceLayers(name, L"0").group);
    ASSERT_EQ(trees.size(), 1u);
    const auto relationships =
        Get(As<IRelationshipCollection>(trees[0]), &IRelationshipCollection::get_RelationshipClasses);
    // Asked for alone, the layer comes without the table at the other end, and so without the
    // relationship.
    EXPECT_TRUE(Remaining<IRelationshipClass>(relationships).empty());
    EXPECT_THROW(MakeServiceLayers(name, L"9"), ComFailure);
}

TEST(FeatureLayers, ExtensionsRefuseNewerStreamsAndReportAFailedSave)
{
    for (const CLSID& clsid : {CLSID_FeatureServiceEditExtension, CLSID_FeatureServiceLayerEditExtension})
    {
        Bytes bytes = SaveToBytes(Create<IUnknown>(clsid));
        EXPECT_TRUE(LoadFromBytes(bytes));
        // The bytes start with the class id, and the stream's version follows it. Setting its low
        // byte to 2 makes the stream newer than the code knows; the load just before shows that
        // the bytes were sound until then.
        bytes.at(sizeof(CLSID)) = 2;
        EXPECT_THROW(LoadFromBytes(bytes), ComFailure);
    }
    const auto extension = Create<IFeatureServiceLayerEditExtension>(CLSID_FeatureServiceLayerEditExtension);
    extension->putref_FeatureClassName(Make<UnsavableName>());
    EXPECT_HR(STG_E_MEDIUMFULL, As<IPersistStream>(extension)->Save(CreateMemoryStream(), FALSE));
}

TEST(FeatureLayers, ADocumentLoadsAfterALayerHasLostItsServiceId)
{
    const auto group = MakeServiceLayers(MakeServerObjectName(SampleUrl()), L"0").group;
    const auto layer = Require<ILayerExtensions>(ChildrenOf(group).at(0));
    // Takes off the last extension. The next line confirms that it was the one with the service
    // id, without which the test would prove nothing.
    ASSERT_OK(layer->RemoveExtension(Get(layer, &ILayerExtensions::get_ExtensionCount) - 1));
    ASSERT_FALSE(FindExtension<IFeatureServiceLayerEditExtension>(layer));
    EXPECT_EQ(ChildrenOf(SaveAndLoad<ILayer>(group)).size(), 1u);
}

TEST(FeatureLayers, ADamagedLayerLoadsOrFailsButNeverCrashes)
{
    const Bytes whole = SaveToBytes(ChildrenOf(MakeServiceLayers(MakeServerObjectName(SampleUrl())).group).at(0));
    // Tries each third position, 0, 3, 6 and so on, which keeps the run short and still reaches
    // all parts of the stream.
    for (size_t at = 0; at < whole.size(); at += 3)
    {
        // A stream cut off at any of these places must be refused, since no shorter one is a whole
        // layer.
        EXPECT_THROW(LoadFromBytes(ByteView(whole).first(at)), ComFailure) << at;
        Bytes damaged = whole;
        // Turns over all eight bits, so the byte is sure to differ.
        damaged[at] ^= 0xFF;
        try
        {
            // Saves what was loaded, as damage may show only when the layer is used. Loading and
            // ComFailure are both accepted; another exception fails the test.
            SaveToBytes(LoadFromBytes(damaged));
        }
        catch (const ComFailure&)
        {
        }
    }
}

TEST(FeatureLayers, DrawInTheColoursOfTheirRenderers)
{
    const auto group = MakeServiceLayers(MakeServerObjectName(SampleUrl())).group;
    // The map covers 10 degrees each way, from 8 to 18 and from 47 to 57, on 200 by 200 pixels,
    // which makes 20 pixels to a degree.
    const auto display = CreateBitmapDisplay({200, 200, {8, 47, 18, 57}, SpatialReferenceFromCode(4326)});
    ASSERT_OK(group->Draw(geographyPhase, display, nullptr));
    HDC context = nullptr;
    display->get_DeviceContext(&context);
    const auto colorAt = [&](double x, double y) {
        // Pixel rows count downwards, so y is measured from the top edge at 57. The point 10.5,
        // 50.25 lies at pixel 50, 135.
        return GetPixel(context, std::lround((x - 8) * 20), std::lround((57 - y) * 20));
    };
    EXPECT_EQ(colorAt(10.5, 50.25), RGB(200, 120, 0));
    EXPECT_EQ(colorAt(12, 52), RGB(0, 90, 40));
    EXPECT_EQ(colorAt(10, 53.5), RGB(190, 230, 180));
    EXPECT_EQ(colorAt(11.25, 50.75), RGB(255, 255, 255)) << "the hole in the park";
}

TEST(FeatureHost, ReadsASecuredServiceInAnotherProcess)
{
    const std::vector<String> add = {L"add", L"park.plexa", L"feature", SampleUrl(L"Secure/Park"), L"--user", L"demo"};
    // Run without a password first: the host must fail and say what is missing.
    const HostOutcome refused = RunHost(add);
    EXPECT_NE(refused.exitCode, 0u);
    EXPECT_TRUE(Contains(refused.errors, L"password")) << ToUtf8(refused.errors);

    // The child process inherits the environment, so the password need not be on the command line.
    // It is removed right after the run, and the rows below can be read only with what the
    // document stores.
    SetEnvironmentVariableW(L"PLEXA_PASSWORD", L"open sesame");
    const HostOutcome added = RunHost(add);
    SetEnvironmentVariableW(L"PLEXA_PASSWORD", nullptr);
    ASSERT_EQ(added.exitCode, 0u) << ToUtf8(added.errors);

    const HostOutcome rows = RunHost({L"rows", L"park.plexa", L"4", L"--where", L"Finding = 'Sound'"});
    EXPECT_EQ(rows.errors, String());
    EXPECT_EQ(String(Trim(rows.output)),
              String(LR"({"attributes":{"OBJECTID":1,"Tree":"{00000000-0000-4000-8000-000000000001}",)"
                     LR"("Finding":"Sound","Day":1577836800000}})"));
    // A query that the service rejects must reach the user in the service's words and make the
    // host fail.
    const HostOutcome wrong = RunHost({L"rows", L"park.plexa", L"0", L"--where", L"Nothing = 1"});
    EXPECT_NE(wrong.exitCode, 0u);
    EXPECT_TRUE(Contains(wrong.errors, L"Invalid query")) << ToUtf8(wrong.errors);
}

TEST(FeatureHost, TellsTheUserOfTheRecordLimit)
{
    ASSERT_EQ(RunHost({L"add", L"park.plexa", L"feature", SampleUrl(L"Limited/Park")}).exitCode, 0u);
    const HostOutcome rows = RunHost({L"rows", L"park.plexa", L"0"});
    // Reaching the limit is a warning, not a failure: the exit code stays 0, the rows go to the
    // output, and the notice goes to the errors.
    EXPECT_EQ(rows.exitCode, 0u);
    EXPECT_EQ(DelimitedList(rows.output, L'\n').size(), 2u);
    EXPECT_TRUE(Contains(rows.errors, L"record limit")) << ToUtf8(rows.errors);
}

} // namespace
