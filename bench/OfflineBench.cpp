#include "Bench.h"

#include "Peer.h"
#include "featureservice/ServiceFixtures.h"
#include "support/HostProcess.h"

#include <psapi.h>

#include <thread>

namespace
{

// The sample service's layers of points: laid out in the order of their ids, row by row of a grid, or scattered over
// it, as the features of a real layer are.
constexpr TextView ordered = L"Large";
constexpr TextView scattered = L"Scattered";

String LargeUrl(long count, TextView order = ordered)
{
    return SampleUrl(Format(L"%s/%ld", order, count));
}

double TakeOffline(long count, TextView order = ordered)
{
    const auto group = MakeServiceLayers(MakeServerObjectName(LargeUrl(count, order))).group;
    const auto extension = FindExtension<IFeatureServiceEditExtension>(group);
    return Milliseconds([&] { EXPECT_OK(extension->TakeOffline(group, nullptr, nullptr, nullptr, 0)); });
}

// The peer copies the same layer of the same service into a file of its own, paging as the service's limit allows.
double CopyWithPeer(long count, TextView order = ordered)
{
    const PeerOutcome copy = RunPeer("ogr2ogr -f GPKG copy.gpkg " + PeerQueryUrl(LargeUrl(count, order)),
                                     "ogrinfo -so -al copy.gpkg | sed -n 's/^Feature Count: //p'");
    EXPECT_EQ(copy.checked, std::to_string(count));
    return copy.milliseconds;
}

double Megabytes()
{
    PROCESS_MEMORY_COUNTERS counters{};
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    return static_cast<double>(counters.WorkingSetSize) / (1 << 20);
}

// As a user runs it, with the start and the end of its process.
double TakeOfflineWithTheHost(long count, TextView order)
{
    const String document = FileSystemPath::Append(SandboxFolder(), NewUniqueText() + L".plexa");
    EXPECT_EQ(RunHost({L"add", document, L"feature", LargeUrl(count, order)}).exitCode, 0u);
    HostOutcome outcome;
    const double milliseconds = Milliseconds([&] { outcome = RunHost({L"offline", document}); });
    EXPECT_EQ(outcome.exitCode, 0u) << ToUtf8(outcome.errors);
    return milliseconds;
}

double PeakMegabytes(long count, TextView order = ordered)
{
    double peak = 0;
    std::jthread watcher([&](std::stop_token stop) {
        for (; !stop.stop_requested(); Sleep(5))
            peak = std::max(peak, Megabytes());
    });
    TakeOffline(count, order);
    watcher = {};
    return peak;
}

// Only the list of ids may grow with the layer, wherever its features lie. Measured in a process of its own, which the
// figures before it have not grown.
TEST(Offline, MemoryDoesNotGrowWithTheLayer)
{
    constexpr wchar_t alone[] = L"PLEXA_BENCH_ALONE";
    if (EnvironmentVariable(alone).empty())
    {
        SetEnvironmentVariableW(alone, L"1");
        HostProcess bench({L"--gtest_filter=Offline.MemoryDoesNotGrowWithTheLayer"}, L"plexa-bench.exe");
        const HostOutcome outcome = bench.Wait();
        SetEnvironmentVariableW(alone, nullptr);
        for (const String& line : Split(outcome.output, L'\n'))
            if (line.starts_with(L"peak memory"))
                std::printf("%s\n", ToUtf8(line).c_str());
        EXPECT_EQ(outcome.exitCode, 0u) << ToUtf8(outcome.output);
        return;
    }

    constexpr double mostMegabytes = 40;
    const std::pair<TextView, const char*> orders[] = {{ordered, "peak memory, 100,000 features offline"},
                                                       {scattered, "peak memory, 100,000 scattered features"}};
    for (const auto& [order, name] : orders)
    {
        const double small = PeakMegabytes(20'000, order);
        const double large = PeakMegabytes(100'000, order);
        std::printf("%-44s %9.1f MB   20,000: %7.1f MB\n", name, large, small);
        EXPECT_LT(large - small, 12);
        EXPECT_LE(large, mostMegabytes);
    }
}

TEST(Offline, TakeOfflineAgainstGdal)
{
    const struct
    {
        long count;
        TextView order;
        const char* name;
    } layers[] = {{10'000, ordered, "take 10,000 features offline"},
                  {100'000, ordered, "take 100,000 features offline"},
                  {100'000, scattered, "take 100,000 scattered features offline"}};
    for (const auto& [count, order, name] : layers)
        Compare(
            name, 1.0, 5, [&] { return TakeOffline(count, order); }, [&] { return CopyWithPeer(count, order); },
            "ogr2ogr -f GPKG");
    Compare(
        "the command, 100,000 scattered features", 1.0, 5, [] { return TakeOfflineWithTheHost(100'000, scattered); },
        [] { return CopyWithPeer(100'000, scattered); }, "ogr2ogr -f GPKG");
}

// Time per feature stays the same as the layer grows, wherever its features lie.
TEST(Offline, TakeOfflineGrowsLinearly)
{
    Compare(
        "100,000 features, against 5 times 20,000", 1.1, 5, [] { return TakeOffline(100'000); },
        [] { return 5 * TakeOffline(20'000); });
    Compare(
        "100,000 scattered, against 5 times 20,000", 1.1, 5, [] { return TakeOffline(100'000, scattered); },
        [] { return 5 * TakeOffline(20'000, scattered); });
}

} // namespace
