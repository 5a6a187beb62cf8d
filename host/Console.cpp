#include "Host.h"

#include "platform/ComObject.h"
#include "platform/Display.h"

namespace
{

// Asking costs more than writing a line.
bool IsTerminal(DWORD which)
{
    const auto ask = [](DWORD stream) {
        DWORD mode = 0;
        return GetConsoleMode(GetStdHandle(stream), &mode) != FALSE;
    };
    static const bool output = ask(STD_OUTPUT_HANDLE);
    static const bool error = ask(STD_ERROR_HANDLE);
    return which == STD_OUTPUT_HANDLE ? output : error;
}

bool Write(DWORD which, TextView text)
{
    const HANDLE stream = GetStdHandle(which);
    DWORD written = 0;
    if (IsTerminal(which))
        return WriteConsoleW(stream, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    const std::string bytes = ToUtf8(text);
    return WriteFile(stream, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

// Standard output, when it is a file or a pipe, goes in blocks; a slow verb's lines still come out as they are made.
class PendingOutput
{
public:
    void Add(TextView line)
    {
        text_ += line;
        if (text_.size() >= blockSize || GetTickCount64() - flushed_ >= lingerMilliseconds)
            FlushOutput();
    }

    bool Flush() noexcept
    try
    {
        flushed_ = GetTickCount64();
        return text_.empty() || Write(STD_OUTPUT_HANDLE, std::exchange(text_, {}));
    }
    catch (...)
    {
        return false;
    }

private:
    static constexpr size_t blockSize = 32 << 10;
    static constexpr ULONGLONG lingerMilliseconds = 200;

    std::wstring text_;
    ULONGLONG flushed_ = GetTickCount64();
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
