// Damaged input may fail, but must not crash, hang, leak, show a password or touch files outside the system's folders.
//
// PLEXA_MUTATIONS=8000 PLEXA_SEED=1 ./plexa test system --gtest_filter='Hostile*' makes a long run. The file "case" in
// the test's folder holds the seed of the case that is running; give it as PLEXA_SEED to start there.
#include "system/Mutation.h"
#include "system/Samples.h"

namespace
{

constexpr TextView password = L"open sesame";

class Hostile : public testing::TestWithParam<Sample>
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(RunInProcess(GetParam().AddCommand(document_)), L"");
        ASSERT_EQ(RunInProcess(GetParam().UseCommand(document_)), L"");
        requests_ = proxy_.StopRecording();
        ASSERT_GT(requests_, 0u) << "requests must not pass the proxy by";
        original_ = AsChars(ContentOf(document_));
        ASSERT_FALSE(IsReadableIn(AsBytes(original_), password));
    }

    void TearDown() override
    {
        for (const String& name : File::List(SandboxFolder()))
            EXPECT_PRED2(Contains, L"cache documents temp case map map.png", name);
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

    bool Run(const std::vector<String>& command)
    {
        const String failure = RunInProcess(command);
        EXPECT_FALSE(Contains(failure, password));
        return failure.empty();
    }

    void Use(std::string_view document)
    {
        ASSERT_OK(File::Write(document_, AsBytes(document)));
        Run(GetParam().UseCommand(document_));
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
};

TEST_P(Hostile, DocumentsCutShort)
{
    // The long run cuts at every length.
    const auto size = static_cast<long>(original_.size());
    const long step = EnvironmentVariable(L"PLEXA_MUTATIONS").empty() ? size / cases_ + 1 : 1;
    ForEachCase(size / step, [&](unsigned index) {
        ASSERT_OK(File::Write(document_, AsBytes(original_).first(index * step % size)));
        EXPECT_FALSE(Run(GetParam().UseCommand(document_))) << "cut at " << index * step % size;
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
        File::Delete(document_);
        proxy_.Spoil(seed % requests_, seed);
        if (Run(GetParam().AddCommand(document_)))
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

INSTANTIATE_TEST_SUITE_P(, Hostile, testing::ValuesIn(Samples()), NameOfSample);

} // namespace
