// PLEXA_CYCLES=2000 ./plexa test system --gtest_filter='*Flat*' makes the long run.
#include "support/HostProcess.h"
#include "system/Samples.h"

#include <thread>

namespace
{

// Wine counts neither handles nor GDI objects. Both are numbered from the lowest free slot, though, so the highest of
// many new ones rises with every one that was leaked.
template <class Create, class Delete>
long HighestSlot(Create create, Delete destroy, long slotSize)
{
    std::vector<HANDLE> handles(1000);
    std::ranges::generate(handles, create);
    long highest = 0;
    for (const HANDLE handle : handles)
    {
        highest = std::max(highest, (HandleToLong(handle) & 0xFFFF) / slotSize);
        destroy(handle);
    }
    return highest;
}

struct Usage
{
    long handles = HighestSlot([] { return CreateEventW(nullptr, FALSE, FALSE, nullptr); }, CloseHandle, 4);
    long gdiObjects = HighestSlot([] { return CreateSolidBrush(0); }, DeleteObject, 1);
    long long kilobytes = Kilobytes();

    // What is allocated, not what is resident: the checked heap holds on to freed blocks.
    static long long Kilobytes()
    {
        HANDLE heaps[32]{};
        long long bytes = 0;
        for (const HANDLE heap :
             std::span(heaps, std::min<size_t>(GetProcessHeaps(std::size(heaps), heaps), std::size(heaps))))
        {
            HeapLock(heap);
            for (PROCESS_HEAP_ENTRY entry{}; HeapWalk(heap, &entry);)
                bytes += entry.wFlags & PROCESS_HEAP_ENTRY_BUSY ? entry.cbData : 0;
            HeapUnlock(heap);
        }
        return bytes >> 10;
    }
};

class Endurance : public testing::TestWithParam<Sample>
{
protected:
    // What the use of a document showed: its picture, or for rows nothing.
    static Bytes Shown(const String& document)
    {
        return FileSystemPath::Exists(document + L".png") ? ContentOf(document + L".png") : Bytes();
    }

    static void Cycle(const String& document)
    {
        File::Delete(document);
        ASSERT_EQ(GetParam().Make(document), L"");
        ASSERT_EQ(RunInProcess(GetParam().UseCommand(document)), L"");
    }
};

TEST_P(Endurance, MemoryHandlesAndTemporaryFilesStayFlat)
{
    const String document = InSandbox(L"map");
    const long cycles = RunLength(L"PLEXA_CYCLES", 20);
    for (int warmUp = 0; warmUp < 5; ++warmUp)
        ASSERT_NO_FATAL_FAILURE(Cycle(document));

    const Usage before;
    for (long cycle = 0; cycle < cycles; ++cycle)
        ASSERT_NO_FATAL_FAILURE(Cycle(document));
    const Usage after;

    std::printf("%ld cycles: %+ld handles, %+ld GDI objects, %+lld KB\n", cycles, after.handles - before.handles,
                after.gdiObjects - before.gdiObjects, after.kilobytes - before.kilobytes);
    EXPECT_LT(after.handles - before.handles, 16);
    EXPECT_LE(after.gdiObjects, before.gdiObjects);
    EXPECT_LT(after.kilobytes - before.kilobytes, 4096);
    EXPECT_EQ(FilesUnder(TemporaryFolder()), std::vector<String>());
}

TEST_P(Endurance, ApartmentThreadsUseTheirOwnLayersAtOnce)
{
    std::vector<String> documents;
    std::vector<std::jthread> threads;
    for (int index = 0; index < 4; ++index)
    {
        threads.emplace_back([document = documents.emplace_back(InSandbox(Format(L"map%d", index)))] {
            CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
            for (int cycle = 0; cycle < 3; ++cycle)
                Cycle(document);
            // Lets go of this thread's singletons, as COM does for a host.
            LibraryIsIdle();
            CoUninitialize();
        });
    }
    threads.clear();
    for (const String& document : documents)
        EXPECT_TRUE(Shown(document) == Shown(documents.front()));
}

TEST_P(Endurance, ProcessesShareACacheThatSurvivesOneBeingKilled)
{
    if (!GetParam().setUp.empty())
        GTEST_SKIP() << "its use changes the document, and cannot be repeated";
    const String document = InSandbox(L"map");
    ASSERT_NO_FATAL_FAILURE(Cycle(document));
    const Bytes expected = Shown(document);
    for (const String& name : File::List(CacheRoot()))
        File::DeleteDirectory(FileSystemPath::Append(CacheRoot(), name));

    // Killed as soon as it begins to fill the cache again.
    HostProcess doomed(GetParam().UseCommand(document));
    for (int patience = 0; patience < 300 && FilesUnder(CacheRoot()).size() < 2; ++patience)
        Sleep(2);
    doomed.Kill();

    const String twin = InSandbox(L"twin");
    ASSERT_OK(File::Write(twin, ContentOf(document)));
    HostProcess first(GetParam().UseCommand(document));
    HostProcess second(GetParam().UseCommand(twin));
    for (HostProcess* process : {&first, &second})
    {
        const HostOutcome outcome = process->Wait();
        EXPECT_EQ(outcome.exitCode, 0u) << ToUtf8(outcome.errors);
    }
    EXPECT_TRUE(Shown(document) == expected);
    EXPECT_TRUE(Shown(twin) == expected);
}

INSTANTIATE_TEST_SUITE_P(, Endurance, testing::ValuesIn(Samples()), NameOfSample);

} // namespace
