#include "net/Deadline.h"

#include "platform/Com.h"

Deadline::Deadline() : timer_(CreateThreadpoolTimer(OnTime, this, nullptr))
{
    if (!timer_)
        throw ComFailure{LastErrorResult()};
}

Deadline::~Deadline()
{
    SetThreadpoolTimer(timer_, nullptr, 0, 0);
    WaitForThreadpoolTimerCallbacks(timer_, TRUE);
    CloseThreadpoolTimer(timer_);
}

void Deadline::Arm(SOCKET socket, ULONGLONG milliseconds)
{
    const std::lock_guard lock(lock_);
    socket_ = socket;
    due_ = GetTickCount64() + milliseconds;
    passed_ = false;
    SetAfter(milliseconds);
}

void Deadline::SetAfter(ULONGLONG milliseconds) noexcept
{
    // A due time below zero counts from now, in steps of 100 ns.
    ULARGE_INTEGER due{};
    due.QuadPart = static_cast<ULONGLONG>(-static_cast<LONGLONG>(milliseconds * 10'000));
    FILETIME time{due.LowPart, due.HighPart};
    SetThreadpoolTimer(timer_, &time, 0, 0);
}

void Deadline::Disarm()
{
    const std::lock_guard lock(lock_);
    socket_ = INVALID_SOCKET;
}

void CALLBACK Deadline::OnTime(PTP_CALLBACK_INSTANCE, void* context, PTP_TIMER) noexcept
{
    auto& deadline = *static_cast<Deadline*>(context);
    const std::lock_guard lock(deadline.lock_);
    if (deadline.socket_ == INVALID_SOCKET)
        return;
    // The call of an earlier arming, or one a little early.
    if (const ULONGLONG now = GetTickCount64(); now < deadline.due_)
        return deadline.SetAfter(deadline.due_ - now);
    deadline.passed_ = true;
    shutdown(deadline.socket_, SD_BOTH);
    deadline.socket_ = INVALID_SOCKET;
}
