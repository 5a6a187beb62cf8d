#pragma once

#include <winsock2.h>

#include <atomic>
#include <mutex>

// WinHTTP reads the head of an answer inside one blocking call, which waits for as long as the server keeps sending a
// byte now and then, and closing the request from another thread does not end it. Shutting its connection's socket
// down does: this does so at the time it is given, unless it is disarmed first. One exchange at a time.
class Deadline
{
public:
    Deadline();
    ~Deadline();
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;

    // Replaces the time of an earlier arming.
    void Arm(SOCKET socket, ULONGLONG milliseconds);
    void Disarm();
    // Whether the connection was shut down since it was last armed or forgotten.
    bool Passed() const noexcept { return passed_; }
    void Forget() noexcept { passed_ = false; }

private:
    void SetAfter(ULONGLONG milliseconds) noexcept;
    static void CALLBACK OnTime(PTP_CALLBACK_INSTANCE, void* context, PTP_TIMER) noexcept;

    PTP_TIMER timer_;
    std::mutex lock_;
    SOCKET socket_ = INVALID_SOCKET;
    ULONGLONG due_ = 0;
    std::atomic<bool> passed_ = false;
};
