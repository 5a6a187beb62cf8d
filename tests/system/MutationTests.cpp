// Damaged input may fail, but must not crash, hang, leak, show a password or touch files outside the system's folders.
//
// PLEXA_MUTATIONS=8000 PLEXA_SEED=1 ./plexa test system --gtest_filter='Hostile*' makes a long run. The file "case" in
// the test's folder holds the seed of the case that is running; give it as PLEXA_SEED to start there.
#include "system/Mutation.h"
#include "system/Samples.h"

#include "platform/Url.h"

#include <filesystem>

namespace
{

constexpr TextView password = L"open sesame";

class Hostile : public testing::TestWithParam<Sample>
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(GetParam().Make(document_), L"");
        // As they were before the use, which may synchronise.
        original_ = AsChars(ContentOf(document_));
        for (const String& path : FilesUnder(DocumentsFolder()))
            localCopies_.emplace_back(path, ContentOf(path));
        ASSERT_EQ(RunInProcess(GetParam().UseCommand(document_)), L"");
        requests_ = proxy_.StopRecording();
        ASSERT_GT(requests_, 0u) << "requests must not pass the proxy by";
        ASSERT_FALSE(IsReadableIn(AsBytes(original_), password));
        RestoreLocalCopies();
    }

    void TearDown() override
    {
        for (const String& name : File::List(SandboxFolder()))
            EXPECT_PRED2(Contains, L"cache documents temp case map map.png map.edits", name);
        EXPECT_EQ(FilesUnder(TemporaryFolder()), std::vector<String>());
    }

    void ForEachCase(long count, const std::function<void(unsigned seed)>& run)
    {
        const UniqueHandle log = OwnHandle(CreateFileW(InSandbox(L"case").c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                                       nullptr, CREATE_ALWAYS, 0, nullptr));
        ASSERT_TRUE(LibraryIsIdle());
        const long objects = KvObjectCount();
        const long first = RunLength(L"PLEXA_SEED", 0);
        for (long seed = first; seed < first + count; ++seed)
        {
            const std::string line = ToUtf8(Format(L"%s %9d\n", FromUtf8(GetParam().name), seed));
            OVERLAPPED atStart{};
            DWORD written = 0;
            WriteFile(log.get(), line.data(), static_cast<DWORD>(line.size()), &written, &atStart);

            const ULONGLONG start = GetTickCount64();
            run(seed);
            SetErrorInfo(0, nullptr);
            ASSERT_TRUE(LibraryIsIdle() && KvObjectCount() == objects) << "leak at " << line;
            EXPECT_LT(GetTickCount64() - start, 20'000u) << "hang at " << line;
        }
    }

    bool Run(const std::vector<String>& command) { return Succeeded(RunInProcess(command)); }

    static bool Succeeded(const String& failure)
    {
        EXPECT_FALSE(Contains(failure, password));
        return failure.empty();
    }

    void Use(std::string_view document)
    {
        RestoreLocalCopies();
        ASSERT_OK(File::Write(document_, AsBytes(document)));
        Run(GetParam().UseCommand(document_));
    }

    // The local copies and their replica notes as the set-up left them, and no others.
    void RestoreLocalCopies()
    {
        std::error_code ignored;
        std::filesystem::remove_all(DocumentsFolder().c_str(), ignored);
        for (const auto& [path, content] : localCopies_)
        {
            ASSERT_OK(File::CreateDirectories(FileSystemPath::Parent(path)));
            ASSERT_OK(File::Write(path, content));
        }
    }

    static void EmptyCache()
    {
        for (const String& name : File::List(CacheRoot()))
            if (const String path = FileSystemPath::Append(CacheRoot(), name); name != L".cleanup")
                File::DeleteDirectory(path);
    }

    const long cases_ = RunLength(L"PLEXA_MUTATIONS", 40);
    const String document_ = InSandbox(L"map");
    ReplayProxy proxy_;
    size_t requests_ = 0;
    std::string original_;
    std::vector<std::pair<String, Bytes>> localCopies_;
};

TEST_P(Hostile, DocumentsCutShort)
{
    // The long run cuts at every length.
    const auto size = static_cast<long>(original_.size());
    const long step = EnvironmentVariable(L"PLEXA_MUTATIONS").empty() ? size / cases_ + 1 : 1;
    ForEachCase(size / step, [&](unsigned index) {
        ASSERT_OK(File::Write(document_, AsBytes(original_).first(index * step % size)));
        const String failure = RunInProcess(GetParam().UseCommand(document_));
        EXPECT_FALSE(Succeeded(failure)) << "cut at " << index * step % size;
        EXPECT_TRUE(Contains(failure, L" is damaged") || Contains(failure, L" is not a map document"))
            << "cut at " << index * step % size << ": " << ToUtf8(failure);
    });
    std::printf("%ld cases\n", size / step);
}

TEST_P(Hostile, DamagedDocuments)
{
    ForEachCase(cases_, [&](unsigned seed) { Use(Mutator(seed).Damaged(original_)); });
}

TEST_P(Hostile, DamagedAnswers)
{
    ForEachCase(cases_, [&](unsigned seed) {
        EmptyCache();
        RestoreLocalCopies();
        File::Delete(document_);
        proxy_.Spoil(seed % requests_, seed);
        if (Succeeded(GetParam().Make(document_)))
            Run(GetParam().UseCommand(document_));
    });
}

// "conf.xml", "binaries", mapping files and tiles.
TEST_P(Hostile, DamagedCacheFiles)
{
    std::vector<std::pair<String, Bytes>> files;
    for (const String& path : FilesUnder(CacheRoot()))
        if (!Contains(path, L".cleanup"))
            files.emplace_back(path, ContentOf(path));

    ForEachCase(files.empty() ? 0 : cases_, [&](unsigned seed) {
        const auto& [path, content] = files[seed % files.size()];
        File::Write(path, AsBytes(Mutator(seed).Damaged(std::string(AsChars(content)))));
        Use(original_);
        File::Write(path, content);
    });
    std::printf("%ld cases\n", files.empty() ? 0 : cases_);
}

// The database of a local copy that holds edits. Reading it may fail; a synchronisation that succeeds has sent them.
TEST_P(Hostile, DamagedLocalCopies)
{
    std::vector<std::pair<String, Bytes>> files;
    std::ranges::copy_if(localCopies_, std::back_inserter(files),
                         [](const auto& file) { return Contains(file.first, L".gdb\\"); });

    long readings = 0, synchronisations = 0;
    ForEachCase(files.empty() ? 0 : cases_, [&](unsigned seed) {
        RestoreLocalCopies();
        const auto& [path, content] = files[seed / 2 % files.size()];
        File::Write(path, AsBytes(Mutator(seed).Damaged(std::string(AsChars(content)))));
        ASSERT_OK(File::Write(document_, AsBytes(original_)));
        if (seed % 2 == 0)
        {
            readings += Run({L"rows", document_, L"0"});
            return;
        }
        proxy_.TakeRequests();
        if (!Run(GetParam().UseCommand(document_)))
            return;
        ++synchronisations;
        String sent;
        for (const ServedRequest& request : proxy_.TakeRequests())
            sent += PercentDecode(FromUtf8(request.body));
        for (const TextView edit : {L"\"kind\":\"add\"", L"\"kind\":\"update\",\"id\":1,"})
            EXPECT_PRED2(Contains, sent, edit) << "an edit was lost at seed " << seed;
    });
    std::printf("%ld cases: %ld readings and %ld synchronisations succeeded\n", files.empty() ? 0 : cases_, readings,
                synchronisations);
}

INSTANTIATE_TEST_SUITE_P(, Hostile, testing::ValuesIn(Samples()), NameOfSample);

} // namespace
