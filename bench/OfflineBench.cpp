#include "Bench.h"

#include "featureservice/ServiceFixtures.h"

#include <psapi.h>

#include <thread>

namespace
{

constexpr long batchSize = 2000;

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

// The same ids and the same batches.
void FetchAndParse(long count)
{
    const auto sender = Create<IServiceRequest>(CLSID_ServiceConnection);
    const auto ask = [&](TextView name, TextView value) {
        const auto parameters = Json::NewObject();
        Json::Set(parameters, name, value);
        ComPtr<IJSONObject> answer;
        ThrowIfFailed(sender->SendJSON(BString(LargeUrl(count) + L"/0/query"), parameters, &answer));
        return answer;
    };
    const auto ids = Json::Longs(Json::Array(ask(L"returnIdsOnly", L"true"), L"objectIds"));
    for (size_t first = 0; first < ids.size(); first += batchSize)
    {
        std::vector<String> batch;
        for (const long id : std::span(ids).subspan(first, batchSize))
            batch.push_back(std::to_wstring(id));
        EXPECT_EQ(Json::Count(Json::Array(ask(L"objectIds", Join(batch, L", ")), L"features")), batchSize);
    }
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

TEST(Offline, TakeOfflineAgainstFetchingAndParsing)
{
    Compare(
        "take 100,000 features offline", 3, 4, [] { return TakeOffline(100'000); },
        [] { return Milliseconds([] { FetchAndParse(100'000); }); });
    Compare(
        "the same, against 5 times 20,000", 1.5, 3, [] { return TakeOffline(100'000); },
        [] { return 5 * TakeOffline(20'000); });
}

} // namespace
