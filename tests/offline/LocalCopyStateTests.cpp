// Which operations a local copy allows in each of its states, and what they leave behind.
#include "OfflineFixtures.h"

#include <set>

namespace
{

using Names = std::multiset<String>;

// The names of the service's trees.
Names TreesOf(const Site& site)
{
    Names names;
    for (IJSONObject* row : Json::Objects(Json::Array(site.Ask(L"0/query?where=1%3D1&outFields=Name"), L"features")))
        names.insert(Json::Text(Json::Object(row, L"attributes"), L"Name").value_or(L"(null)"));
    return names;
}

Names With(Names names, TextView added)
{
    names.emplace(added);
    return names;
}

ComPtr<IWorkspace> WorkspaceOf(ITable* table)
{
    return Get(Require<IDataset>(table), &IDataset::get_Workspace);
}

String FolderOf(IWorkspace* workspace)
{
    return Get(Require<IWorkspaceName>(Get(Require<IDataset>(workspace), &IDataset::get_FullName)),
               &IWorkspaceName::get_PathName);
}

void ExpectRefusal(HRESULT result, TextView reason)
{
    EXPECT_TRUE(FAILED(result));
    EXPECT_PRED2(Contains, CurrentErrorText(), reason);
}

// The document's copy, sent, leaves the service with these trees and no replica.
void ExpectSentAlone(const Site& site, const Bytes& document, const Names& trees)
{
    const Map map(document);
    ASSERT_OK(map.Synchronize());
    EXPECT_EQ(TreesOf(site), trees);
    EXPECT_EQ(site.ReplicaCount(), 0);
}

using LocalCopyState = OnBothRoads;
INSTANTIATE_TEST_SUITE_P(, LocalCopyState, testing::Values(L"Park", L"Sync/Park"), RoadName);

// Edits that the user may still throw away are neither sent nor thrown away.
TEST_P(LocalCopyState, NothingTouchesACopyWhileItIsBeingEdited)
{
    const Site site(GetParam());
    const Names before = TreesOf(site);
    const Map map(site.Url());
    const auto given = NewGeodatabase();
    {
        EditSession session(given);
        site.TakeRequests();
        ExpectRefusal(map.TakeOffline(given), L"save the edits or stop editing first");
        ExpectRefusal(map.Extension()->RefreshLocalCopy(map.group, given), L"save the edits or stop editing first");
        EXPECT_TRUE(site.TakeRequests().empty());
        EXPECT_FALSE(map.IsOffline());
    }
    ComPtr<IEnumDataset> made;
    ASSERT_OK(given->GetDatasets(DatasetType::Any, &made));
    EXPECT_TRUE(Remaining<IDataset>(made).empty());

    ASSERT_OK(map.TakeOffline());
    const Bytes document = map.Save();
    {
        const Map loaded(document);
        const auto trees = loaded.Shown(0);
        EditSession session(WorkspaceOf(trees));
        AddRow(trees, LR"({"attributes": {"Name": "Unsaved"}})");
        site.TakeRequests();
        ExpectRefusal(loaded.Synchronize(), L"save the edits or stop editing first");
        ExpectRefusal(loaded.Extension()->DiscardLocalCopy(loaded.group), L"save the edits or stop editing first");
        EXPECT_TRUE(site.TakeRequests().empty());
        EXPECT_TRUE(loaded.IsOffline());
        EXPECT_EQ(NameOf(loaded.Shown(0)), L"Trees0");
    }

    // The session ended without saving.
    const Map loaded(document);
    ASSERT_OK(loaded.Synchronize());
    EXPECT_EQ(TreesOf(site), before);
    EXPECT_EQ(site.ReplicaCount(), 0);
}

// A discard puts the service back as it was before it was taken offline, also in the saved document.
TEST_P(LocalCopyState, ADiscardedServiceCanBeTakenOfflineAgain)
{
    const Site site(GetParam());
    const Names before = TreesOf(site);
    Bytes document;
    String discardedFolder;
    {
        const Map map(site.Url());
        ExpectRefusal(map.Extension()->DiscardLocalCopy(map.group), L"not offline");
        ASSERT_OK(map.TakeOffline());
        AddRow(map.Shown(0), LR"({"attributes": {"Name": "Discarded"}})");
        discardedFolder = FolderOf(WorkspaceOf(map.Shown(0)));
        document = map.Save();
    }
    {
        const Map map(document);
        ASSERT_OK(map.Extension()->DiscardLocalCopy(map.group));
        document = map.Save();
    }
    EXPECT_TRUE(FileSystemPath::Exists(discardedFolder));
    EXPECT_EQ(site.ReplicaCount(), 0);
    {
        const Map map(document);
        EXPECT_FALSE(map.IsOffline());
        EXPECT_TRUE(Get(map.Extension(), &IFeatureServiceEditExtension::get_CanTakeOffline));
        EXPECT_EQ(NameOf(map.Shown(0)), L"0");
        EXPECT_EQ(ReadRows(map.Shown(0)).size(), before.size());
        ASSERT_OK(map.TakeOffline());
        AddRow(map.Shown(0), LR"({"attributes": {"Name": "Kept"}})");
        document = map.Save();
    }
    ExpectSentAlone(site, document, With(before, L"Kept"));
}

// A layer that cannot go back to the service now holds the whole discard back, and the copy can still be sent.
// A layer that the service does not give keeps its local class, and its unsent edits stay in the copy's files; the rest
// goes online. Once the service gives it again, a load shows it from there.
TEST_P(LocalCopyState, ADiscardPutsBackEveryLayerThatTheServiceGives)
{
    const Site site(GetParam());
    const Names before = TreesOf(site);
    Bytes document;
    {
        const Map map(site.Url());
        ASSERT_OK(map.TakeOffline());
        AddRow(map.Shown(0), LR"({"attributes": {"Name": "Thrown away"}})");
        AddRow(map.Shown(1), LR"({"attributes": {"Name": "Kept"}})");
        document = map.Save();
    }
    site.Control(L"layer?id=1&fault=closed");
    {
        const Map map(document);
        TakeWarnings();
        ASSERT_OK(map.Extension()->DiscardLocalCopy(map.group));
        const String warnings = Join(TakeWarnings(), L"\n");
        EXPECT_PRED2(Contains, warnings,
                     L"the service no longer gives Trails, which stays on the local copy with its 1 "
                     L"unsent edit");
        EXPECT_FALSE(Contains(warnings, L"may hold")) << ToUtf8(warnings);
        EXPECT_FALSE(map.IsOffline());
        EXPECT_EQ(NameOf(map.Shown(1)), L"Trails1");
        EXPECT_NE(NameOf(map.Shown(0)), L"Trees0");
        document = map.Save();
    }
    site.Control(L"layer?id=1");
    EXPECT_NE(NameOf(Map(document).Shown(1)), L"Trails1");
    EXPECT_EQ(TreesOf(site), before);
}

// The service may hold an add whose answer was lost: a discard does not take it away, and says so.
TEST_P(LocalCopyState, ADiscardNamesTheAddsThatTheServiceMayHold)
{
    const Site site(GetParam());
    const Names before = TreesOf(site);
    const Map map(site.Url());
    ASSERT_OK(map.TakeOffline());
    const long lost = AddRow(map.Shown(0), LR"({"attributes": {"Name": "Lost"}})");
    site.Spoil(L"cut", 0, HasServerReplica() ? L"synchronizeReplica" : L"applyEdits");
    EXPECT_TRUE(FAILED(map.Synchronize()));
    TakeWarnings();

    ASSERT_OK(map.Extension()->DiscardLocalCopy(map.group));
    EXPECT_EQ(TreesOf(site), With(before, L"Lost"));
    const auto warnings = TakeWarnings();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_PRED2(Contains, warnings[0], Format(L"may hold row %d of Trees", lost));
}

TEST_P(LocalCopyState, ARefillWhileOfflineMakesNothing)
{
    const Site site(GetParam());
    const Map map(site.Url());
    ASSERT_OK(map.TakeOffline());
    const String copies = FileSystemPath::Parent(FolderOf(WorkspaceOf(map.Shown(0))));
    const auto made = File::List(copies);
    site.TakeRequests();
    for (long call = 0; call < 2; ++call)
        ExpectRefusal(map.Extension()->RefreshLocalCopy(map.group, nullptr), L"offline");
    EXPECT_EQ(File::List(copies), made);
    EXPECT_TRUE(site.TakeRequests().empty());
    EXPECT_TRUE(map.IsOffline());
}

// A copy that has gone from the disk leaves the way back to the service open.
TEST_P(LocalCopyState, ACopyThatHasGoneCanBeDiscarded)
{
    const Site site(GetParam());
    Bytes document;
    String folder;
    {
        const Map map(site.Url());
        ASSERT_OK(map.TakeOffline());
        folder = FolderOf(WorkspaceOf(map.Shown(0)));
        document = map.Save();
    }
    ASSERT_OK(File::Delete(FileSystemPath::Append(folder, L"data.sqlite")));
    {
        const Map map(document);
        TakeWarnings();
        ASSERT_OK(map.Extension()->DiscardLocalCopy(map.group));
        // What cannot be read cannot be named, and the user hears as much.
        EXPECT_PRED2(Contains, Join(TakeWarnings(), L"\n"), L"the local copy could not be read");
        document = map.Save();
    }
    const Map map(document);
    EXPECT_FALSE(map.IsOffline());
    EXPECT_EQ(ReadRows(map.Shown(0)).size(), 4u);
    EXPECT_EQ(site.ReplicaCount(), 0);
}

} // namespace
