#include "raster/TaskGroup.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace
{

// Beside the thread that waits.
unsigned MostWorkers() noexcept
{
    static const unsigned count = std::clamp(std::thread::hardware_concurrency(), 1u, 8u) - 1;
    return count;
}

} // namespace

TaskGroup::TaskGroup()
    : work_(CreateThreadpoolWork(
          [](PTP_CALLBACK_INSTANCE, void* group, PTP_WORK) { static_cast<TaskGroup*>(group)->Drain(true); }, this,
          nullptr))
{
    if (!work_)
        throw ComFailure{LastErrorResult()};
}

TaskGroup::~TaskGroup()
{
    Wait();
    CloseThreadpoolWork(work_);
}

void TaskGroup::Run(std::function<void()> task)
{
    {
        const std::lock_guard lock(lock_);
        tasks_.push_back(std::move(task));
        if (workers_ == MostWorkers())
            return;
        ++workers_;
    }
    SubmitThreadpoolWork(work_);
}

void TaskGroup::Wait() noexcept
{
    Drain(false);
    // Workers that have not begun are not cancelled: Wine would count them as busy for good, and start more threads.
    WaitForThreadpoolWorkCallbacks(work_, FALSE);
}

void TaskGroup::Drain(bool onWorker) noexcept
{
    std::unique_lock lock(lock_);
    while (!tasks_.empty())
    {
        const std::function<void()> task = std::move(tasks_.front());
        tasks_.pop_front();
        lock.unlock();
        task();
        lock.lock();
    }
    workers_ -= onWorker;
}

namespace
{

struct Crew
{
    const std::function<bool(size_t)>& work;
    const size_t count;
    std::atomic<size_t> next = 0;
    std::atomic<bool> stopped = false;

    void Drain() noexcept
    {
        for (size_t index = 0; !stopped && (index = next++) < count;)
            if (!work(index))
                stopped = true;
    }
};

} // namespace

void RunAtOnce(size_t count, unsigned width, const std::function<bool(size_t)>& work) noexcept
{
    Crew crew{work, count};
    const size_t helpers = std::min<size_t>(std::max(width, 1u), count) - (count > 0);
    const auto help = [](PTP_CALLBACK_INSTANCE, void* crew, PTP_WORK) {
        // The work may call objects that live in an apartment, such as the XML parser.
        const bool joined = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
        static_cast<Crew*>(crew)->Drain();
        if (joined)
            CoUninitialize();
    };
    const PTP_WORK pool = helpers == 0 ? nullptr : CreateThreadpoolWork(help, &crew, nullptr);
    // Without the pool's threads the caller does it all.
    for (size_t helper = 0; pool && helper < helpers; ++helper)
        SubmitThreadpoolWork(pool);
    crew.Drain();
    if (pool)
    {
        WaitForThreadpoolWorkCallbacks(pool, FALSE);
        CloseThreadpoolWork(pool);
    }
}
