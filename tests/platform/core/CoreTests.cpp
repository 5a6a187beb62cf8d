/*
 * Exercises the platform layer through its results: text formatting and parsing, paths and
 * deletes, cleanup of cache folders, binary streams, property sets and JSON. The file tests build
 * folders under CacheRoot, plant links that lead to an OutsideFile, make the call and then ask the
 * OutsideFile whether it is unchanged, so a call that followed a link shows up even if it reported
 * success. The stream and property tests mainly save an object, load it back and compare, and then
 * damage the bytes or the structure to see how loading or saving fails. Tests that need a Unix
 * program to plant links are skipped where none runs.
 */
#include "support/Testing.h"

#include "platform/Json.h"
#include "platform/Settings.h"
#include "support/Links.h"

namespace
{

using FileSystemPath::Append;

TEST(Text, FormatsAndParsesWithoutTheLocale)
{
    // 1.005 has no exact double; the nearest one lies just below it, so two decimals give 1.00 and
    // not 1.01.
    EXPECT_EQ(Format(L"%s/%ld/%03d %.2lf %08X 100%%", String(L"å"), -4L, 7, 1.005, E_FAIL),
              L"å/-4/007 1.00 80004005 100%");
    // A placeholder without an argument becomes empty, and an argument that itself contains %s is
    // copied as it stands, not expanded again.
    EXPECT_EQ(Format(L"%s and %s", L"%s"), L"%s and ");
    // All digits survive and no exponent appears, not even for 1e-7, where the usual shortest form
    // would have one.
    EXPECT_EQ(ValueToUSString(-20037508.342789244), L"-20037508.342789244");
    EXPECT_EQ(ValueToUSString(1e-7), L"0.0000001");
    EXPECT_EQ(ParseDouble(L" +1.5e3 "), 1500);
    // Each of these must give no value at all: a decimal comma, the names of non-finite numbers,
    // an overflow such as 1e999, or text left over after a number. Only blanks around the number
    // are allowed, as in the line above.
    for (const TextView bad : {L"", L"1,5", L"nan", L"inf", L"1e999", L"1 2"})
        EXPECT_FALSE(ParseDouble(bad)) << ToUtf8(bad);
    // One more than the largest 32-bit long, so it is refused and does not wrap to a negative
    // number.
    EXPECT_FALSE(ParseLong(L"2147483648"));
    EXPECT_TRUE(EqualsNoCase(L"ÅNGSTRÖM", L"ångström"));
}

TEST(Files, NamesFromOutsideBecomeOneHarmlessComponent)
{
    // Separators and colons each become an underscore, so no name can span two components. Dots
    // inside a longer name stay, but a name that is only ".." is replaced whole, since it would
    // lead to the parent. An empty name still needs one character, and a device name such as nul
    // is reserved by Windows even with an extension, hence the prefix.
    const std::pair<TextView, TextView> cases[] = {{L"World Street.v2", L"World Street.v2"},
                                                   {L"..\\..\\x", L".._.._x"},
                                                   {L"..", L"__"},
                                                   {L"", L"_"},
                                                   {L"c:/a", L"c__a"},
                                                   {L"nul.txt", L"_nul.txt"}};
    for (const auto& [name, safe] : cases)
        EXPECT_EQ(FileSystemPath::SafeComponent(name), safe);

    const std::wstring longName(300, L'a');
    // The name is cut to 100 characters, yet two names that differ only in character 301 must not
    // share a file. The shortened form therefore has to depend on the whole name, not just on the
    // part that is kept.
    EXPECT_EQ(FileSystemPath::SafeComponent(longName).size(), 100u);
    EXPECT_NE(FileSystemPath::SafeComponent(longName + L'1'), FileSystemPath::SafeComponent(longName + L'2'));
}

TEST(Files, FoldersAreDeletedOnlyUnderTheCacheRoot)
{
    const String inside = Append(CacheRoot(), L"a");
    // Its path begins with the full text of the root's path, so comparing prefixes without regard
    // to the separator would take it for a folder inside.
    const String beside = CacheRoot() + L"2";
    ASSERT_OK(File::CreateDirectories(Append(inside, L"b")));
    ASSERT_OK(File::CreateDirectories(beside));
    ASSERT_OK(File::Write(Append(inside, L"b\\tile"), AsBytes("old")));
    // S_FALSE says that the file was already there. It is a success code, so a caller that only
    // tests SUCCEEDED cannot tell it from a write. The count below shows that no second file was
    // left behind.
    EXPECT_HR(S_FALSE, File::WriteNew(Append(inside, L"b\\tile"), AsBytes("newer")));
    EXPECT_EQ(FilesUnder(inside).size(), 1u);

    // The root itself is refused too, both by its own path and as "a\..", which resolves to it.
    // Only what lies strictly below it may go.
    for (const String& path : {CacheRoot(), beside, Append(inside, L".."), Append(inside, L"..\\..\\cache2"), String()})
        EXPECT_HR(E_ACCESSDENIED, File::DeleteDirectory(path));
    EXPECT_OK(File::DeleteDirectory(inside));
    EXPECT_FALSE(FileSystemPath::Exists(inside));
}

TEST(Cleanup, TakesWhatEndedProcessesLeftUnlessALiveOneStillUsesIt)
{
    const String claims = Append(CacheRoot(), L".cleanup");
    const String abandoned = Append(CacheRoot(), L"abandoned");
    const String shared = Append(CacheRoot(), L"shared");
    const String outside = Append(SandboxFolder(), L"outside");
    const OutsideFile precious;
    ASSERT_OK(File::CreateDirectories(claims));
    // Each claim is a file with a unique name that holds the path of one folder as UTF-8. The one
    // for the outside folder names a place beyond the cache root, which a cleanup must not delete
    // just because a claim says so.
    for (const String& folder : {abandoned, shared, outside})
    {
        ASSERT_OK(File::CreateDirectories(folder));
        ASSERT_OK(File::Write(Append(claims, NewUniqueText()), AsBytes(ToUtf8(folder))));
    }
    for (const bool toFolder : {false, true})
        for (const LinkKind kind : LinkKindsFor(toFolder))
            ASSERT_TRUE(
                PlantLink(Append(abandoned, NewUniqueText()), toFolder ? precious.Folder() : precious.Path(), kind));
    // A claim may itself be a link.
    for (const LinkKind kind : LinkKindsFor(false))
        ASSERT_TRUE(PlantLink(Append(claims, NewUniqueText()), precious.Path(), kind));
    const auto registry = Create<ICleanupRegistry>(CLSID_CleanupRegistry);
    // The shared folder now has two claims, the planted one and one of this running process. It
    // must survive as long as one claimant lives. The outside folder is refused already when it is
    // registered.
    EXPECT_OK(registry->RegisterFolder(BString(shared), GetCurrentProcessId()));
    EXPECT_HR(E_INVALIDARG, registry->RegisterFolder(BString(outside), GetCurrentProcessId()));

    BString root;
    EXPECT_OK(Create<ISystemHelper>(CLSID_SystemHelper)->GetFolder(FolderKind::CacheRoot, &root));
    EXPECT_TRUE(precious.IsUnchanged());
    // The loop also passes when nothing is listed. It demands that no ordinary entry is left, not
    // that the links are still there.
    for (const String& left : File::List(abandoned))
        EXPECT_TRUE(FileSystemPath::IsLink(Append(abandoned, left))) << ToUtf8(left);
    EXPECT_TRUE(FileSystemPath::Exists(shared));
    EXPECT_TRUE(FileSystemPath::Exists(outside));
}

// Wine deletes what a link leads to when asked to delete the link, and empties a folder through one.
TEST(Files, ALinkIsDeletedItselfAndNothingIsDeletedOrMadeThroughOne)
{
    for (const bool toFolder : {false, true})
        for (const LinkKind kind : LinkKindsFor(toFolder))
        {
            SCOPED_TRACE(Format(L"%s to a %s", FromUtf8(NameOf(kind)), toFolder ? L"folder" : L"file").c_str());
            const OutsideFile outside;
            const String target = toFolder ? outside.Folder() : outside.Path();
            // A new folder for each kind of link, because one that holds a link to a folder is
            // still there when its round ends.
            const String folder = Append(CacheRoot(), NewUniqueText());
            ASSERT_OK(File::CreateDirectories(Append(folder, L"tiles")));
            ASSERT_OK(File::Write(Append(folder, L"tiles\\0_0.tile"), AsBytes("tile")));
            const String link = Append(folder, L"tiles\\1");
            ASSERT_TRUE(PlantLink(link, target, kind));
            EXPECT_TRUE(FileSystemPath::IsLink(link));
            EXPECT_FALSE(FileSystemPath::IsLink(Append(folder, L"tiles\\0_0.tile")));
            // The path does not exist; it is enough that one of its parents is a link.
            EXPECT_FALSE(FileSystemPath::IsReachedWithoutLinks(Append(link, L"x"), CacheRoot()));
            EXPECT_TRUE(FileSystemPath::IsReachedWithoutLinks(Append(folder, L"tiles\\0_0.tile"), CacheRoot()));

            EXPECT_HR(E_ACCESSDENIED, File::DeleteDirectory(Append(link, L"x")));
            // A link on the way is the user's, as a junction that keeps a large cache on another disk: it stays, and
            // nothing is made or deleted through it.
            EXPECT_HR(E_ACCESSDENIED, File::CreateDirectoriesUnder(Append(link, L"2"), CacheRoot()));
            EXPECT_PRED2(Contains, CurrentErrorText(), L"nothing is kept through it");
            // The delete fails as a whole because the link stays, but it still takes the ordinary
            // tile beside it, as the checks below show.
            EXPECT_FALSE(SUCCEEDED(File::DeleteDirectory(folder)));
            EXPECT_TRUE(FileSystemPath::IsLink(link));
            EXPECT_FALSE(FileSystemPath::Exists(Append(folder, L"tiles\\0_0.tile")));
            if (!toFolder)
            {
                // Once the link itself is deleted, the same delete of the folder that failed above
                // succeeds.
                EXPECT_OK(File::Delete(link));
                EXPECT_OK(File::DeleteDirectory(folder));
            }
            EXPECT_TRUE(outside.IsUnchanged());
        }
}

TEST(Files, OnlySymbolicLinksAndJunctionsAreLinks)
{
    constexpr DWORD file = FILE_ATTRIBUTE_ARCHIVE;
    constexpr DWORD folder = FILE_ATTRIBUTE_DIRECTORY;
    constexpr DWORD reparse = FILE_ATTRIBUTE_REPARSE_POINT;
    constexpr DWORD cloudFile = 0x9000001A;
    constexpr DWORD deduplicated = 0x80000013;
    constexpr DWORD appAlias = 0x8000001B;
    constexpr DWORD subsystemLink = 0xA000001D;
    // The tag decides only where the reparse attribute is set. INVALID_FILE_ATTRIBUTES has every
    // bit set, that one included, so it needs a check of its own or a missing file would pass for
    // a link. The cloud tag also occurs with further bits, here 0x9000601A, and is still no link.
    const struct
    {
        DWORD attributes;
        DWORD tag;
        // Matters only where the tag is zero: a reparse point without a tag is a link under Wine
        // and none elsewhere. A tag that is known decides in both cases, as the deduplicated file
        // shows.
        bool underWine;
        bool link;
    } cases[] = {
        {file, 0, false, false},
        {folder, 0, true, false},
        {INVALID_FILE_ATTRIBUTES, IO_REPARSE_TAG_SYMLINK, false, false},
        {file | reparse, IO_REPARSE_TAG_SYMLINK, false, true},
        {folder | reparse, IO_REPARSE_TAG_SYMLINK, false, true},
        {folder | reparse, IO_REPARSE_TAG_MOUNT_POINT, false, true},
        {file | reparse, subsystemLink, false, true},
        {file | reparse | FILE_ATTRIBUTE_OFFLINE, cloudFile, false, false},
        {folder | reparse, cloudFile | 0x6000, false, false},
        {file | reparse, deduplicated, false, false},
        {file | reparse, appAlias, false, false},
        {file | reparse, deduplicated, true, false},
        // Wine tells no tag of the links that it makes or finds.
        {folder | reparse, 0, true, true},
        {folder | reparse, 0, false, false},
    };
    for (const auto& [attributes, tag, underWine, link] : cases)
        EXPECT_EQ(FileSystemPath::IsLinkEntry(attributes, tag, underWine), link)
            << std::hex << attributes << " " << tag << (underWine ? " under Wine" : "");
}

TEST(Files, APathOfDotsAloneIsNeverInsideTheRoot)
{
    const String root = CacheRoot();
    // What counts is each component after the path is resolved: "a\..\b" stays inside and "..c" is
    // an ordinary name, while three or more dots alone, even with a blank after them, are refused
    // wherever they stand.
    const std::pair<String, bool> cases[] = {
        {Append(root, L"a\\b"), true},        {Append(root, L"a\\..\\b"), true}, {Append(root, L".\\b"), true},
        {Append(root, L"a.b\\..c"), true},    {Append(root, L"..\\b"), false},   {Append(root, L"...\\b"), false},
        {Append(root, L"a\\....\\b"), false}, {Append(root, L"a/.../b"), false}, {Append(root, L"a\\... \\b"), false},
        {Append(root, L"..."), false},
    };
    for (const auto& [path, inside] : cases)
    {
        EXPECT_EQ(FileSystemPath::IsInside(path, root), inside) << ToUtf8(path);
        // Making folders has to follow the same rule as IsInside; if the two disagreed, a path
        // judged to be outside could still be created.
        EXPECT_EQ(SUCCEEDED(File::CreateDirectoriesUnder(path, root)), inside) << ToUtf8(path);
    }
    // Such a component is refused in the root as well, so a root spelt with it contains nothing.
    EXPECT_FALSE(FileSystemPath::IsInside(Append(root, L"b"), Append(root, L"...")));
    EXPECT_FALSE(FileSystemPath::Exists(Append(SandboxFolder(), L"b")));
}

// A file is written whole under a passing name before it takes its own. One who knows how such names were made, from
// the process id and a serial, plants links at them; none is written through, and none takes the file's place.
TEST(Files, AWriteNeverGoesThroughALinkPlantedAtItsPassingName)
{
    const OutsideFile outside;
    const String folder = Append(CacheRoot(), NewUniqueText());
    ASSERT_OK(File::CreateDirectories(folder));
    // With process id 4660 and serial 10, a guess ends in "conf.xml.1234-a.tmp". Two names with
    // 1024 serials each make 2048 planted links, far more than the few writes below could use up.
    std::vector<String> guesses;
    for (const TextView name : {L"conf.xml", L"0_0.tile"})
        for (unsigned serial = 1; serial <= 1024; ++serial)
            guesses.push_back(Format(L"%s.%x-%x.tmp", Append(folder, name), GetCurrentProcessId(), serial));
    if (!UnixLinks::PlantAll(guesses, outside.Path()))
        GTEST_SKIP() << "this system runs no Unix program";

    for (const TextView name : {L"conf.xml", L"0_0.tile"})
    {
        const String path = Append(folder, name);
        ASSERT_OK(File::Write(path, AsBytes("first")));
        ASSERT_OK(File::Write(path, AsBytes("second")));
        // The first Write creates the file, the second replaces it, and WriteNew leaves what it
        // finds, so "second" is what must be read back.
        EXPECT_HR(S_FALSE, File::WriteNew(path, AsBytes("third")));
        Bytes bytes;
        ASSERT_OK(File::Read(path, bytes));
        EXPECT_EQ(AsChars(bytes), "second");
        EXPECT_FALSE(FileSystemPath::IsLink(path));
    }
    EXPECT_TRUE(outside.IsUnchanged());
    // The planted links stay, as every link below the cache root does, and so does their folder.
    EXPECT_HR(E_ACCESSDENIED, File::DeleteDirectory(folder));
    // Asked again because the delete has just met every planted link.
    EXPECT_TRUE(outside.IsUnchanged());
}

// Another user's program turns the files of a cache folder into links to one of ours and back while the folder is
// deleted again and again, as a cached map service deletes its tiles at every connect.
TEST(Files, ADeleteTakesNothingWithAFileThatBecomesALinkMeanwhile)
{
    constexpr int rounds = 10;
    constexpr int filesPerRound = 300;
    const OutsideFile outside;
    const String folder = Append(CacheRoot(), NewUniqueText());
    ASSERT_OK(File::CreateDirectories(folder));
    // The swapping must go on during all the rounds, so the object has to live until the end of
    // the test.
    const UnixLinks::Swapper swapper(folder, outside.Path(), 60);
    if (!swapper)
        GTEST_SKIP() << "this system runs no Unix program";

    // Stops at the first change to the outside file, so that the message names the round in which
    // it happened.
    for (int round = 0; round < rounds && outside.IsUnchanged(); ++round)
    {
        // The delete at the end of the previous round may have taken these folders. Files are
        // spread over them by remainder: file 7 goes to "tiles\1\7.tile", which makes 100 in each.
        for (int place = 0; place < 3; ++place)
            ASSERT_OK(File::CreateDirectories(Append(folder, Format(L"tiles\\%d", place))));
        // The program may make a write fail, but never lead it elsewhere.
        for (int file = 0; file < filesPerRound; ++file)
            File::Write(Append(folder, Format(L"tiles\\%d\\%d.tile", file % 3, file)), AsBytes("tile"));
        // The result is not checked, because a delete that meets a link at that moment may rightly
        // fail. Only the outside file counts.
        File::DeleteDirectory(folder);
        EXPECT_TRUE(outside.IsUnchanged()) << "round " << round;
    }
    // Without a single swap the rounds would have passed without testing anything.
    EXPECT_GT(swapper.Swaps(), 0);
}

TEST(Streams, VersionTablesUseTheirLastEntryAndFailuresStick)
{
    constexpr short table[] = {-3, -1, 2};
    // Version 0 finds the negative entry -3 and gives notSaved. Version 9 lies beyond the three
    // entries and takes the last one, 2.
    EXPECT_EQ(KvStreamGetSaveVersion(0, table), notSaved);
    EXPECT_EQ(KvStreamGetSaveVersion(9, table), 2);

    const auto stream = CreateMemoryStream();
    // LONG_MAX stands where the reader will expect a text, so that this read fails after the
    // version was read properly.
    StreamWriter(stream) << short{2} << LONG_MAX << 5L;
    ASSERT_OK(Rewind(stream));
    StreamReader in(stream);
    String text = L"kept";
    long number = 1;
    EXPECT_EQ(in.ReadVersion(2), 2);
    // The failure of the text sticks to the reader: the number after it is not read either, and
    // both variables keep the values they had before.
    EXPECT_HR(E_FAIL, (in >> text >> number).Result());
    EXPECT_EQ(text, L"kept");
    EXPECT_EQ(number, 1);
}

TEST(Streams, AnObjectSavedTwiceLoadsAsOneAndOneThatHoldsItselfIsRefused)
{
    const auto array = Create<IArray>(CLSID_Array);
    const auto shared = MakeLongArray(std::vector{3L, -1L});
    for (IUnknown* element : std::initializer_list<IUnknown*>{shared, nullptr, shared})
        array->Add(element);

    const auto loaded = ElementsOf(SaveAndLoad<IArray>(array));
    ASSERT_EQ(loaded.size(), 3u);
    EXPECT_EQ(ElementsOf(As<ILongArray>(loaded[0])), (std::vector{3L, -1L}));
    EXPECT_FALSE(loaded[1]);
    // Identity, not just equal content: the object is saved once and the second place refers back
    // to it. The null between them keeps its place.
    EXPECT_TRUE(IsSameObject(loaded[0], loaded[2]));

    array->Add(array);
    // Saving has to notice that the array is still being saved when it meets it again; otherwise
    // it would recurse without end.
    EXPECT_THROW(SaveToBytes(array), ComFailure);
    // The array holds a reference to itself, so its count would never reach zero unless this cycle
    // is broken.
    array->RemoveAll();
}

TEST(PropertySet, NeverSavesAReadablePassword)
{
    const auto properties = Create<IPropertySet>(CLSID_PropertySet);
    SetProperty(properties, L"Password", L"sésame ouvre-toi");
    SetProperty(properties, L"ANONYMOUS", false);
    Bytes bytes = SaveToBytes(properties);
    EXPECT_FALSE(IsReadableIn(bytes, L"ouvre"));

    const auto loaded = As<IPropertySet>(LoadFromBytes(bytes));
    EXPECT_EQ(PasswordOf(loaded), L"sésame ouvre-toi");
    // Names are found without regard to case, and false comes back as a Boolean, not as a number.
    EXPECT_EQ(PropertyOf(loaded, L"anonymous").vt, VT_BOOL);

    // The place is counted from the end of the stream, so it must fall within the encrypted
    // password. A change to what is saved, or to its order, can shift it. The set still loads;
    // only the password comes back empty.
    bytes[bytes.size() - 35] ^= 1;
    EXPECT_EQ(PasswordOf(As<IPropertySet>(LoadFromBytes(bytes))), L"") << "as another user's would";
    EXPECT_EQ(Encrypt::DecryptString(Encrypt::FromString(Encrypt::ToString(Encrypt::EncryptString(L"key")))), L"key");
    EXPECT_TRUE(Encrypt::FromString(L"0A0B").empty());

    const Bytes encrypted = Encrypt::EncryptString(L"key");
    // Inverting each byte in turn shows that no part of the encrypted form can change unnoticed:
    // the result is empty, never a garbled text.
    for (size_t at = 0; at < encrypted.size(); ++at)
    {
        Bytes damaged = encrypted;
        damaged[at] ^= 0xFF;
        EXPECT_EQ(Encrypt::DecryptString(damaged), L"") << at;
    }
}

TEST(Json, KeepsOrderAndTypesAndSharesItsNodes)
{
    constexpr TextView text = LR"({"z":1,"a":[{"id":2147483648},1.5,null,true],"t":"é \"\\\u000a"})";
    const auto object = Json::ParseObject(text);
    EXPECT_EQ(Json::ToString(SaveAndLoad<IJSONObject>(object)), text);
    EXPECT_EQ(Json::Text(object, L"z"), L"1");
    EXPECT_FALSE(Json::Long(object, L"t"));

    const auto item = Json::Objects(Json::Array(object, L"a")).at(0);
    // The number is kept in full in the text but does not fit a long, so there is no value, not a
    // wrapped one.
    EXPECT_FALSE(Json::Long(item, L"id"));
    Json::Set(object, L"z", L"one");
    // The item is the node inside the object, not a copy, so this change appears in the object's
    // text below. Replacing z keeps it in first place, though its type changes.
    Json::Set(item, L"id", 3);
    EXPECT_TRUE(Json::ToString(object).starts_with(LR"({"z":"one","a":[{"id":3},)"));

    // The last text opens 100,000 arrays: the parser must limit its depth and throw, since
    // recursion that deep could exhaust the stack.
    for (const String& bad :
         {String(), String(L"[]"), String(L"{} x"), String(L"{\"a\":" + std::wstring(100'000, L'['))})
        EXPECT_THROW(Json::ParseObject(bad), ComFailure);
}

} // namespace
