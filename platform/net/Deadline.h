#pragma once

#include "net/Sockets.h"

#include <atomic>
#include <mutex>

// Wine's WinHTTP reads the head of an answer inside one blocking call, which waits for as long as the server keeps
// sending a byte now and then, and closing the request from another thread does not end it. Shutting its connection's
// socket down does: this does so at the time it is given, unless it is disarmed first, and only while the socket's
// number still stands for that connection. It looks at the connection now and then meanwhile: a head that leaves more
// than its bound waiting unread, while WinHTTP is still reading, is as good as refused. One exchange at a time.
class Deadline
{
public:
    // Throws when the system has no timer to give.
    Deadline();
    ~Deadline();
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;

    // Replaces the time of an earlier arming.
    void Arm(const ConnectionSocket& socket, ULONGLONG milliseconds, size_t largestHead);
    // Once it returns, the connection is never shut down for this arming.
    void Disarm();
    // Whether the connection was shut down since it was last armed or forgotten.
    bool Passed() const noexcept { return passed_; }
    // Whether it was shut down because of the head's size.
    bool Overran() const noexcept { return overran_; }
    void Forget() noexcept { passed_ = false, overran_ = false; }

private:
    void SetAfter(ULONGLONG milliseconds) noexcept;
    static void CALLBACK OnTime(PTP_CALLBACK_INSTANCE, void* context, PTP_TIMER) noexcept;

    PTP_TIMER timer_;
    std::mutex lock_;
    std::optional<ConnectionSocket> socket_;
    ULONGLONG due_ = 0;
    size_t largestHead_ = 0;
    bool seenLarge_ = false;
    std::atomic<bool> passed_ = false;
    std::atomic<bool> overran_ = false;
};
