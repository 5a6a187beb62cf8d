// The host's edits files: a file with one bad item changes nothing, and says which item is bad and why.
#include "OfflineFixtures.h"

#include "support/HostProcess.h"

namespace
{

void WriteSandboxFile(TextView name, TextView text)
{
    ThrowIfFailed(File::Write(FileSystemPath::Append(SandboxFolder(), name), AsBytes(ToUtf8(text))));
}

String RowsOf(TextView layer)
{
    const HostOutcome outcome = RunHost({L"rows", L"doc", layer});
    EXPECT_EQ(outcome.exitCode, 0u) << ToUtf8(outcome.errors);
    return outcome.output;
}

TEST(EditFile, EachBadItemIsRefusedByNameAndNothingIsStored)
{
    const Site site(L"Park");
    ASSERT_EQ(RunHost({L"add", L"doc", L"feature", site.Url()}).exitCode, 0u);
    ASSERT_EQ(RunHost({L"offline", L"doc"}).exitCode, 0u);
    const String trees = RowsOf(L"0");
    const String tooLong(std::wstring(10'000, L'x'));

    const std::pair<String, String> cases[] = {
        {LR"({"attachments": [1, 2]})", LR"("attachments" is not an object)"},
        {LR"({"adds": [{"attributes": {"Name": "Fine"}}, {"attributes": []}]})",
         LR"(add 2: it has no "attributes" object)"},
        {LR"({"adds": [{"geometry": {"x": 11, "y": 51}}]})", LR"(add 1: it has no "attributes" object)"},
        {LR"({"adds": [{"attributes": {}}]})", L"add 1: it sets no attribute and no geometry"},
        {LR"({"updates": [{"attributes": {"OBJECTID": 1, "Name": "One", "name": "Two"}}]})",
         LR"(update 1: "name" is given twice)"},
        {LR"({"adds": [{"attributes": {"Name": "A"}, "geometry": {"x": 1, "y": 2, "x": 3}}]})",
         LR"(add 1: "x" is given twice)"},
        {LR"({"deletes": [1], "deletes": [2]})", LR"(the file: "deletes" is given twice)"},
        {Format(LR"({"adds": [{"attributes": {"Name": "Fine"}}, {"attributes": {"Name": "%s"}}]})", tooLong),
         L"add 2: the text for the field Name has 10000 characters, more than its 80"},
        {Format(LR"({"updates": [{"attributes": {"OBJECTID": 1, "Name": "%s"}}]})", tooLong),
         L"update 1: the text for the field Name has 10000 characters"},
        {LR"({"attachments": {"adds": [{"objectId": 1, "name": "a", "name": "b", "file": "edits.json"}]}})",
         LR"(attachment add 1: "name" is given twice)"},
    };
    for (const auto& [edits, reason] : cases)
    {
        WriteSandboxFile(L"edits.json", edits);
        const HostOutcome outcome = RunHost({L"edit", L"doc", L"0", L"edits.json"});
        EXPECT_NE(outcome.exitCode, 0u) << ToUtf8(edits.substr(0, 100));
        EXPECT_PRED2(Contains, outcome.errors, Concat(L"cannot edit: ", reason));
        EXPECT_EQ(std::ranges::count(outcome.errors, L'\n'), 1) << ToUtf8(outcome.errors);
    }
    EXPECT_EQ(RowsOf(L"0"), trees);

    site.TakeRequests();
    ASSERT_EQ(RunHost({L"sync", L"doc"}).exitCode, 0u);
    EXPECT_TRUE(std::ranges::none_of(site.TakeRequests(), [](const String& path) { return path.ends_with(L"Edits"); }));
}

// Whatever writes it: the service would cut such a text, or refuse it.
TEST(EditFile, TheLocalCopyRefusesATextLongerThanItsField)
{
    const Map map(Site(L"Park").Url());
    ASSERT_OK(map.TakeOffline());
    const String longest(std::wstring(80, L'n'));
    const long id = AddRow(map.Shown(0), Format(LR"({"attributes": {"Name": "%s"}})", longest));
    EXPECT_THROW(AddRow(map.Shown(0), Format(LR"({"attributes": {"Name": "%sn"}})", longest)), ComFailure);
    EXPECT_THROW(UpdateRow(map.Shown(0), id, Format(LR"({"attributes": {"Name": "%sn"}})", longest)), ComFailure);

    ComPtr<IInsertCursor> cursor;
    ASSERT_OK(map.Shown(0)->Insert(VARIANT_TRUE, &cursor));
    const auto buffer = Get(map.Shown(0), &ITable::CreateRowBuffer);
    ApplyJsonRow(Json::ParseObject(Format(LR"({"attributes": {"Name": "%sn"}})", longest)), buffer);
    EXPECT_TRUE(FAILED(cursor->InsertRow(buffer)));
    EXPECT_EQ(ReadRows(map.Shown(0)).size(), 5u);
}

} // namespace
