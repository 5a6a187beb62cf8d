#pragma once

#include <windows.h>

#include <atomic>
#include <mutex>
#include <optional>

// Lets one thread at a time through. A sign-in may wait on the user, and the host redraws its layers on the same
// thread meanwhile: a thread that is through already and comes again is turned away at once, where it would otherwise
// start a second sign-in inside the first, or wait on itself.
class SignInGate
{
public:
    class Pass
    {
    public:
        explicit Pass(SignInGate& gate) : lock_(gate.lock_), owner_(&gate.owner_) { *owner_ = GetCurrentThreadId(); }
        ~Pass()
        {
            if (owner_)
                *owner_ = 0;
        }
        Pass(Pass&& other) noexcept : lock_(std::move(other.lock_)), owner_(std::exchange(other.owner_, nullptr)) {}
        Pass& operator=(Pass&&) = delete;

    private:
        std::unique_lock<std::mutex> lock_;
        std::atomic<DWORD>* owner_;
    };

    // Waits for another thread to leave; nothing for the thread that is through already.
    std::optional<Pass> Enter()
    {
        if (owner_ == GetCurrentThreadId())
            return std::nullopt;
        return std::optional<Pass>(std::in_place, *this);
    }

private:
    std::mutex lock_;
    std::atomic<DWORD> owner_ = 0;
};
