// A service that answers for itself but not for one of its layers: the rest of it stays in use, and nothing is lost.
#include "OfflineFixtures.h"

#include "support/HostProcess.h"

#include <set>

namespace
{

using Names = std::multiset<String>;

// Of the trees, the trails or the inspections.
Names NamesIn(const Site& site, long layer)
{
    const TextView field = layer == 4 ? L"Finding" : L"Name";
    Names names;
    const auto answer = site.Ask(Format(L"%d/query?where=1%%3D1&outFields=%s", layer, field));
    for (IJSONObject* row : Json::Objects(Json::Array(answer, L"features")))
        names.insert(Json::Text(Json::Object(row, L"attributes"), field).value_or(L"(null)"));
    return names;
}

Names With(Names names, TextView added)
{
    names.emplace(added);
    return names;
}

void FailLayer(const Site& site, long layer, TextView fault)
{
    site.Control(Format(L"layer?id=%d&fault=%s", layer, fault));
}

HostOutcome Host(const std::vector<String>& arguments)
{
    HostOutcome outcome = RunHost(arguments);
    EXPECT_EQ(outcome.exitCode, 0u) << ToUtf8(Join(arguments, L" ")) << ": " << ToUtf8(outcome.errors);
    return outcome;
}

void Edit(TextView layer, TextView edits)
{
    ThrowIfFailed(File::Write(FileSystemPath::Append(SandboxFolder(), L"edits.json"), AsBytes(ToUtf8(edits))));
    Host({L"edit", L"doc", layer, L"edits.json"});
}

constexpr const wchar_t* faults[] = {L"error", L"missing", L"closed"};

using HalfAServiceOffline = OnBothRoads;
INSTANTIATE_TEST_SUITE_P(, HalfAServiceOffline, testing::Values(L"Park", L"Sync/Park"), RoadName);

TEST_P(HalfAServiceOffline, AnOfflineDocumentKeepsEveryEdit)
{
    for (const TextView fault : faults)
    {
        SCOPED_TRACE(ToUtf8(fault));
        const Site site(GetParam());
        const Names trees = NamesIn(site, 0), trails = NamesIn(site, 1), findings = NamesIn(site, 4);
        Host({L"add", L"doc", L"feature", site.Url()});
        Host({L"offline", L"doc"});

        FailLayer(site, 1, fault);
        EXPECT_TRUE(Contains(Host({L"rows", L"doc", L"1"}).output, L"River walk"));
        Edit(L"0", LR"({"adds": [{"attributes": {"Name": "Offline tree"}, "geometry": {"x": 11, "y": 51}}]})");
        ThrowIfFailed(File::Write(FileSystemPath::Append(SandboxFolder(), L"note"), AsBytes("muddy")));
        Edit(L"1", LR"({"adds": [{"attributes": {"Name": "Offline trail"}}],
                        "attachments": {"adds": [{"objectId": 1, "name": "note.txt", "file": "note"}]}})");
        Edit(L"4", LR"({"adds": [{"attributes": {"Finding": "Offline finding"}}]})");
        const HostOutcome failed = RunHost({L"sync", L"doc"});
        EXPECT_NE(failed.exitCode, 0u);
        EXPECT_PRED2(Contains, failed.errors, L"Trails");
        EXPECT_EQ(NamesIn(site, 0), With(trees, L"Offline tree"));
        EXPECT_EQ(NamesIn(site, 4), With(findings, L"Offline finding"));

        site.Control(L"layer?id=1");
        Host({L"sync", L"doc"});
        EXPECT_EQ(NamesIn(site, 0), With(trees, L"Offline tree"));
        EXPECT_EQ(NamesIn(site, 1), With(trails, L"Offline trail"));
        const auto notes = Json::Objects(Json::Array(site.Ask(L"1/1/attachments"), L"attachmentInfos"));
        EXPECT_EQ(std::ranges::count(notes, L"note.txt", [](IJSONObject* info) { return *Json::Text(info, L"name"); }),
                  1);
        EXPECT_EQ(NamesIn(site, 4), With(findings, L"Offline finding"));
        EXPECT_EQ(site.ReplicaCount(), 0);
        EXPECT_TRUE(Contains(Host({L"rows", L"doc", L"1"}).output, L"Offline trail"));
        File::Delete(FileSystemPath::Append(SandboxFolder(), L"doc"));
    }
}

// A layer that waits holds back neither the lost add's delete nor the refused one of another, nor their warning.
TEST_P(HalfAServiceOffline, ALostAddAndARowGoneWaitForNothing)
{
    const Site site(GetParam());
    Names trees = NamesIn(site, 0);
    const Names trails = NamesIn(site, 1);
    Host({L"add", L"doc", L"feature", site.Url()});
    Host({L"offline", L"doc"});
    Edit(L"0", LR"({"adds": [{"attributes": {"Name": "New"}}]})");
    site.Spoil(L"cut", 0, HasServerReplica() ? L"synchronizeReplica" : L"applyEdits");
    EXPECT_NE(RunHost({L"sync", L"doc"}).exitCode, 0u);

    site.Ask(L"0/applyEdits?deletes=3");
    trees.erase(L"Lone pine");
    Edit(L"0", LR"({"deletes": [5, 3]})");
    Edit(L"1", LR"({"adds": [{"attributes": {"Name": "Offline trail"}}]})");
    FailLayer(site, 1, L"closed");
    const HostOutcome failed = RunHost({L"sync", L"doc"});
    EXPECT_NE(failed.exitCode, 0u);
    EXPECT_PRED2(Contains, failed.errors, L"Trails");
    // Only the service with replicas can tell which row it made of the add.
    EXPECT_EQ(Contains(failed.errors, L"may still hold row 5 of Trees"), !HasServerReplica()) << ToUtf8(failed.errors);
    const Names held = HasServerReplica() ? trees : With(trees, L"New");
    EXPECT_EQ(NamesIn(site, 0), held);

    site.Control(L"layer?id=1");
    const HostOutcome healed = Host({L"sync", L"doc"});
    EXPECT_FALSE(Contains(healed.errors, L"warning")) << ToUtf8(healed.errors);
    EXPECT_EQ(NamesIn(site, 0), held);
    EXPECT_EQ(NamesIn(site, 1), With(trails, L"Offline trail"));
}

// Attachments whose own layer has no edits wait for it as well, and are then sent once.
TEST_P(HalfAServiceOffline, AttachmentsAloneWaitForTheirLayer)
{
    const Site site(GetParam());
    const Names trees = NamesIn(site, 0);
    Host({L"add", L"doc", L"feature", site.Url()});
    Host({L"offline", L"doc"});
    ThrowIfFailed(File::Write(FileSystemPath::Append(SandboxFolder(), L"note"), AsBytes("muddy")));
    Edit(L"1", LR"({"attachments": {"adds": [{"objectId": 1, "name": "note.txt", "file": "note"}]}})");
    Edit(L"0", LR"({"adds": [{"attributes": {"Name": "Offline tree"}}]})");
    FailLayer(site, 1, L"closed");
    const HostOutcome failed = RunHost({L"sync", L"doc"});
    EXPECT_NE(failed.exitCode, 0u);
    EXPECT_PRED2(Contains, failed.errors, L"cannot give");
    EXPECT_PRED2(Contains, failed.errors, L"Trails");
    EXPECT_EQ(NamesIn(site, 0), With(trees, L"Offline tree"));

    site.Control(L"layer?id=1");
    const HostOutcome healed = Host({L"sync", L"doc"});
    EXPECT_FALSE(Contains(healed.errors, L"warning")) << ToUtf8(healed.errors);
    EXPECT_EQ(Json::Count(Json::Array(site.Ask(L"1/1/attachments"), L"attachmentInfos")), 1);
    EXPECT_EQ(NamesIn(site, 0), With(trees, L"Offline tree"));
}

TEST(HalfAService, AnOnlineDocumentShowsTheRestAndTheWholeOnceItIsBack)
{
    const Site site(L"Park");
    Host({L"add", L"doc", L"feature", site.Url()});
    for (const TextView fault : faults)
    {
        SCOPED_TRACE(ToUtf8(fault));
        FailLayer(site, 1, fault);
        EXPECT_TRUE(Contains(Host({L"rows", L"doc", L"0"}).output, L"O'Hara's oak"));
        const HostOutcome invalid = RunHost({L"rows", L"doc", L"1"});
        EXPECT_NE(invalid.exitCode, 0u);
        site.Control(L"layer?id=1");
        EXPECT_TRUE(Contains(Host({L"rows", L"doc", L"1"}).output, L"River walk"));
    }
}

TEST(HalfAService, ListsTheDatasetsThatOpenAndNamesTheOneThatDoesNot)
{
    const Site site(L"Park");
    FailLayer(site, 2, L"closed");
    const auto helper =
        Get(As<IPlugInWorkspaceAccess>(OpenService(site.Url())), &IPlugInWorkspaceAccess::get_WorkspaceHelper);
    ComPtr<IArray> datasets;
    TakeWarnings();
    ASSERT_OK(helper->GetDatasetNames(DatasetType::Any, &datasets));
    EXPECT_EQ(ElementsOf(datasets).size(), 4u);
    // A client reads the error information only after a failure, so the reason is a warning, and none is left.
    const auto warnings = TakeWarnings();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_PRED2(Contains, warnings[0], L"2");
    EXPECT_PRED2(Contains, warnings[0], L"permissions");
    ComPtr<IErrorInfo> left;
    EXPECT_EQ(GetErrorInfo(0, &left), S_FALSE);
}

} // namespace
