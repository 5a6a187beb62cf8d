// After a lost answer, or a row that the service lost, a synchronisation neither strands the other edits nor loses the
// user's, and warns where it cannot know. Each step is a process of its own, as a user would run them.
#include "HostCopy.h"

namespace
{

using LostAnswers = OnBothRoads;
INSTANTIATE_TEST_SUITE_P(, LostAnswers, testing::Values(L"Park", L"Sync/Park"), RoadName);

TEST_P(LostAnswers, ARowGoneFromTheServiceIsDeletedInTheCopyAndTheRestGoes)
{
    const Copy copy(HasServerReplica());
    // A replica that is made is noted no longer, or another take offline would have the service forget it.
    EXPECT_TRUE(std::ranges::none_of(FilesUnder(SandboxFolder()),
                                     [](const String& file) { return file.ends_with(L".replica"); }));
    // Somebody else deletes a tree, and an attachment of another.
    copy.site.Ask(L"0/applyEdits?deletes=3");
    copy.site.Ask(L"0/1/deleteAttachments?attachmentIds=2");
    copy.Edit(L"0", LR"({"updates": [{"attributes": {"OBJECTID": 3, "Name": "Tall pine"}}],
                        "attachments": {"deletes": [{"objectId": 1, "name": "Größe.txt"}]}})");
    copy.Edit(L"4", LR"({"adds": [{"attributes": {"Finding": "Storm damage"}}]})");

    const HostOutcome refused = copy.Sync();
    EXPECT_NE(refused.exitCode, 0u);
    // Without replicas, the service says which.
    const TextView hint = L"row 3 of Trees is no longer on the service: delete it in the local copy";
    EXPECT_EQ(Contains(refused.errors, hint), !HasServerReplica()) << ToUtf8(refused.errors);

    copy.Edit(L"0", LR"({"deletes": [3]})");
    copy.Run(L"sync");
    EXPECT_EQ(copy.Holdings(), (Lines{L"Große Eiche 樫 🌳 rings.bin", L"-", L"O'Hara's oak"}));
    EXPECT_EQ(copy.Holdings(4, L"Finding"), With(inspections, {L"Storm damage"}));
    EXPECT_TRUE(Contains(copy.Run(L"rows", {L"4"}).output, L"Storm damage"));
}

TEST_P(LostAnswers, ADeleteWhoseAnswerWasLostIsDone)
{
    struct Case
    {
        const wchar_t* edits;
        const wchar_t* request;
        Lines held;
    };
    const Case cases[] = {
        {LR"({"deletes": [4]})", L"applyEdits", With(trees, {}, {L"O'Hara's oak"})},
        {LR"({"attachments": {"deletes": [{"objectId": 1, "name": "rings.bin"}]}})", L"deleteAttachments",
         With(trees, {L"Große Eiche 樫 🌳 Größe.txt"}, {L"Große Eiche 樫 🌳 rings.bin Größe.txt"})},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(ToUtf8(test.edits));
        const Copy copy(HasServerReplica());
        copy.Edit(L"0", test.edits);
        copy.Edit(L"4", LR"({"adds": [{"attributes": {"Finding": "Storm damage"}}]})");
        copy.site.Spoil(L"cut", 0, HasServerReplica() ? L"synchronizeReplica" : test.request);
        EXPECT_NE(copy.Sync().exitCode, 0u);

        copy.Run(L"sync");
        EXPECT_EQ(copy.Holdings(), test.held);
        EXPECT_EQ(copy.Holdings(4, L"Finding"), With(inspections, {L"Storm damage"}));
    }
}

// The service applied an add, or may have, but its answer never came back.
TEST_P(LostAnswers, AnAddWithoutAnAnswerIsNeverLeftOutSilently)
{
    struct Case
    {
        const wchar_t* what;
        const wchar_t* edits;
        const wchar_t* fault;
        const wchar_t* request;
        // The user's edits, if any, before the next run.
        const wchar_t* then;
        // On each road, without replicas first, and the warning that the road without them gives.
        std::array<Lines, 2> held;
        const wchar_t* warning;
    };
    const wchar_t* const add = LR"({"adds": [{"attributes": {"Name": "New"}}]})";
    const wchar_t* const withNote =
        LR"({"adds": [{"attributes": {"Name": "New"}}], "attachments": {"adds": [{"objectId": 5, "file": "note"}]}})";
    const wchar_t* const note = LR"({"attachments": {"adds": [{"objectId": 4, "file": "note"}]}})";
    const wchar_t* const deleteRow = LR"({"deletes": [5]})";
    const Case cases[] = {
        {L"row deleted after its answer was lost",
         add,
         L"cut",
         L"applyEdits",
         deleteRow,
         {With(trees, {L"New"}), trees},
         L"may still hold row 5 of Trees"},
        {L"row deleted with its attachment",
         withNote,
         L"cut",
         L"addFeatures",
         deleteRow,
         {With(trees, {L"New"}), trees},
         L"may still hold row 5 of Trees"},
        {L"row deleted after the service gave it no id",
         add,
         L"anonymous",
         L"applyEdits",
         deleteRow,
         {With(trees, {L"New"}), trees},
         L"may still hold row 5 of Trees"},
        {L"row deleted after the host was killed",
         add,
         L"stall",
         L"applyEdits",
         deleteRow,
         {trees, trees},
         L"may still hold row 5 of Trees"},
        {L"row sent again",
         add,
         L"cut",
         L"applyEdits",
         nullptr,
         {With(trees, {L"New", L"New"}), With(trees, {L"New"})},
         L"may now hold row 5 of Trees twice"},
        {L"row sent again with its attachment",
         withNote,
         L"cut",
         L"addFeatures",
         nullptr,
         {With(trees, {L"New", L"New note"}), With(trees, {L"New note"})},
         L"may now hold row 5 of Trees twice"},
        {L"attachment deleted after its answer was lost",
         note,
         L"cut",
         L"addAttachment",
         LR"({"attachments": {"deletes": [{"objectId": 4, "name": "note"}]}})",
         {With(trees, {L"O'Hara's oak note"}, {L"O'Hara's oak"}), trees},
         L"may still hold attachment"},
        {L"attachment sent again",
         note,
         L"cut",
         L"addAttachment",
         nullptr,
         {With(trees, {L"O'Hara's oak note note"}, {L"O'Hara's oak"}),
          With(trees, {L"O'Hara's oak note"}, {L"O'Hara's oak"})},
         L"may now hold an attachment of row 4 of Trees twice"},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(ToUtf8(test.what));
        const Copy copy(HasServerReplica());
        const auto added = copy.Edit(L"0", test.edits);
        ASSERT_EQ(added, std::vector<long>(test.edits == note ? 0 : 1, 5));

        const TextView request = HasServerReplica() ? L"synchronizeReplica" : test.request;
        copy.site.Spoil(test.fault, 0, request);
        if (TextView(test.fault) == L"stall")
        {
            HostProcess host(copy.Verb(L"sync"));
            const auto isStalled = [&](const String& path) { return path.ends_with(request); };
            for (long wait = 0; wait < 3000 && std::ranges::none_of(copy.site.TakeRequests(), isStalled); ++wait)
                Sleep(20);
            host.Kill();
        }
        else
            EXPECT_NE(copy.Sync().exitCode, 0u);

        // The edits that come after still go.
        if (test.then)
            copy.Edit(L"0", test.then);
        copy.Edit(L"4", LR"({"adds": [{"attributes": {"Finding": "Storm damage"}}]})");
        const HostOutcome retried = copy.Sync();
        EXPECT_EQ(retried.exitCode, 0u) << ToUtf8(retried.errors);
        EXPECT_EQ(copy.Holdings(), test.held[HasServerReplica()]);
        EXPECT_EQ(copy.Holdings(4, L"Finding"), With(inspections, {L"Storm damage"}));
        // Only the service with replicas can tell which row it made of the add.
        EXPECT_EQ(Contains(retried.errors, test.warning), !HasServerReplica()) << ToUtf8(retried.errors);
    }
}

// The service said that it did not take the add, or turned its request away unread: nothing is left to warn of.
TEST_P(LostAnswers, ARefusedAddIsNoLostOne)
{
    struct Case
    {
        const wchar_t* edits;
        // A fault of the sample service, or a refusal of one edit.
        const wchar_t* fault;
        const wchar_t* request;
        // The user's edits, if any, before the next run.
        const wchar_t* then;
        Lines held;
    };
    const wchar_t* const add = LR"({"adds": [{"attributes": {"Name": "New"}}]})";
    const wchar_t* const note = LR"({"attachments": {"adds": [{"objectId": 4, "file": "note"}]}})";
    const Lines withNote = With(trees, {L"O'Hara's oak note"}, {L"O'Hara's oak"});
    const Case cases[] = {
        {add, nullptr, nullptr, nullptr, With(trees, {L"New"})},
        {add, nullptr, nullptr, LR"({"deletes": [5]})", trees},
        {note, nullptr, nullptr, nullptr, withNote},
        {add, L"denied", L"applyEdits", nullptr, With(trees, {L"New"})},
        {add, L"denied", L"applyEdits", LR"({"deletes": [5]})", trees},
        {LR"({"adds": [{"attributes": {"Name": "New"}}], "attachments": {"adds": [{"objectId": 5, "file": "note"}]}})",
         L"denied", L"addFeatures", nullptr, With(trees, {L"New note"})},
        {note, L"denied", L"addAttachment", nullptr, withNote},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(ToUtf8(Concat(test.edits, L" ", test.fault ? test.fault : L"refused")));
        const Copy copy(HasServerReplica());
        copy.Edit(L"0", test.edits);
        if (test.fault)
            copy.site.Spoil(test.fault, 0, HasServerReplica() ? L"synchronizeReplica" : test.request);
        else
            copy.site.Control(L"refuse?skip=0&count=1");
        EXPECT_NE(copy.Sync().exitCode, 0u);
        if (test.then)
            copy.Edit(L"0", test.then);
        copy.Run(L"sync");
        EXPECT_EQ(copy.Holdings(), test.held);
    }
}

// Refused when it came again, the add may still stand from its first time.
TEST_P(LostAnswers, AnAddRefusedAfterItsAnswerWasLostMayStillBeHeld)
{
    for (const bool denied : {false, true})
    {
        SCOPED_TRACE(denied ? "denied" : "refused");
        const Copy copy(HasServerReplica());
        copy.Edit(L"0", LR"({"adds": [{"attributes": {"Name": "New"}}]})");
        const TextView request = HasServerReplica() ? L"synchronizeReplica" : L"applyEdits";
        copy.site.Spoil(L"cut", 0, request);
        EXPECT_NE(copy.Sync().exitCode, 0u);
        if (denied)
            copy.site.Spoil(L"denied", 0, request);
        else
            copy.site.Control(L"refuse?skip=0&count=1");
        EXPECT_NE(copy.Sync().exitCode, 0u);

        copy.Edit(L"0", LR"({"deletes": [5]})");
        const HostOutcome retried = copy.Sync();
        EXPECT_EQ(retried.exitCode, 0u) << ToUtf8(retried.errors);
        EXPECT_EQ(copy.Holdings(), HasServerReplica() ? trees : With(trees, {L"New"}));
        EXPECT_EQ(Contains(retried.errors, L"may still hold row 5 of Trees"), !HasServerReplica())
            << ToUtf8(retried.errors);
    }
}

// As the release before this one made them.
TEST_P(LostAnswers, AnOlderCopyStillSynchronises)
{
    const Copy copy(HasServerReplica());
    copy.Edit(L"0", LR"({"adds": [{"attributes": {"Name": "New"}}], "deletes": [4]})");
    ASSERT_NO_FATAL_FAILURE(MakeFirstFormat());
    copy.Edit(L"4", LR"({"adds": [{"attributes": {"Finding": "Storm damage"}}]})");
    copy.Run(L"sync");
    EXPECT_EQ(copy.Holdings(), With(trees, {L"New"}, {L"O'Hara's oak"}));
    EXPECT_EQ(copy.Holdings(4, L"Finding"), With(inspections, {L"Storm damage"}));
}

} // namespace
