// An edit is either on the service once, or still in the local copy with a failure reported.
#include "OfflineFixtures.h"

#include "support/HostProcess.h"

#include <set>
#include <sqlite3.h>

namespace
{

using Lines = std::multiset<String>;

// Trees, trails and inspections with their attachments, without the ids, which depend on the order of the requests.
Lines Holdings(const Site& site)
{
    // Each row becomes one line: layer, field values, the x of its point, then its attachments
    // with their content. A tree called Sapling with order 9 at x 11.5 gives "0|Sapling|9|11.5".
    Lines lines;
    for (const auto& [layer, fields] : {std::pair{0, L"Name,Order"}, {1, L"Name"}, {4, L"Finding"}})
    {
        const auto ids =
            Json::Longs(Json::Array(site.Ask(Format(L"%d/query?returnIdsOnly=true", layer)), L"objectIds"));
        for (const long id : ids)
        {
            const auto answer = site.Ask(Format(L"%d/query?objectIds=%d&outFields=%s", layer, id, fields));
            const auto row = Json::Objects(Json::Array(answer, L"features")).at(0);
            String line = Format(L"%d", layer);
            for (const Property& attribute : Json::Members(Json::Object(row, L"attributes")))
                line += Concat(L"|", ToText(attribute.value));
            // Trails, table rows and features with a null geometry have no x and get an empty part
            // here, as in "4|Rotten|".
            line += Concat(L"|", Json::Text(Json::Object(row, L"geometry"), L"x").value_or(L""));
            const String attachments = Format(L"%d/%d/attachments", layer, id);
            // The multiset sorts whole lines, but attachments within a line stay in the order in
            // which the service lists them, so an expected line must name them in that order.
            for (IJSONObject* info : Json::Objects(Json::Array(site.Ask(attachments), L"attachmentInfos")))
                line += Format(L" %s=%s", *Json::Text(info, L"name"),
                               site.Download(Format(L"%s/%s", attachments, *Json::Text(info, L"id"))));
            lines.insert(line);
        }
    }
    return lines;
}

// What the service must hold once all edits have arrived. A multiset keeps duplicates, so an add
// that was sent twice gives one line too many and the comparison fails.
const Lines edited = {
    L"0|Old oak|7| Größe.txt=32 m a \"new\" one.txt=fresh",
    L"0|||",
    L"0|O'Hara's oak|4|16",
    L"0|Somebody else's||",
    L"0|Sapling|9|11.5",
    L"0|Photographed||13 photo.txt=fresh",
    L"1|Ridge way|",
    L"1|River walk| sign.txt=32 m",
    L"1|Shortcut| map.txt=fresh",
    L"4|Rotten|",
    L"4||",
    L"4|Pruned|",
};

// In turn: each layer's id and its edits. "Order" has another name in the local copy.
const std::pair<const wchar_t*, const wchar_t*> editFiles[] = {
    {L"0", LR"({"adds": [{"attributes": {"Name": "Sapling", "Order_": 9}, "geometry": {"x": 11.5, "y": 51}},
                         {"attributes": {"Name": "Photographed"}, "geometry": {"x": 13, "y": 51}},
                         {"attributes": {"Name": "Mistake"}}],
                "updates": [{"attributes": {"OBJECTID": 1, "Name": "Old oak", "Order_": 7}, "geometry": null}],
                "deletes": [3, 7],
                "attachments": {"adds": [{"objectId": 6, "name": "photo.txt", "file": "fresh"},
                                         {"objectId": 1, "name": "a \"new\" one.txt", "file": "fresh"}],
                                "updates": [{"objectId": 1, "name": "Größe.txt", "file": "changed"}],
                                "deletes": [{"objectId": 1, "name": "rings.bin"}]}})"},
    {L"1",
     LR"({"adds": [{"attributes": {"Name": "Shortcut"}, "geometry": {"paths": [[[9, 49, 1, 0], [10, 50, 2, 1]]]}}],
                "attachments": {"adds": [{"objectId": 3, "name": "map.txt", "file": "fresh"}],
                                "updates": [{"objectId": 2, "name": "sign.txt", "file": "changed"}]}})"},
    {L"4", LR"({"adds": [{"attributes": {"Finding": "Pruned"}}], "deletes": [2],
                "updates": [{"attributes": {"OBJECTID": 1, "Finding": "Rotten"}}]})"},
};

// It takes the id on the service that the first local add has here.
void AddSomebodyElses(const Site& site)
{
    site.Ask(Concat(L"0/addFeatures?features=", PercentEncode(LR"([{"attributes": {"Name": "Somebody else's"}}])")));
}

// The edits of the files above, in this process. Gives the document.
Bytes EditedCopy(const Site& site)
{
    const Map map(site.Url());
    ThrowIfFailed(map.TakeOffline());
    // This comes after the copy is made, so the copy does not hold the row, and its own first new
    // tree gets the same id, 5.
    AddSomebodyElses(site);
    const auto trees = map.Shown(0), trails = map.Shown(1), inspections = map.Shown(4);
    EditSession session(Get(Require<IDataset>(trees), &IDataset::get_Workspace));
    AddRow(trees, LR"({"attributes": {"Name": "Sapling", "Order_": 9}, "geometry": {"x": 11.5, "y": 51}})");
    AddRow(trees, LR"({"attributes": {"Name": "Photographed"}, "geometry": {"x": 13, "y": 51}})");
    UpdateRow(trees, 1, LR"({"attributes": {"Name": "Old oak", "Order_": 7}, "geometry": null})");
    DeleteRow(trees, 3);
    AddRow(trails, LR"({"attributes": {"Name": "Shortcut"}})");
    AddRow(inspections, LR"({"attributes": {"Finding": "Pruned"}})");
    UpdateRow(inspections, 1, LR"({"attributes": {"Finding": "Rotten"}})");
    DeleteRow(inspections, 2);

    long id = 0;
    EXPECT_OK(AttachmentsOf(trees)->AddAttachment(6, NewAttachment(L"photo.txt", "fresh"), &id));
    EXPECT_OK(AttachmentsOf(trees)->AddAttachment(1, NewAttachment(L"a \"new\" one.txt", "fresh"), &id));
    // The last argument is the id of the attachment to replace. Of the two old ones of tree 1
    // named here, 2 is Größe.txt and 1, deleted next, is rings.bin.
    EXPECT_OK(AttachmentsOf(trees)->UpdateAttachment(NewAttachment(L"Größe.txt", "32 m", 2)));
    EXPECT_OK(AttachmentsOf(trees)->DeleteAttachment(1));
    EXPECT_OK(AttachmentsOf(trails)->AddAttachment(3, NewAttachment(L"map.txt", "fresh"), &id));
    EXPECT_OK(AttachmentsOf(trails)->UpdateAttachment(NewAttachment(L"sign.txt", "32 m", 1)));
    session.Save();
    return map.Save();
}

// Loads the document, runs one synchronisation that has to fail, and checks that the map still
// works on the local copy.
void ExpectFailure(const Bytes& document)
{
    const Map map(document);
    // Clears the error object of this thread, so that a text left by an earlier call cannot pass
    // for the report of this failure.
    SetErrorInfo(0, nullptr);
    EXPECT_TRUE(FAILED(map.Synchronize()));
    EXPECT_FALSE(CurrentErrorText().empty());
    EXPECT_TRUE(map.IsOffline());
    // The copied class is called Trees0 and the one on the service 0, so the name tells which of
    // them the layer shows.
    EXPECT_EQ(NameOf(map.Shown(0)), L"Trees0");
}

// The document is the one saved before the failed run. Which edits have already arrived cannot be
// read from it, but has to be found in the local copy or on the service.
void ExpectRetryToFinish(const Site& site, const Bytes& document)
{
    const Map map(document);
    EXPECT_OK(map.Synchronize());
    EXPECT_FALSE(map.IsOffline());
    EXPECT_EQ(Holdings(site), edited);
    EXPECT_EQ(site.ReplicaCount(), 0);
}

// Slashes and digits are cut off the end, so ".../FeatureServer" and ".../FeatureServer/0" both
// count, while ".../FeatureServer/0/query" does not.
bool IsDescription(TextView path)
{
    return TrimEnd(path, L"/0123456789").ends_with(L"FeatureServer");
}

// A request is judged by the end of its path. synchronizeReplica belongs here because it carries
// the edits when the server has a replica; making or removing a replica is no edit.
bool IsEdit(TextView path)
{
    for (const TextView verb : {L"/applyEdits", L"/addFeatures", L"/addAttachment", L"/updateAttachment",
                                L"/deleteAttachments", L"/synchronizeReplica"})
        if (path.ends_with(verb))
            return true;
    return false;
}

// Changes the local copy of a document behind the library's back, as a failing disk or another program would.
void ChangeLocalCopy(const Bytes& document, const std::string& sql)
{
    String file;
    {
        // The map serves just to find out where the copy lies. It is let go at the end of this
        // block, before SQLite opens the same file directly.
        const Map map(document);
        const auto workspace = Get(Require<IDataset>(map.Shown(0)), &IDataset::get_Workspace);
        const auto name = Get(Require<IDataset>(workspace), &IDataset::get_FullName);
        file =
            FileSystemPath::Append(Get(Require<IWorkspaceName>(name), &IWorkspaceName::get_PathName), L"data.sqlite");
    }
    sqlite3* database = nullptr;
    const bool opened = sqlite3_open(ToUtf8(file).c_str(), &database) == SQLITE_OK;
    char* error = nullptr;
    // sqlite3_changes counts the rows of the last INSERT, UPDATE or DELETE, so the statement that
    // matters must come last in the script. A pattern that matches no table is then reported, and
    // does not leave the test without its damage.
    const bool changed = opened && sqlite3_exec(database, sql.c_str(), nullptr, nullptr, &error) == SQLITE_OK &&
                         sqlite3_changes(database) > 0;
    std::string names;
    sqlite3_exec(
        database, "SELECT name FROM tables",
        [](void* all, int, char** values, char**) {
            *static_cast<std::string*>(all) += std::string(values[0]) + " ";
            return 0;
        },
        &names, nullptr);
    sqlite3_close(database);
    // The check waits until the database is closed, because a failed ASSERT returns at once.
    ASSERT_TRUE(changed) << (error ? error : "nothing changed in ") << names;
}

void Host(const std::vector<String>& arguments)
{
    const HostOutcome outcome = RunHost(arguments);
    ASSERT_EQ(outcome.exitCode, 0u) << ToUtf8(outcome.errors);
}

void WriteFile(TextView name, TextView text)
{
    ThrowIfFailed(File::Write(FileSystemPath::Append(SandboxFolder(), name), AsBytes(ToUtf8(text))));
}

// Makes the edits of EditedCopy() through the command line, so that one step hands on to the next
// just what it has saved.
void EditThroughHost(const Site& site)
{
    Host({L"add", L"doc", L"feature", site.Url()});
    Host({L"offline", L"doc"});
    AddSomebodyElses(site);
    WriteFile(L"fresh", L"fresh");
    WriteFile(L"changed", L"32 m");
    // The new trees get the local ids 5, 6 and 7 in the order of "adds". So deleting 7 takes
    // Mistake away again, and the attachment for 6 goes to Photographed.
    for (const auto& [layer, edits] : editFiles)
    {
        WriteFile(L"edits.json", edits);
        Host({L"edit", L"doc", layer, L"edits.json"});
    }
}

using Synchronize = OnBothRoads;
// The parameter is the service path with which a test opens its Site. HasServerReplica() tells the
// tests which road that is, as the requests differ.
INSTANTIATE_TEST_SUITE_P(, Synchronize, bothRoads, RoadName);

TEST_P(Synchronize, EachStepInANewProcess)
{
    const Site site(GetParam());
    EditThroughHost(site);

    // A file with one bad edit changes nothing.
    WriteFile(L"edits.json", LR"({"adds": [{"attributes": {"Name": "Half"}}], "deletes": [99]})");
    // There is no row 99, so the delete fails and the add in the same file must go with it. A
    // leftover "Half" would show up in Holdings() below.
    EXPECT_NE(RunHost({L"edit", L"doc", L"0", L"edits.json"}).exitCode, 0u);

    site.Control(L"refuse");
    const HostOutcome refused = RunHost({L"sync", L"doc"});
    EXPECT_NE(refused.exitCode, 0u);
    EXPECT_TRUE(Contains(refused.errors, L"told to refuse")) << ToUtf8(refused.errors);

    Host({L"sync", L"doc"});
    EXPECT_EQ(Holdings(site), edited);
    // The layer shows the service again, where id 5 is the other user's tree and not Sapling,
    // which had that id in the copy.
    EXPECT_TRUE(Contains(RunHost({L"rows", L"doc", L"0", L"--where", L"OBJECTID = 5"}).output, L"Somebody else's"));
}

// Each run gets one edit request further, and is killed while it waits for the answer to the next.
TEST_P(Synchronize, HostKilledBeforeEachRequest)
{
    const Site site(GetParam());
    EditThroughHost(site);
    site.Spoil(L"error", 0, HasServerReplica() ? L"synchronizeReplica" : L"applyEdits");
    EXPECT_NE(RunHost({L"sync", L"doc"}).exitCode, 0u);
    const auto firstRun = site.TakeRequests();
    // The first run serves to count the requests up to and including its first edit. With three
    // requests before it, find_if stops at index 3 and the result is 4.
    const size_t throughFirstEdit = std::ranges::find_if(firstRun, IsEdit) - firstRun.begin() + 1;

    constexpr long editRequests = 11;
    String stalled;
    for (long run = 1; run < editRequests; ++run)
    {
        // While an added feature is unsent, its class starts with an empty "applyEdits".
        const size_t skip = throughFirstEdit + stalled.ends_with(L"addFeatures");
        // The first requests, as many as skip says, are answered and the next one hangs. With skip
        // at 4 the host waits for the answer to its fifth.
        site.Spoil(L"stall", skip);
        const HostProcess host({L"sync", L"doc"});
        std::vector<String> seen;
        // TakeRequests() empties the record, so the pieces are gathered in seen. After 3000 rounds
        // of 20 ms, about a minute, the wait gives up.
        for (long wait = 0; wait < 3000 && seen.size() <= skip; ++wait, Sleep(20))
            std::ranges::copy(site.TakeRequests(), std::back_inserter(seen));
        ASSERT_GT(seen.size(), skip) << "run " << run;
        stalled = seen.back();
    }
    Host({L"sync", L"doc"});
    EXPECT_EQ(Holdings(site), edited);
    EXPECT_EQ(site.ReplicaCount(), 0);
}

TEST_P(Synchronize, EachRequestFailsInTurn)
{
    // A run without faults gives the list of requests. Each site below then gets the same edits
    // and has the request at one index fail.
    const Site model(GetParam());
    const Bytes modelDocument = EditedCopy(model);
    model.TakeRequests();
    ASSERT_OK(Map(modelDocument).Synchronize());
    const auto requests = model.TakeRequests();
    ASSERT_GT(requests.size(), 10u);

    // The server's replica also knows an edit whose answer was lost.
    const TextView kinds[] = {L"error", L"status", L"garbage", HasServerReplica() ? L"cut" : L"drop"};
    for (size_t index = 0; index < requests.size(); ++index)
    {
        SCOPED_TRACE(ToUtf8(requests[index]));
        const Site site(GetParam());
        const Bytes document = EditedCopy(site);
        // The kinds take turns, so index 5 gets the second one, "status". The fault is set after
        // the copy is made, so that it counts from the first request of the synchronisation.
        site.Spoil(kinds[index % std::size(kinds)], index);
        if (!IsDescription(requests[index]))
            ExpectFailure(document);
        else
            try
            {
                // A document loads without its service, and asks again.
                Map(document).Synchronize();
            }
            catch (const ComFailure&)
            {
            }
        ExpectRetryToFinish(site, document);
    }
}

TEST_P(Synchronize, EachEditIsRefusedInTurn)
{
    // The server's replica also hears of the attachment that went with its owner.
    for (long index = 0; index < 14 + HasServerReplica(); ++index)
    {
        SCOPED_TRACE(index);
        const Site site(GetParam());
        const Bytes document = EditedCopy(site);
        // EditedCopy() makes 14 edits, eight to rows and six to attachments. The service lets
        // index of them through and refuses the next, so 0 refuses the first and 13 the
        // fourteenth.
        site.Control(Format(L"refuse?skip=%d", index));
        ExpectFailure(document);
        ExpectRetryToFinish(site, document);
    }
}

// A workspace on a database server, which several users share. The stand-in has none, so a file geodatabase poses as
// one.
class SharedWorkspace final : public IWorkspace, public ISharedWorkspace
{
public:
    static ComPtr<IWorkspace> Over(IWorkspace* inner) { return ComPtr<IWorkspace>::Adopt(new SharedWorkspace(inner)); }

    HRESULT QueryInterface(REFIID iid, void** object) noexcept override
    {
        if (!object)
            return E_POINTER;
        // Both bases derive from IUnknown, so one of them has to stand for it at each call,
        // because COM tells objects apart by that pointer.
        if (iid == IID_IUnknown || iid == IidOf<IWorkspace>())
            *object = static_cast<IWorkspace*>(this);
        else if (iid == IidOf<ISharedWorkspace>())
            *object = static_cast<ISharedWorkspace*>(this);
        else
            return inner_->QueryInterface(iid, object);
        // Just the two interfaces of this class get here. For the others the inner workspace has
        // answered, and its pointer leads to the inner object and not back to this one.
        AddRef();
        return S_OK;
    }
    ULONG AddRef() noexcept override { return ++references_; }
    ULONG Release() noexcept override
    {
        // The count is copied out because the member no longer exists after "delete this".
        const ULONG left = --references_;
        if (left == 0)
            delete this;
        return left;
    }
    HRESULT GetDatasets(DatasetType type, IEnumDataset** datasets) noexcept override
    {
        return inner_->GetDatasets(type, datasets);
    }

private:
    // Private, so that objects come from Over() and lie on the heap, as the delete in Release()
    // requires.
    explicit SharedWorkspace(IWorkspace* inner) : inner_(inner) {}

    const ComPtr<IWorkspace> inner_;
    ULONG references_ = 1;
};

// Others' edits stay on the service, and the copy stays in use, also after a load.
TEST(KeepOfflineOnSync, SendsTheEditsAndDownloadsNothing)
{
    const Site site(L"Sync/Park");
    Bytes document;
    size_t copiedTrees = 0;
    {
        const Map map(site.Url());
        // The shared workspace makes the difference: the map is still offline after a successful
        // run, while ExpectRetryToFinish() expects the opposite of an ordinary copy.
        ASSERT_OK(map.TakeOffline(SharedWorkspace::Over(NewGeodatabase())));
        copiedTrees = ReadRows(map.Shown(0)).size();
        AddSomebodyElses(site);
        const auto inspections = map.Shown(4);
        AddRow(inspections, LR"({"attributes": {"Finding": "Seen"}})");
        ASSERT_OK(map.Synchronize());
        EXPECT_TRUE(map.IsOffline());
        EXPECT_EQ(map.Shown(4), inspections);
        document = map.Save();
    }
    // The wrapper class is known to this test alone, so after the load the copy has to stay in use
    // because of what was saved.
    const Map map(document);
    AddRow(map.Shown(4), LR"({"attributes": {"Finding": "Seen again"}})");
    ASSERT_OK(map.Synchronize());
    EXPECT_TRUE(map.IsOffline());
    EXPECT_EQ(NameOf(map.Shown(4)), L"Inspections");
    EXPECT_EQ(ReadRows(map.Shown(0)).size(), copiedTrees);

    const Lines holdings = Holdings(site);
    // A count of one also shows that the second run did not send the first run's edit again.
    EXPECT_EQ(holdings.count(L"4|Seen|"), 1u);
    EXPECT_EQ(holdings.count(L"4|Seen again|"), 1u);
    EXPECT_EQ(site.ReplicaCount(), 1);
}

// A change whose row has gone from the copy cannot be listed, and is not taken for no change.
TEST_P(Synchronize, AFailedListingOfChangesFailsTheRun)
{
    struct Damage
    {
        // This goes into a LIKE pattern, where % stands for any ending and _ for any one
        // character, an underscore included.
        const char* table;
        ChangeKind kind;
        // Whether the run has to fail before its first edit request. If false, edits may have gone
        // out already and the requests are not checked.
        bool beforeAnyEdit;
    };
    // The owners of new attachments are found before the first edit is sent, but the server's replica goes table by
    // table.
    const Damage cases[] = {{"Trees0", ChangeKind::Added, true},
                            {"Trees0", ChangeKind::Updated, true},
                            {"Trees0__ATTACH", ChangeKind::Added, !HasServerReplica()},
                            {"Trees0__ATTACH", ChangeKind::Updated, false},
                            {"Inspections%", ChangeKind::Added, false}};
    for (const Damage& damage : cases)
    {
        SCOPED_TRACE(std::string(damage.table) + " " + std::to_string(static_cast<long>(damage.kind)));
        const Site site(GetParam());
        const Bytes document = EditedCopy(site);
        ChangeLocalCopy(document, "INSERT INTO changes (table_id, row_id, kind) SELECT id, 999, " +
                                      std::to_string(static_cast<long>(damage.kind)) +
                                      " FROM tables WHERE name LIKE '" + damage.table + "'");
        site.TakeRequests();
        ExpectFailure(document);
        const auto requests = site.TakeRequests();
        EXPECT_TRUE(!damage.beforeAnyEdit || std::ranges::none_of(requests, IsEdit));

        // Takes away the false record alone. The real changes stay, and so does what the failed
        // run has noted about them.
        ChangeLocalCopy(document, "DELETE FROM changes WHERE row_id = 999");
        ExpectRetryToFinish(site, document);
    }
}

// SQLite reads what it finds. Damage that hides the changes from it is found before anything is sent.
TEST_P(Synchronize, ADamagedCopyFailsTheRunBeforeAnyEdit)
{
    const Site site(GetParam());
    const Bytes document = EditedCopy(site);
    // The list of changes reads as an empty table.
    ChangeLocalCopy(document, "CREATE TABLE hollow (a INTEGER, b INTEGER, PRIMARY KEY (a, b)) WITHOUT ROWID;"
                              " PRAGMA writable_schema = ON; UPDATE sqlite_schema SET rootpage ="
                              " (SELECT rootpage FROM sqlite_schema WHERE name = 'hollow') WHERE name = 'changes'");
    // A query of the changes now succeeds and finds no rows, as in a copy without edits, so its
    // answer alone does not show the damage.
    site.TakeRequests();
    ExpectFailure(document);
    EXPECT_TRUE(std::ranges::none_of(site.TakeRequests(), IsEdit));
}

// Its local id is another feature's on the service.
TEST(SynchronizeAttachments, NeverGoToAnAddedOwnerWhoseIdIsUnknown)
{
    const Site site(L"Limited/Park");
    const Bytes document = EditedCopy(site);
    site.Spoil(L"anonymous", 0, L"addFeatures");
    ExpectFailure(document);
    // A second run cannot learn the id either. It has to fail again and must not fall back on the
    // local id.
    ExpectFailure(document);

    const Lines holdings = Holdings(site);
    EXPECT_TRUE(holdings.contains(L"0|Photographed||13"));
    EXPECT_TRUE(holdings.contains(L"0|Sapling|9|11.5"));
    EXPECT_TRUE(std::ranges::none_of(holdings, [](const String& line) { return Contains(line, L"photo.txt"); }));
}

TEST_P(Synchronize, LaterEditsOfSentRowsUseTheirServiceIds)
{
    const Site site(GetParam());
    const Bytes document = EditedCopy(site);
    // With 13 of 14 edits let through, or 14 of 15 with a server replica, the last is refused. The
    // rows edited next are therefore already on the service.
    site.Control(Format(L"refuse?skip=%d", 13 + HasServerReplica()));
    ExpectFailure(document);
    {
        const Map map(document);
        // Local row 5 is Sapling, but 5 on the service is the other user's tree. The delete has to
        // use the id that the service gave Sapling, or the wrong tree would go.
        DeleteRow(map.Shown(0), 5);
        UpdateRow(map.Shown(0), 6, LR"({"attributes": {"Name": "Renamed"}})");
        EXPECT_OK(AttachmentsOf(map.Shown(0))->UpdateAttachment(NewAttachment(L"photo.txt", "retaken", 4)));
        EXPECT_OK(map.Synchronize());
    }
    Lines expected = edited;
    expected.erase(L"0|Sapling|9|11.5");
    expected.erase(L"0|Photographed||13 photo.txt=fresh");
    expected.insert(L"0|Renamed||13 photo.txt=retaken");
    EXPECT_EQ(Holdings(site), expected);
}

// As when the host dies before it has saved the document.
// A document loaded while it was offline, by a program that edits once another has synchronised the copy: nothing would
// send that edit.
TEST_P(Synchronize, AFinishedCopyTakesNoMoreEdits)
{
    const Site site(GetParam());
    const Bytes document = EditedCopy(site);
    ASSERT_OK(Map(document).Synchronize());
    // The bytes still describe an offline map, so this load opens the copy that the run above has
    // finished with.
    const Map map(document);
    const auto buffer = Get(map.Shown(4), &ITable::CreateRowBuffer);
    long id = 0;
    EXPECT_HRESULT_FAILED(Require<ITableEdit>(map.Shown(4))->AddRow(buffer, &id));
    EXPECT_PRED2(Contains, CurrentErrorText(), L"synchronised meanwhile");
    EXPECT_EQ(Holdings(site), edited);
}

TEST(SynchronizeLock, NoOtherProcessEditsMeanwhile)
{
    const Site site(L"Park");
    EditThroughHost(site);
    site.Spoil(L"stall", 0, L"applyEdits");
    const HostProcess host({L"sync", L"doc"});
    const auto isEdit = [](const String& path) { return path.ends_with(L"applyEdits"); };
    // Before its edit request is seen, the host may not have taken hold of the copy yet, so the
    // second sync has to wait for that.
    for (long wait = 0; wait < 3000 && std::ranges::none_of(site.TakeRequests(), isEdit); ++wait)
        Sleep(20);
    EXPECT_TRUE(Contains(RunHost({L"sync", L"doc"}).errors, L"another program"));
}

} // namespace
