#include "OfflineFixtures.h"

#include "featureservice/offline/LocalNames.h"
#include "platform/Settings.h"
#include "support/HostProcess.h"

#include <regex>

namespace
{

// Gives null unless the first layer takes part in exactly one relationship class, so one left over
// from before a switch is noticed as well as a missing one.
ComPtr<IRelationshipClass> OnlyRelationship(const Map& map)
{
    const auto classes = Remaining<IRelationshipClass>(Get(Require<IRelationshipCollection>(ChildrenOf(map.group)[0]),
                                                           &IRelationshipCollection::get_RelationshipClasses));
    return classes.size() == 1 ? classes[0] : nullptr;
}

// Origin and destination tell what the relationship joins: "Trees0 Inspections4" are the classes
// of the copy, "0 4" those of the service.
String RelatedNames(const Map& map)
{
    const auto relationship = OnlyRelationship(map);
    return Concat(NameOf(Get(relationship, &IRelationshipClass::get_OriginClass)), L" ",
                  NameOf(Get(relationship, &IRelationshipClass::get_DestinationClass)));
}

std::vector<std::vector<String>> AllRows(const Map& map)
{
    std::vector<std::vector<String>> rows;
    for (size_t id = 0; id < 5; ++id)
        rows.push_back(ReadRows(map.Shown(id)));
    return rows;
}

// Gives the ids in the order in which the rows are read. Without a filter that is the whole table.
std::vector<long> IdsOf(ITable* table, IQueryFilter* filter = nullptr)
{
    std::vector<long> ids;
    for (const String& row : ReadRows(table, filter))
        ids.push_back(*Json::Long(Json::Object(Json::ParseObject(row), L"attributes"), L"OBJECTID"));
    return ids;
}

Bytes ReadSandboxFile(TextView name)
{
    Bytes bytes;
    ThrowIfFailed(File::Read(FileSystemPath::Append(SandboxFolder(), name), bytes));
    return bytes;
}

void ExpectHost(const std::vector<String>& arguments)
{
    const HostOutcome outcome = RunHost(arguments);
    EXPECT_EQ(outcome.exitCode, 0u) << ToUtf8(outcome.errors);
}

// The whole text must be 32 capital hexadecimal digits, without braces or hyphens.
bool IsGuidText(TextView text)
{
    return std::regex_match(ToUtf8(text), std::regex("[0-9A-F]{32}"));
}

using TakeOffline = OnBothRoads;
INSTANTIATE_TEST_SUITE_P(, TakeOffline, bothRoads, RoadName);

TEST_P(TakeOffline, CopiesEveryValueAndTheSchema)
{
    // The expected rows come from the same service on both roads, so the two kinds of copy are
    // also held to the same values.
    const auto expected = AllRows(Map(Site(L"Park").Url()));
    const Site site(GetParam());
    Bytes document;
    {
        const Map map(site.Url());
        ASSERT_OK(map.TakeOffline());
        EXPECT_HR(E_FAIL, map.TakeOffline());
        document = map.Save();
    }
    // All that follows reads a loaded document, so the link to the copy must have been saved along
    // with the layers.
    const Map map(document);
    EXPECT_EQ(AllRows(map), expected);
    // Copied classes end in the id of their layer, here 2, as Trees0 and Inspections4 do.
    EXPECT_EQ(NameOf(map.Shown(2)), L"Nest_sites2");

    const auto subtypes = Require<ISubtypes>(map.Shown(0));
    BString name;
    ComPtr<IFieldDomain> domain;
    EXPECT_OK(subtypes->GetSubtypeName(2, &name));
    EXPECT_EQ(name.Text(), L"Pine");
    // Subtype 2 has a domain of its own for Height, "Pine heights", while the field as a whole has
    // "Heights". The copy must keep both apart.
    EXPECT_OK(subtypes->GetDomain(2, BString(L"Height"), &domain));
    EXPECT_EQ(Get(domain, &IFieldDomain::get_Name), L"Pine heights");
    const auto workspace = Get(Require<IDataset>(subtypes), &IDataset::get_Workspace);
    EXPECT_OK(Require<IWorkspaceDomains>(workspace)->FindDomain(BString(L"Health"), &domain));
    const auto fields = Get(map.Shown(0), &IClass::get_Fields);
    EXPECT_EQ(
        Get(Get(FieldAt(fields, FieldIndex(fields, L"Height")), &IFieldInfo::get_Domain), &IFieldDomain::get_Name),
        L"Heights");

    if (!HasServerReplica())
    {
        EXPECT_EQ(RelatedNames(map), L"Trees0 Inspections4");
        AddRow(map.Shown(3), L"{}");
        // The row was added without any values, so the copy itself must have filled in Creator.
        EXPECT_FALSE(Contains(ReadRows(map.Shown(3)).back(), L"\"Creator\":null"));
    }
    ASSERT_OK(map.Synchronize());
    EXPECT_EQ(RelatedNames(map), L"0 4");
}

TEST_P(TakeOffline, AnAreaLimitsFeaturesButNotTables)
{
    const Map map(Site(GetParam()).Url());
    // The box is made in degrees and then projected to metres. Tree 3 is found just if the copying
    // heeds the spatial reference that the area brings along.
    const auto area = MakeEnvelope({11.5, 51.5, 12.5, 52.5}, SpatialReferenceFromCode(4326));
    ASSERT_OK(area->Project(SpatialReferenceFromCode(3857)));
    ASSERT_OK(map.TakeOffline(nullptr, area));
    EXPECT_EQ(IdsOf(map.Shown(0)), std::vector<long>{3});
    // The inspections have no geometry to compare with the area, so all three rows come.
    EXPECT_EQ(IdsOf(map.Shown(4)).size(), 3u);
}

TEST_P(TakeOffline, AnyFailedRequestLeavesAllAsItWas)
{
    const Site site(GetParam());
    const Map map(site.Url());
    // All attempts share this workspace and map, so anything that a failed attempt leaves behind
    // is there to disturb the next.
    const auto workspace = NewGeodatabase();
    const TextView kinds[] = {L"error", L"status"};
    size_t index = 0;
    for (;; ++index)
    {
        site.Spoil(kinds[index % 2], index);
        const HRESULT result = map.TakeOffline(workspace);
        // The loop ends when the spoiled request was not reached. If a full run takes 12 requests,
        // the indexes 0 to 11 fail, and at index 12 the 12 requests seen end it with the map
        // offline.
        if (site.TakeRequests().size() <= index)
            break;
        ASSERT_TRUE(FAILED(result)) << index;
        ASSERT_FALSE(map.IsOffline());
        ASSERT_EQ(NameOf(map.Shown(0)), L"0");
        ASSERT_EQ(RelatedNames(map), L"0 4");
        // A replica that the service made before the failure must have been removed again.
        ASSERT_EQ(site.ReplicaCount(), 0);
    }
    EXPECT_GT(index, 9u);
    EXPECT_TRUE(map.IsOffline());
    EXPECT_EQ(IdsOf(map.Shown(0)), (std::vector<long>{1, 2, 3, 4}));
}

// Each run is killed while it waits for one more answer than the run before. The document stays as it was, the next
// run takes the service offline, and the service forgets the replicas that the killed runs began.
TEST_P(TakeOffline, HostKilledDuringIt)
{
    const Site model(GetParam());
    ExpectHost({L"add", L"model", L"feature", model.Url()});
    model.TakeRequests();
    ExpectHost({L"offline", L"model"});
    // A full run on a site of its own tells how many requests there are to be killed at.
    const size_t requests = model.TakeRequests().size();
    ASSERT_GT(requests, 10u);

    const Site site(GetParam());
    ExpectHost({L"add", L"doc", L"feature", site.Url()});
    const Bytes online = ReadSandboxFile(L"doc");
    for (size_t skip = 0; skip < requests; ++skip)
    {
        site.Spoil(L"stall", skip);
        HostProcess host({L"offline", L"doc"});
        std::vector<String> seen;
        for (long wait = 0; wait < 3000 && seen.size() <= skip; ++wait, Sleep(20))
            std::ranges::copy(site.TakeRequests(), std::back_inserter(seen));
        ASSERT_GT(seen.size(), skip) << "run " << skip;
        // The request at index skip has arrived and hangs, so the host dies waiting for it. The
        // document must not have been written by then.
        host.Kill();
        ASSERT_EQ(ReadSandboxFile(L"doc"), online) << "run " << skip;
    }

    if (HasServerReplica())
    {
        // Its replica fails to download, and the service fails to forget it.
        site.Control(L"fault?kind=error&skip=1&count=2&match=Replica");
        // The first request about a replica passes and the next two fail, so this run ends with a
        // replica still registered, which the next run has to clear up.
        EXPECT_NE(RunHost({L"offline", L"doc"}).exitCode, 0u);
        ASSERT_EQ(ReadSandboxFile(L"doc"), online);
    }
    ExpectHost({L"offline", L"doc"});
    // One replica is left, that of the copy now in use. Those of the killed and failed runs are
    // gone.
    EXPECT_EQ(site.ReplicaCount(), HasServerReplica() ? 1 : 0);
    const HostOutcome rows = RunHost({L"rows", L"doc", L"0"});
    EXPECT_EQ(std::ranges::count(rows.output, L'\n'), 4);
    ExpectHost({L"sync", L"doc"});
    EXPECT_EQ(site.ReplicaCount(), 0);
    ExpectHost({L"offline", L"doc"});
}

TEST(LocalCopy, NamesAndPaths)
{
    const String folder = FileSystemPath::Append(SandboxFolder(), L"x");
    ASSERT_OK(File::CreateDirectories(folder));
    for (const TextView name : {L"a.dat", L"a", L"a_2"})
        ASSERT_OK(File::Write(FileSystemPath::Append(folder, name), AsBytes("taken")));
    const auto in = [&](TextView name) { return FileSystemPath::Append(folder, name); };
    // The extension counts: a.dat is taken, but the existing a_2 has none, so a_2.dat is free.
    // Without an extension both a and a_2 are taken, which leads to a_3 below.
    EXPECT_EQ(MakeUniqueFilePath(folder, L"a", L"dat"), in(L"a_2.dat"));
    EXPECT_EQ(MakeUniqueFilePath(folder, L"a"), in(L"a_3"));
    // Neither "gone" nor "deeper" exists, so the path falls back to the nearest folder that does.
    EXPECT_EQ(MakeUniqueFilePath(Concat(in(L"gone\\deeper"), L"\\"), L"b", L"dat"), in(L"b.dat"));

    const String temporary = MakeTempFolderPath();
    EXPECT_TRUE(temporary.ends_with(L'\\'));
    EXPECT_TRUE(IsGuidText(FileSystemPath::FileName(temporary)));
    EXPECT_FALSE(FileSystemPath::Exists(temporary));
    // MakeTempFolderPath() gives a path without making the folder, so a name asked for inside it
    // lands in the parent. A caller who wants it inside has to create the folder first.
    EXPECT_EQ(MakeUniqueFilePath(temporary, L"cLayers"), FileSystemPath::Append(TemporaryFolder(), L"cLayers"));

    const String replica = MakeReplicaName();
    EXPECT_EQ(replica[0], L'M');
    EXPECT_TRUE(IsGuidText(replica.substr(1)));
    EXPECT_NE(MakeReplicaName(), replica);
}

// The folder that the replica client fills is new, stale layer files of another run are never read, and the files of
// this run go with it.
TEST(LocalCopy, ServerReplicaLayerFilesGoToANewFolder)
{
    const Map map(Site(L"Sync/Park").Url());
    const auto workspace = NewGeodatabase();
    // This is the folder name that the run would choose first. Finding it taken, the run must use
    // another.
    const String taken = FileSystemPath::Append(
        TemporaryFolder(), Concat(Get(Require<IDataset>(workspace), &IDataset::get_BrowseName), L"Layers"));
    ASSERT_OK(File::CreateDirectories(taken));
    // The content is no valid layer file, so a run that tried to load it would be disturbed.
    ASSERT_OK(File::Write(FileSystemPath::Append(taken, L"stale.lyr"), AsBytes("no layer file")));
    ASSERT_OK(map.TakeOffline(workspace));
    EXPECT_EQ(FilesUnder(TemporaryFolder()), std::vector{FileSystemPath::Append(taken, L"stale.lyr")});
    EXPECT_EQ(File::List(TemporaryFolder()), std::vector<String>{FileSystemPath::FileName(taken)});
}

TEST(LocalCopy, LiesBelowTheDocumentsUnlessConfigured)
{
    const Map map(Site(L"Limited/Park").Url());
    for (long copy = 0; copy < 2; ++copy)
        ASSERT_OK(map.Extension()->RefreshLocalCopy(map.group, nullptr));
    // The slash in the service's name becomes an underscore, so that it makes one folder and not
    // two.
    const String folder = FileSystemPath::Append(DocumentsFolder(), L"Kestro\\FeatureServiceLocalEdits\\Limited_Park");
    const auto copies = File::List(folder);
    ASSERT_EQ(copies.size(), 2u);
    // "fs" and ".gdb" take 6 characters, so what remains from position 2 on is the identifier of
    // 32.
    for (const String& name : copies)
        EXPECT_TRUE(name.starts_with(L"fs") && name.ends_with(L".gdb") && IsGuidText(name.substr(2, name.size() - 6)))
            << ToUtf8(name);
}

TEST(LocalCopy, LiesInOneFolderBelowTheConfiguredOne)
{
    const Map map(Site(L"Park").Url());
    const String root = FileSystemPath::Append(SandboxFolder(), L"copies");
    RegistryKey::Create(HKEY_CURRENT_USER, L"Software\\TOLM\\Dorvan\\Settings").WriteText(L"CreateLocalCopyPath", root);
    // The configured folder does not exist yet. That is an error, and the copy does not go to the
    // usual place instead.
    EXPECT_HR(E_FAIL, map.TakeOffline());

    ASSERT_OK(File::CreateDirectories(root));
    // Names that would climb out of the folder or branch below it must each give one plain folder
    // in it, three in all.
    for (const TextView name : {L"..", L"../../up", L"Sample\\Parcels"})
    {
        map.group->put_Name(BString(name));
        ASSERT_OK(map.Extension()->RefreshLocalCopy(map.group, nullptr));
    }
    EXPECT_EQ(File::List(root).size(), 3u);
    EXPECT_EQ(FilesUnder(root).size(), 3u);
    EXPECT_TRUE(File::List(FileSystemPath::Append(root, L"Sample_Parcels")).at(0).ends_with(L".gdb"));
}

TEST(LocalCopy, RefillFetchesByBatchesAndLeavesTheLayersAlone)
{
    const Site site(L"Large/4001");
    const Map map(site.Url());
    const auto workspace = NewGeodatabase();
    site.TakeRequests();
    ASSERT_OK(map.Extension()->RefreshLocalCopy(map.group, workspace));
    // 4001 rows in at most 4 answers means that some batch holds more than 1,000 of them.
    EXPECT_EQ(site.TakeRequests().size(), 4u);

    ComPtr<ITable> copy;
    // The layers still show the service, so the copy has to be opened by name from the workspace.
    ASSERT_OK(Require<IFeatureWorkspace>(workspace)->OpenTable(BString(L"Points0"), &copy));
    EXPECT_EQ(ReadRows(copy).size(), 4001u);
    EXPECT_EQ(IdsOf(map.Shown(0)).at(0), 1);
    EXPECT_TRUE(FAILED(map.Extension()->RefreshLocalCopy(map.group, workspace)));
    TakeWarnings();
}

TEST(LocalCopy, NoAnswerIsTakenForAllRows)
{
    for (const TextView bad : {L"{}", LR"({"objectIds": 3})", LR"({"objectIds": [1, 2.5]})"})
        EXPECT_THROW(ObjectIdsOf(Json::ParseObject(bad)), ComFailure);
    // An explicit null is the answer for no rows. A missing list, or one that cannot be read,
    // fails above, since it would otherwise pass for an empty layer.
    EXPECT_TRUE(ObjectIdsOf(Json::ParseObject(TextView(LR"({"objectIds": null})"))).empty());

    // A service that gives one row at a time, and has lost row 3.
    const long ids[] = {1, 2, 3, 4, 5};
    std::vector<long> fetched;
    // Hands over the first id of the batch other than 3, if it is still due. The ids not delivered
    // have to be asked for again, and 3, for which nothing comes, is given up without holding back
    // 4 and 5.
    FetchInBatches(ids, 4, [&](std::span<const long> batch, const IsRowDue& isDue) {
        if (const auto id = std::ranges::find_if(batch, [](long id) { return id != 3; });
            id != batch.end() && isDue(*id))
            fetched.push_back(*id);
    });
    EXPECT_EQ(fetched, (std::vector<long>{1, 2, 4, 5}));
    // A service that answers with row 1 each time makes the fetch fail, and neither loops for ever
    // nor passes for complete.
    EXPECT_THROW(FetchInBatches(ids, 2, [](auto, const IsRowDue& isDue) { isDue(1); }), ComFailure);
}

TEST(LocalCopy, DiscardAfterALoadUnregistersOrSaysWhyNot)
{
    const Site site(L"Sync/Park");
    Bytes document;
    {
        const Map map(site.Url());
        ASSERT_OK(map.TakeOffline());
        document = map.Save();
    }
    const Map map(document);
    site.Spoil(L"error", 0, L"unregisterReplica");
    // The failed call must keep what it knows of the replica, because the second call below has to
    // finish the work.
    EXPECT_TRUE(FAILED(map.Extension()->DiscardLocalCopy(map.group)));
    EXPECT_EQ(site.ReplicaCount(), 1);
    EXPECT_OK(map.Extension()->DiscardLocalCopy(map.group));
    EXPECT_EQ(site.ReplicaCount(), 0);
    EXPECT_FALSE(map.IsOffline());
    EXPECT_EQ(IdsOf(map.Shown(0)).size(), 4u);
}

// Its points come over several batches in no order of place, on a grid of 0.01 degrees from (8, 47), 1,000 a row;
// each is found where it lies.
TEST(FileGeodatabase, FindsEachPointOfAScatteredLayerByPlace)
{
    const Map map(Site(L"Scattered/2500").Url());
    ASSERT_OK(map.TakeOffline());
    const auto filter = Create<ISpatialFilter>(CLSID_SpatialFilter);
    filter->put_SpatialRelation(SpatialRelation::Intersects);
    // The edges lie half a step between grid points. The first box holds columns 8.10 to 8.19 of
    // the three rows 47.00 to 47.02, so 30 points; the second holds just (12.01, 47.02), and the
    // third all.
    const std::pair<WKSEnvelope, size_t> boxes[] = {
        {{8.095, 46.995, 8.195, 47.045}, 10 * 3}, {{12.005, 47.015, 12.015, 47.025}, 1}, {{7, 46, 19, 48}, 2500}};
    for (const auto& [box, count] : boxes)
    {
        filter->putref_Geometry(MakeEnvelope(box));
        EXPECT_EQ(IdsOf(map.Shown(0), filter).size(), count);
    }
}

// A buffered cursor indexes the places of its rows when it is let go; an edit session saved before then would keep rows
// that no search by place finds.
TEST(FileGeodatabase, SavesNoRowsWithoutTheirPlaces)
{
    const Map map(Site(L"Park").Url());
    ASSERT_OK(map.TakeOffline());
    const auto trees = map.Shown(0);
    const auto edit = Require<IWorkspaceEdit>(Get(Require<IDataset>(trees), &IDataset::get_Workspace));
    const auto insertTree = [&](IInsertCursor* cursor) {
        const auto buffer = Get(trees, &ITable::CreateRowBuffer);
        ApplyJsonRow(Json::ParseObject(LR"({"attributes": {"Name": "New"}, "geometry": {"x": 14, "y": 49}})"), buffer);
        ASSERT_OK(cursor->InsertRow(buffer));
    };

    ASSERT_OK(edit->StartEditing());
    ComPtr<IInsertCursor> cursor;
    ASSERT_OK(trees->Insert(VARIANT_TRUE, &cursor));
    insertTree(cursor.Get());
    // The cursor is still alive, so the save is refused. The count of 4 below shows that the new
    // row was dropped with the session.
    EXPECT_TRUE(FAILED(edit->StopEditing(VARIANT_TRUE)));
    cursor = nullptr;
    EXPECT_EQ(ReadRows(trees).size(), 4u);

    ASSERT_OK(edit->StartEditing());
    ASSERT_OK(trees->Insert(VARIANT_TRUE, &cursor));
    insertTree(cursor.Get());
    // Letting the cursor go before the save is the order that works, and the search by place below
    // then finds the row.
    cursor = nullptr;
    ASSERT_OK(edit->StopEditing(VARIANT_TRUE));
    const auto filter = Create<ISpatialFilter>(CLSID_SpatialFilter);
    filter->put_SpatialRelation(SpatialRelation::Intersects);
    filter->putref_Geometry(MakeEnvelope({13.9, 48.9, 14.1, 49.1}));
    EXPECT_EQ(IdsOf(trees, filter).size(), 1u);
}

TEST(FileGeodatabase, FiltersSelectAndCannotEscape)
{
    const Map map(Site(L"Park").Url());
    ASSERT_OK(map.TakeOffline());
    const auto filter = Create<ISpatialFilter>(CLSID_SpatialFilter);
    // Field names match in any case, a doubled quote stands for one, and 1e1 is read as 10. The
    // last clause is plain text inside quotes, so it selects nothing and does no harm.
    const std::pair<TextView, std::vector<long>> selecting[] = {
        {L"name = 'O''Hara''s oak'", {4}},
        {L"Height BETWEEN 1e1 AND 31.25 AND NOT Kind IN (2, 3)", {1}},
        {L"UPPER(\"Name\") LIKE '%PINE' OR Kind IS NULL", {2, 3}},
        {L"Planted >= DATE '2020-01-02'", {3, 4}},
        {L"Name = '; DROP TABLE tables; --'", {}},
    };
    for (const auto& [where, ids] : selecting)
    {
        filter->put_WhereClause(BString(where));
        EXPECT_EQ(IdsOf(map.Shown(0), filter), ids) << ToUtf8(where);
    }
    // Refused are a second statement, a bracket that closes too early, other tables, an open
    // quote, an unknown field and an unfinished number.
    for (const TextView where : {L"1=1; DELETE FROM changes", L"1=1) OR (1=1", L"Kind IN (SELECT id FROM tables)",
                                 L"Kind IN changes", L"Name = 'open", L"Nothing = 1", L"1e"})
    {
        filter->put_WhereClause(BString(where));
        EXPECT_THROW(IdsOf(map.Shown(0), filter), ComFailure) << ToUtf8(where);
    }

    // In the west park's hole, then beside it; then after the pine has moved there.
    filter->put_WhereClause(nullptr);
    filter->put_SpatialRelation(SpatialRelation::Intersects);
    // The box lies within the outer bounds of the park but touches none of its area, so comparing
    // bounds alone would wrongly find it.
    filter->putref_Geometry(MakeEnvelope({11.1, 50.6, 11.2, 50.7}));
    EXPECT_TRUE(IdsOf(map.Shown(3), filter).empty());
    filter->putref_Geometry(MakeEnvelope({12.1, 50.6, 12.2, 50.7}));
    EXPECT_EQ(IdsOf(map.Shown(3), filter), std::vector<long>{1});
    EXPECT_TRUE(IdsOf(map.Shown(0), filter).empty());
    // Changing the geometry must also move the tree in the index by place, or the search would
    // still miss it.
    UpdateRow(map.Shown(0), 3, LR"({"geometry": {"x": 12.15, "y": 50.65}})");
    EXPECT_EQ(IdsOf(map.Shown(0), filter), std::vector<long>{3});
}

TEST(FileGeodatabase, ChangesAreNetAndIdsAreNotReused)
{
    const Site site(L"Park");
    const Map map(site.Url());
    ASSERT_OK(map.TakeOffline());
    const auto table = map.Shown(4);
    // The table has three rows, so this one gets id 4 and is gone again. The next gets 5, as 4 is
    // not used twice.
    DeleteRow(table, AddRow(table, L"{}"));
    EXPECT_EQ(AddRow(table, L"{}"), 5);
    UpdateRow(table, 5, LR"({"attributes": {"Finding": "Once"}})");
    UpdateRow(table, 1, L"{}");
    DeleteRow(table, 1);

    site.TakeRequests();
    ASSERT_OK(map.Synchronize());
    const auto requests = Json::Objects(Json::Array(site.Control(L"requests"), L"requests"));
    ASSERT_EQ(requests.size(), 1u);
    // Row 4 is not mentioned, row 5 goes as one add with its final values, and row 1, updated and
    // then deleted, goes as a delete alone.
    EXPECT_EQ(
        Json::ToString(Json::Object(requests[0], L"params")),
        LR"({"f":"pjson","adds":"[{\"attributes\":{\"OBJECTID\":5,\"Tree\":null,\"Finding\":\"Once\",\"Day\":null}}]",)"
        LR"("updates":"","deletes":"1"})");
}

} // namespace
