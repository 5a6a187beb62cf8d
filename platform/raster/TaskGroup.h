#pragma once

#include "platform/Com.h"

#include <deque>
#include <functional>
#include <mutex>

// Runs tasks on the system's thread pool, on no more threads than there are processors. A task must not throw.
class TaskGroup
{
public:
    TaskGroup();
    TaskGroup(const TaskGroup&) = delete;
    TaskGroup& operator=(const TaskGroup&) = delete;
    ~TaskGroup();

    void Run(std::function<void()> task);
    // Lends a hand until every task is done.
    void Wait() noexcept;

private:
    void Drain(bool onWorker) noexcept;

    std::mutex lock_;
    std::deque<std::function<void()>> tasks_;
    unsigned workers_ = 0;
    PTP_WORK work_;
};

// Calls work(0) to work(count - 1), in that order, on up to "width" threads at once, the caller's among them, and
// returns when every call has ended. A call that answers false stops those that have not begun. "work" must not throw.
void RunAtOnce(size_t count, unsigned width, const std::function<bool(size_t)>& work) noexcept;
