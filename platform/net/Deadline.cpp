#include "net/Deadline.h"

#include "platform/Com.h"

namespace
{

// A real head is read in far less; a look that finds too much waiting is made sure of by the next.
constexpr ULONGLONG lookInterval = 100;

size_t Waiting(SOCKET socket) noexcept
{
    u_long waiting = 0;
    return ioctlsocket(socket, FIONREAD, &waiting) == 0 ? waiting : 0;
}

// The bytes that the server has sent already are thrown away too, or WinHTTP would go on reading them: a head of
// millions of lines sent at once costs it minutes of work. A server that goes on sending is not waited for.
void ShutDown(SOCKET socket) noexcept
{
    constexpr size_t mostDiscarded = 16 << 20;
    shutdown(socket, SD_BOTH);
    char discarded[16384];
    for (size_t total = 0; total < mostDiscarded && Waiting(socket) > 0;)
    {
        const int count = recv(socket, discarded, static_cast<int>(std::min(Waiting(socket), sizeof discarded)), 0);
        if (count <= 0)
            return;
        total += static_cast<size_t>(count);
    }
}

} // namespace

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

void Deadline::Arm(const ConnectionSocket& socket, ULONGLONG milliseconds, size_t largestHead)
{
    const std::lock_guard lock(lock_);
    socket_ = socket;
    due_ = GetTickCount64() + milliseconds;
    largestHead_ = largestHead;
    seenLarge_ = false;
    passed_ = false;
    overran_ = false;
    SetAfter(std::min(milliseconds, lookInterval));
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
    socket_.reset();
}

void CALLBACK Deadline::OnTime(PTP_CALLBACK_INSTANCE, void* context, PTP_TIMER) noexcept
{
    auto& deadline = *static_cast<Deadline*>(context);
    const std::lock_guard lock(deadline.lock_);
    if (!deadline.socket_)
        return;
    // The call of an earlier arming, or a look before the time.
    const ULONGLONG now = GetTickCount64();
    if (now < deadline.due_)
    {
        const bool large = Waiting(deadline.socket_->socket) > deadline.largestHead_;
        deadline.overran_ = large && std::exchange(deadline.seenLarge_, large);
        if (!deadline.overran_)
            return deadline.SetAfter(std::min(deadline.due_ - now, lookInterval));
    }
    // WinHTTP may have closed the socket since, and its number gone to another connection.
    if (deadline.socket_->IsIntact())
    {
        deadline.passed_ = true;
        ShutDown(deadline.socket_->socket);
    }
    else
        deadline.overran_ = false;
    deadline.socket_.reset();
}
