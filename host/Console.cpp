#include "Host.h"

#include "platform/ComObject.h"
#include "platform/Display.h"
#include "platform/Files.h"

#include <mutex>

namespace
{

bool IsConsole(DWORD which)
{
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(which), &mode) != FALSE;
}

// A console, or a terminal at the end of a pipe: Wine's console garbles characters beyond the Basic Multilingual Plane,
// so the script that starts the host under Wine hands it a pipe to the terminal and says so.
bool IsTerminal(DWORD which)
{
    // Asking costs more than writing a line.
    static const String piped = EnvironmentVariable(L"PLEXA_TERMINAL");
    static const bool output = IsConsole(STD_OUTPUT_HANDLE) || Contains(piped, L"output");
    static const bool error = IsConsole(STD_ERROR_HANDLE) || Contains(piped, L"errors");
    return which == STD_OUTPUT_HANDLE ? output : error;
}

bool Write(DWORD which, TextView text)
{
    static const bool console[] = {IsConsole(STD_OUTPUT_HANDLE), IsConsole(STD_ERROR_HANDLE)};
    const HANDLE stream = GetStdHandle(which);
    DWORD written = 0;
    if (console[which == STD_ERROR_HANDLE])
        return WriteConsoleW(stream, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    const std::string bytes = ToUtf8(text);
    return WriteFile(stream, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

// Standard output, when it is a file or a pipe, goes in blocks; a slow verb's lines still come out within a moment of
// being made, whether or not another follows.
class PendingOutput
{
public:
    PendingOutput() = default;
    PendingOutput(const PendingOutput&) = delete;
    PendingOutput& operator=(const PendingOutput&) = delete;
    ~PendingOutput() { DisarmTimer(); }

    void Add(TextView line)
    {
        const std::lock_guard lock(lock_);
        text_ += line;
        if (text_.size() >= blockSize)
            WriteLocked();
        else if (!armed_)
        {
            // One that has gone off is let go without waiting for it.
            if (timer_)
                DeleteTimerQueueTimer(nullptr, std::exchange(timer_, nullptr), nullptr);
            armed_ = CreateTimerQueueTimer(&timer_, nullptr, &PendingOutput::OnTimer, this, lingerMilliseconds, 0,
                                           WT_EXECUTEONLYONCE);
        }
    }

    bool Flush() noexcept
    {
        DisarmTimer();
        const std::lock_guard lock(lock_);
        return WriteLocked();
    }

private:
    static constexpr size_t blockSize = 32 << 10;
    static constexpr DWORD lingerMilliseconds = 200;

    static void CALLBACK OnTimer(void* self, BOOLEAN) noexcept
    {
        auto& output = *static_cast<PendingOutput*>(self);
        const std::lock_guard lock(output.lock_);
        output.armed_ = false;
        output.WriteLocked();
    }

    bool WriteLocked() noexcept
    try
    {
        return text_.empty() || Write(STD_OUTPUT_HANDLE, std::exchange(text_, {}));
    }
    catch (...)
    {
        return false;
    }

    // Waits for a timer that is running, so that it never outlives what it writes.
    void DisarmTimer() noexcept
    {
        HANDLE timer = nullptr;
        {
            const std::lock_guard lock(lock_);
            timer = std::exchange(timer_, nullptr);
            armed_ = false;
        }
        if (timer)
            DeleteTimerQueueTimer(nullptr, timer, INVALID_HANDLE_VALUE);
    }

    std::mutex lock_;
    std::wstring text_;
    HANDLE timer_ = nullptr;
    bool armed_ = false;
};

PendingOutput& Output()
{
    static PendingOutput output;
    return output;
}

String SystemText(HRESULT result)
{
    wchar_t text[512]{};
    FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   HRESULT_FACILITY(result) == FACILITY_WIN32 ? HRESULT_CODE(result) : result, 0, text, std::size(text),
                   nullptr);
    return Trim(Format(L"%s (0x%08X)", TrimEnd(text, L".\r\n "), result));
}

class ProgressLine final : public Extends<ComRoot, IStatusLine>
{
public:
    HRESULT ShowText(long, BSTR text) noexcept override
    try
    {
        ShowProgress(text);
        return S_OK;
    }
    CATCH_RETURN()
};

} // namespace

void Check(HRESULT result, TextView what)
{
    if (SUCCEEDED(result))
        return;
    const String reason = CurrentErrorText();
    throw HostFailure{Format(L"%s: %s", what, reason.empty() ? SystemText(result) : reason)};
}

void Print(TextView line)
{
    ShowProgress({});
    const String text = Concat(line, L'\n');
    if (IsTerminal(STD_OUTPUT_HANDLE))
        Write(STD_OUTPUT_HANDLE, text);
    else
        Output().Add(text);
}

void FlushOutput()
{
    Check(Output().Flush() ? S_OK : LastErrorResult(), L"cannot write the output");
}

void Warn(TextView line)
{
    // Reasons come from servers: they stay on one line and cannot steer the terminal.
    String text = line;
    std::ranges::replace_if(
        text, [](wchar_t c) { return c < L' '; }, L' ');
    ShowProgress({});
    Output().Flush();
    Write(STD_ERROR_HANDLE, text + L'\n');
}

void ShowProgress(TextView text)
{
    constexpr size_t widest = 78;
    static size_t shown = 0;
    if ((text.empty() && shown == 0) || !IsTerminal(STD_ERROR_HANDLE))
        return;
    Output().Flush();
    text = text.substr(0, widest);
    Write(STD_ERROR_HANDLE, Concat(L'\r', std::wstring(std::exchange(shown, text.size()), L' '), L'\r', text));
}

ComPtr<ITrackCancel> NewProgressTracker()
{
    const auto tracker = Create<ITrackCancel>(CLSID_CancelTracker);
    ThrowIfFailed(Require<ITrackStatus>(tracker)->putref_StatusLine(Make<ProgressLine>()));
    return tracker;
}
