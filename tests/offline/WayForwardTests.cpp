// After a second process, a forgetful service or an odd answer, every edit is on the service once, or still in the
// local copy with a failure that names it, and there is a way forward that keeps it. Warnings only where the service
// may really hold a row twice, or still hold it.
#include "HostCopy.h"

#include "featureservice/sync/LocalChanges.h"
#include "platform/Settings.h"

namespace
{

const wchar_t* const addNew = LR"({"adds": [{"attributes": {"Name": "New"}}]})";
const wchar_t* const addTwo = LR"({"adds": [{"attributes": {"Name": "New"}}, {"attributes": {"Name": "Newer"}}]})";

HostOutcome Expect(const HostOutcome& outcome, bool succeeds, TextView errors = {})
{
    EXPECT_EQ(outcome.exitCode == 0, succeeds) << ToUtf8(outcome.errors);
    if (!errors.empty())
    {
        EXPECT_PRED2(Contains, outcome.errors, errors);
    }
    return outcome;
}

bool Warns(const HostOutcome& outcome)
{
    return Contains(outcome.errors, L"warning");
}

using WayForward = OnBothRoads;
INSTANTIATE_TEST_SUITE_P(, WayForward, testing::Values(L"Park", L"Sync/Park"), RoadName);

// Started at any offset from a synchronisation, an edit either goes with it or is refused in words.
TEST_P(WayForward, AnEditBesideASynchronisationIsSentOrRefused)
{
    // Before zero the edit starts first.
    for (const int offset : {-300, 0, 100, 300, 700, 1500})
    {
        SCOPED_TRACE(offset);
        const Copy copy(HasServerReplica());
        copy.Edit(L"0", addNew);
        WriteFile(L"late.json", LR"({"adds": [{"attributes": {"Name": "Late"}}]})");
        // The synchronisation takes a while, as over a slow line.
        copy.site.Spoil(L"slow", 0, HasServerReplica() ? L"synchronizeReplica" : L"applyEdits");
        const auto startSync = copy.Verb(L"sync");
        const auto startEdit = copy.Verb(L"edit", {L"0", L"late.json"});
        std::optional<HostProcess> sync;
        std::optional<HostProcess> edit;
        offset < 0 ? edit.emplace(startEdit) : sync.emplace(startSync);
        Sleep(static_cast<DWORD>(std::abs(offset)));
        offset < 0 ? sync.emplace(startSync) : edit.emplace(startEdit);
        const HostOutcome late = edit->Wait();
        EXPECT_EQ(sync->Wait().exitCode, 0u);
        if (late.exitCode != 0)
        {
            EXPECT_TRUE(Contains(late.errors, L"synchronised meanwhile") || Contains(late.errors, L"not offline") ||
                        Contains(late.errors, L"locked"))
                << ToUtf8(late.errors);
        }
        // An edit that was taken went with the synchronisation; none lies in a copy that nothing sends.
        EXPECT_EQ(copy.Holdings(), late.exitCode == 0 ? With(trees, {L"New", L"Late"}) : With(trees, {L"New"}));
    }

    // A process that loaded the document while it was offline, and edits once the synchronisation is over.
    const Copy copy(HasServerReplica());
    const String document = FileSystemPath::Append(SandboxFolder(), copy.Verb(L"sync")[1]);
    Bytes offline;
    ASSERT_HRESULT_SUCCEEDED(File::Read(document, offline));
    copy.Run(L"sync");
    ASSERT_HRESULT_SUCCEEDED(File::Write(FileSystemPath::Append(SandboxFolder(), L"loaded.doc"), offline));
    WriteFile(L"late.json", LR"({"adds": [{"attributes": {"Name": "Late"}}]})");
    Expect(RunHost({L"edit", L"loaded.doc", L"0", L"late.json"}), false, L"synchronised meanwhile");
    EXPECT_EQ(copy.Holdings(), trees);
}

TEST_P(WayForward, ALayerDroppedForGoodIsNamedAndTheRestGoesOnline)
{
    const Copy copy(HasServerReplica());
    copy.Edit(L"0", addNew);
    copy.Edit(L"4", LR"({"adds": [{"attributes": {"Finding": "Storm damage"}}, {"attributes": {"Finding": "Dry"}}]})");
    copy.site.Control(L"layer?id=4&fault=missing");
    Expect(copy.Sync(), false, L"Inspections");

    const HostOutcome discarded = Expect(RunHost(copy.Verb(L"discard")), true);
    EXPECT_PRED2(Contains, discarded.errors,
                 L"the service no longer gives Inspections, which stays on the local copy with its 2 unsent edits");
    // The other layers are on the service again, with what went before; a load says why the dropped one shows nothing.
    const HostOutcome rows = Expect(RunHost(copy.Verb(L"rows", {L"0"})), true, L"Inspections shows nothing");
    EXPECT_PRED2(Contains, rows.output, L"\"New\"");
    EXPECT_EQ(copy.Holdings(), With(trees, {L"New"}));
    Expect(RunHost(copy.Verb(L"sync")), false, L"no feature service that is offline");
}

// An add answered with another row's id, or with one id for two adds, is not taken: later edits would reach other rows.
TEST_P(WayForward, AnAddAnsweredWithAnIdThatIsTakenIsNotRecorded)
{
    for (const wchar_t* fault : {L"borrowed", L"shared"})
    {
        SCOPED_TRACE(ToUtf8(fault));
        const Copy copy(HasServerReplica());
        copy.Edit(L"0", addTwo);
        copy.site.Spoil(fault, 0, HasServerReplica() ? L"synchronizeReplica" : L"applyEdits");
        Expect(copy.Sync(), false, L"was not taken");

        copy.Edit(L"0", LR"({"updates": [{"attributes": {"OBJECTID": 5, "Name": "Renamed"}}]})");
        const HostOutcome retried = Expect(copy.Sync(), true);
        // The service made both rows the first time; only with replicas does it know them again.
        EXPECT_EQ(copy.Holdings(), HasServerReplica() ? With(trees, {L"Renamed", L"Newer"})
                                                      : With(trees, {L"New", L"Newer", L"Renamed", L"Newer"}));
        EXPECT_EQ(Contains(retried.errors, L"may now hold rows 5, 6 of Trees twice"), !HasServerReplica())
            << ToUtf8(retried.errors);
    }
}

TEST_P(WayForward, AnAttachmentAnsweredWithAnIdThatIsTakenIsNotRecorded)
{
    const Copy copy(HasServerReplica());
    copy.Edit(L"0", LR"({"attachments": {"adds": [{"objectId": 4, "file": "note"}]}})");
    copy.site.Spoil(L"borrowed", 0, HasServerReplica() ? L"synchronizeReplica" : L"addAttachment");
    Expect(copy.Sync(), false, L"was not taken");
    const HostOutcome retried = Expect(copy.Sync(), true);
    EXPECT_EQ(copy.Holdings(),
              With(trees, {HasServerReplica() ? L"O'Hara's oak note" : L"O'Hara's oak note note"}, {L"O'Hara's oak"}));
    EXPECT_EQ(Warns(retried), !HasServerReplica()) << ToUtf8(retried.errors);
}

TEST(WayForwardWithoutReplicas, AnAddAnsweredWithItsGlobalIdAloneIsFoundByIt)
{
    const Copy copy(false);
    copy.Edit(L"0", addNew);
    copy.site.Spoil(L"globalid", 0, L"applyEdits");
    copy.Run(L"sync");
    copy.Run(L"offline");
    copy.Edit(L"0", LR"({"updates": [{"attributes": {"OBJECTID": 5, "Name": "Renamed"}}]})");
    copy.Run(L"sync");
    EXPECT_EQ(copy.Holdings(), With(trees, {L"Renamed"}));
}

// Without any id in the answer, a row is found again by its GlobalID. Without one, later edits of the row cannot be
// sent: they wait, named, and hold back no other layer.
TEST(WayForwardWithoutReplicas, AnAddAnsweredWithoutAnyIdHoldsBackOnlyItsLayer)
{
    for (const wchar_t* layer : {L"0", L"1"})
    {
        const bool hasGlobalIds = layer == TextView(L"0");
        SCOPED_TRACE(hasGlobalIds ? "with GlobalIDs" : "without");
        const Copy copy(false);
        copy.Edit(layer, addNew);
        copy.Edit(L"4", LR"({"adds": [{"attributes": {"Finding": "Storm damage"}}]})");
        copy.site.Spoil(L"anonymous", 0, Format(L"FeatureServer/%s/applyEdits", layer));
        Expect(copy.Sync(), false, L"no object id for the add of row");
        EXPECT_EQ(copy.Holdings(4, L"Finding"), With(inspections, {L"Storm damage"}));

        const long added = hasGlobalIds ? 5 : 3;
        WriteFile(L"update.json",
                  Format(LR"({"updates": [{"attributes": {"OBJECTID": %d, "Name": "Renamed"}}]})", added));
        copy.Run(L"edit", {layer, L"update.json"});
        copy.Edit(L"4", LR"({"adds": [{"attributes": {"Finding": "Dry"}}]})");
        Expect(copy.Sync(), hasGlobalIds, hasGlobalIds ? L"" : L"never said which id it gave row 3 of Trails");
        EXPECT_EQ(copy.Holdings(4, L"Finding"), With(inspections, {L"Storm damage", L"Dry"}));
        if (hasGlobalIds)
        {
            EXPECT_EQ(copy.Holdings(), With(trees, {L"Renamed"}));
            continue;
        }
        WriteFile(L"delete.json", LR"({"deletes": [3]})");
        copy.Run(L"edit", {layer, L"delete.json"});
        Expect(copy.Sync(), true, L"may still hold row 3 of Trails");
    }
}

TEST(WayForwardWithoutReplicas, ARefillMakesANewCopyAndLeavesTheLayersOnTheService)
{
    const Copy copy(false);
    copy.Run(L"sync");
    const auto copies = [] {
        return std::ranges::count_if(FilesUnder(SandboxFolder()),
                                     [](const String& file) { return file.ends_with(L"data.sqlite"); });
    };
    const auto before = copies();
    copy.Run(L"refill");
    EXPECT_EQ(copies(), before + 1);
    Expect(RunHost(copy.Verb(L"sync")), false, L"no feature service that is offline");
    EXPECT_PRED2(Contains, Expect(RunHost({L"--help"}), true).output, L"./plexa refill DOC");
}

// A request that never left the host leaves nothing that the service may hold, and so nothing to warn of.
TEST_P(WayForward, NothingSentIsNoLostAdd)
{
    const Copy copy(HasServerReplica());
    copy.Edit(L"0", addNew);
    ASSERT_TRUE(SetEnvironmentVariableW(L"PLEXA_PROXY", L"127.0.0.1:1"));
    const HostOutcome refused = copy.Sync();
    ASSERT_TRUE(SetEnvironmentVariableW(L"PLEXA_PROXY", nullptr));
    Expect(refused, false, L"cannot be reached");

    copy.Edit(L"0", LR"({"deletes": [5]})");
    copy.Edit(L"4", LR"({"adds": [{"attributes": {"Finding": "Storm damage"}}]})");
    copy.Run(L"sync");
    EXPECT_EQ(copy.Holdings(), trees);
    EXPECT_EQ(copy.Holdings(4, L"Finding"), With(inspections, {L"Storm damage"}));
}

// The service took the attachment away with its owner, so nothing is left of it to warn of.
TEST_P(WayForward, AnAttachmentWhoseOwnerWentIsNoLostOne)
{
    const Copy copy(HasServerReplica());
    WriteFile(L"note", L"seen");
    copy.Edit(L"0", LR"({"attachments": {"adds": [{"objectId": 4, "file": "note"}]}})");
    copy.site.Spoil(L"cut", 0, HasServerReplica() ? L"synchronizeReplica" : L"addAttachment");
    Expect(copy.Sync(), false);
    copy.Edit(L"0", LR"({"deletes": [4]})");
    const HostOutcome synchronised = Expect(copy.Sync(), true);
    EXPECT_EQ(copy.Holdings(), With(trees, {}, {L"O'Hara's oak"}));
    EXPECT_FALSE(Warns(synchronised)) << ToUtf8(synchronised.errors);
}

// An add that the service refused, or never got, is not one that a discard leaves on the service.
TEST_P(WayForward, ADiscardWarnsOnlyOfAddsThatTheServiceMayHold)
{
    const std::function<void(const Copy&)> faults[] = {
        [](const Copy& copy) { copy.site.Control(L"refuse?skip=0&count=1"); },
        [](const Copy& copy) {
            copy.site.Spoil(L"denied", 0, HasServerReplica() ? L"synchronizeReplica" : L"applyEdits");
        },
        [](const Copy&) { ASSERT_TRUE(SetEnvironmentVariableW(L"PLEXA_PROXY", L"127.0.0.1:1")); },
    };
    for (const auto& fault : faults)
    {
        SCOPED_TRACE(&fault - faults);
        const Copy copy(HasServerReplica());
        copy.Edit(L"0", addNew);
        fault(copy);
        // Named by its layer and the kind of edit.
        Expect(copy.Sync(), false, &fault == faults ? L"the service refused the add of row 5 of Trees" : L"");
        ASSERT_TRUE(SetEnvironmentVariableW(L"PLEXA_PROXY", nullptr));
        const HostOutcome discarded = Expect(RunHost(copy.Verb(L"discard")), true);
        EXPECT_FALSE(Warns(discarded)) << ToUtf8(discarded.errors);
        EXPECT_EQ(copy.Holdings(), trees);
    }
}

// Which failures of the request that carries an add leave the service without the row, whatever the user does next.
TEST(WayForwardWithoutReplicas, OnlyARequestThatMayHaveArrivedLeavesItsAddsMarked)
{
    const Map map(Site(L"Park").Url());
    ASSERT_HRESULT_SUCCEEDED(map.TakeOffline());
    const long added = AddRow(map.Shown(0), LR"({"attributes": {"Name": "New"}})");
    const String table = NameOf(map.Shown(0));
    const auto workspace = Get(Require<IDataset>(map.Shown(0)), &IDataset::get_Workspace);
    ComPtr<IReplica> replica;
    ASSERT_HRESULT_SUCCEEDED(Require<IWorkspaceReplicas>(workspace)->get_ReplicaByName(BString(L"replica"), &replica));
    const ServiceState state;
    const LocalChanges changes(state, replica);
    const std::pair<HRESULT, bool> failures[] = {
        {E_SERVICE_NOT_SENT, false},   {E_SERVICE_ACCESS_DENIED, false}, {E_SERVICE_TOKEN_REQUIRED, false},
        {E_SERVICE_UNREACHABLE, true}, {E_SERVICE_TIMEOUT, true},
    };
    for (const auto& [code, mayHold] : failures)
    {
        SCOPED_TRACE(code);
        // Each time an add that never went out.
        ASSERT_HRESULT_SUCCEEDED(Require<IServiceRecords2>(workspace)->MarkRefused(BString(table), added));
        EXPECT_THROW(
            changes.SendAdds(table, {&added, 1},
                             [&]() -> ComPtr<IJSONObject> { throw ComFailure{Fail(code, L"the request failed")}; }),
            ComFailure);
        EXPECT_EQ(changes.IsLostAdd(table, added), mayHold);
    }
}

TEST_P(WayForward, TwoTakesOfflineAtOnceLeaveOneReplica)
{
    for (const DWORD offset : {0, 200, 600})
    {
        SCOPED_TRACE(offset);
        const Copy copy(HasServerReplica());
        copy.Run(L"sync");
        const long before = HasServerReplica() ? copy.site.ReplicaCount() : 0;
        HostProcess first(copy.Verb(L"offline"));
        Sleep(offset);
        const HostOutcome second = RunHost(copy.Verb(L"offline"));
        const HostOutcome firstOutcome = first.Wait();
        for (const HostOutcome& outcome : {firstOutcome, second})
            if (outcome.exitCode != 0)
            {
                EXPECT_TRUE(Contains(outcome.errors, L"another program saved it meanwhile") ||
                            Contains(outcome.errors, L"no feature service that is online"))
                    << ToUtf8(outcome.errors);
            }
        EXPECT_EQ(firstOutcome.exitCode == 0 || second.exitCode == 0, true);
        if (HasServerReplica())
        {
            EXPECT_EQ(copy.site.ReplicaCount(), before + 1);
        }
        copy.Edit(L"0", addNew);
        copy.Run(L"sync");
        EXPECT_EQ(copy.Holdings(), With(trees, {L"New"}));
    }
}

// Restarted without its state of replicas, the service is given the replica again, with the unsent edits.
TEST(WayForwardWithReplicas, AForgottenReplicaIsRegisteredAgain)
{
    for (const bool lostAnswer : {false, true})
    {
        SCOPED_TRACE(lostAnswer ? "after a lost answer" : "plain");
        const Copy copy(true);
        copy.Edit(L"0", addNew);
        if (lostAnswer)
        {
            copy.site.Spoil(L"cut", 0, L"synchronizeReplica");
            Expect(copy.Sync(), false);
        }
        copy.site.Control(L"forget");
        copy.Edit(L"4", LR"({"adds": [{"attributes": {"Finding": "Storm damage"}}]})");
        const HostOutcome synchronised = Expect(copy.Sync(), true);
        EXPECT_EQ(copy.Holdings(), lostAnswer ? With(trees, {L"New", L"New"}) : With(trees, {L"New"}));
        EXPECT_EQ(copy.Holdings(4, L"Finding"), With(inspections, {L"Storm damage"}));
        EXPECT_EQ(Contains(synchronised.errors, L"may now hold row 5 of Trees twice"), lostAnswer)
            << ToUtf8(synchronised.errors);
        EXPECT_EQ(Warns(synchronised), lostAnswer) << ToUtf8(synchronised.errors);
    }
}

TEST(WayForwardWithReplicas, AnOlderCopyStillDeletesAnAddWhoseAnswerWasLost)
{
    const Copy copy(true);
    copy.Edit(L"0", addNew);
    copy.site.Spoil(L"cut", 0, L"synchronizeReplica");
    Expect(copy.Sync(), false);
    ASSERT_NO_FATAL_FAILURE(MakeFirstFormat());
    copy.Edit(L"0", LR"({"deletes": [5]})");
    const HostOutcome synchronised = Expect(copy.Sync(), true);
    EXPECT_EQ(copy.Holdings(), trees);
    EXPECT_FALSE(Warns(synchronised)) << ToUtf8(synchronised.errors);
}

} // namespace

namespace
{

// Each step against a service that answers nothing ends after one time-out, not one for each class or request.
TEST_P(WayForward, ASilentServiceCostsAStepOneTimeOut)
{
    RegistryKey::Create(HKEY_CURRENT_USER, L"Software\\TOLM\\InternetTiledLayer").WriteNumber(L"HttpTimeout", 1);
    const Site site(GetParam());
    Bytes online;
    Bytes offline;
    {
        const Map map(site.Url());
        online = map.Save();
        ASSERT_HRESULT_SUCCEEDED(map.TakeOffline());
        for (const size_t index : {0, 1, 4})
            AddRow(map.Shown(index), LR"({"attributes": {}})");
        offline = map.Save();
    }
    const auto readEach = [](const Map& map) {
        for (size_t index = 0; index < ChildrenOf(map.group).size() + map.tables.size(); ++index)
            try
            {
                ComPtr<ICursor> rows;
                if (SUCCEEDED(map.Shown(index)->Search(nullptr, VARIANT_FALSE, &rows)))
                    Get(rows, &ICursor::NextRow);
            }
            catch (const ComFailure&)
            {
            }
    };
    const std::pair<const char*, std::function<void()>> steps[] = {
        {"add", [&] { EXPECT_THROW(Map{site.Url()}, ComFailure); }},
        {"load and read", [&] { readEach(Map(online)); }},
        {"take offline", [&] { EXPECT_HRESULT_FAILED(Map(online).TakeOffline()); }},
        {"synchronise",
         [&] {
             EXPECT_HRESULT_FAILED(Map(offline).Synchronize());
             EXPECT_PRED2(Contains, CurrentErrorText(), L"still to be sent");
         }},
    };
    for (const auto& [name, step] : steps)
    {
        SCOPED_TRACE(name);
        site.TakeRequests();
        site.Control(L"fault?kind=stall&count=100000");
        const ULONGLONG start = GetTickCount64();
        step();
        const ULONGLONG spent = GetTickCount64() - start;
        site.Control(L"fault");
        EXPECT_EQ(site.TakeRequests().size(), 1u);
        EXPECT_LT(spent, 2500u);
        // What the service is not asked again for lasts one time-out.
        Sleep(1100);
    }
}

} // namespace
