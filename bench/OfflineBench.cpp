#include "Bench.h"

#include "Peer.h"
#include "featureservice/ServiceFixtures.h"

#include <psapi.h>

#include <thread>

namespace
{

String LargeUrl(long count)
{
    return SampleUrl(Format(L"Large/%ld", count));
}

double TakeOffline(long count)
{
    const auto group = MakeServiceLayers(MakeServerObjectName(LargeUrl(count))).group;
    const auto extension = FindExtension<IFeatureServiceEditExtension>(group);
    return Milliseconds([&] { EXPECT_OK(extension->TakeOffline(group, nullptr, nullptr, nullptr, 0)); });
}

// The peer copies the same layer of the same service into a file of its own, paging as the service's limit allows.
double CopyWithPeer(long count)
{
    const PeerOutcome copy = RunPeer("ogr2ogr -f GPKG copy.gpkg " + PeerQueryUrl(LargeUrl(count)),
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

double PeakMegabytes(long count)
{
    double peak = 0;
    std::jthread watcher([&](std::stop_token stop) {
        for (; !stop.stop_requested(); Sleep(5))
            peak = std::max(peak, Megabytes());
    });
    TakeOffline(count);
    watcher = {};
    return peak;
}

// Only the list of ids may grow with the layer.
TEST(Offline, MemoryDoesNotGrowWithTheLayer)
{
    const double small = PeakMegabytes(20'000);
    const double large = PeakMegabytes(100'000);
    std::printf("%-44s %9.1f MB   20,000: %7.1f MB\n", "peak memory, 100,000 features offline", large, small);
    EXPECT_LT(large - small, 12);
}

TEST(Offline, TakeOfflineAgainstGdal)
{
    const std::pair<long, const char*> sizes[] = {{10'000, "take 10,000 features offline"},
                                                  {100'000, "take 100,000 features offline"}};
    for (const auto& [count, name] : sizes)
        Compare(
            name, 1.0, 5, [&] { return TakeOffline(count); }, [&] { return CopyWithPeer(count); }, "ogr2ogr -f GPKG");
}

// Time per feature stays the same as the layer grows.
TEST(Offline, TakeOfflineGrowsLinearly)
{
    Compare(
        "100,000 features, against 5 times 20,000", 1.1, 3, [] { return TakeOffline(100'000); },
        [] { return 5 * TakeOffline(20'000); });
}

} // namespace
