/*
 * Measures the memory and the time that a piece of work takes, the memory by sampling from a
 * second thread.
 */
#include "support/Costs.h"

#include <windows.h>

#include <psapi.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace
{

size_t PrivateBytes()
{
    PROCESS_MEMORY_COUNTERS_EX counters{};
    GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters), sizeof counters);
    // Wine reports the private bytes here alone.
    return std::max(counters.PrivateUsage, counters.PagefileUsage);
}

} // namespace

size_t PeakMemoryDuring(const std::function<void()>& work)
{
    const size_t before = PrivateBytes();
    // Starting from the value before the work keeps the final subtraction from going below zero.
    std::atomic<size_t> peak = before;
    std::atomic<bool> done = false;
    std::jthread sampler([&] {
        for (; !done; Sleep(2))
            peak = std::max(peak.load(), PrivateBytes());
    });
    work();
    done = true;
    sampler.join();
    // A last sample after the join catches memory that grew after the sampler's last look.
    return std::max(peak.load(), PrivateBytes()) - before;
}

double SecondsOf(const std::function<void()>& work)
{
    // The steady clock does not jump when the system time is set.
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
