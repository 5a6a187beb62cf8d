#include "Host.h"

#include "platform/ComObject.h"
#include "platform/Display.h"

namespace
{

bool IsTerminal(HANDLE stream)
{
    DWORD mode = 0;
    return GetConsoleMode(stream, &mode);
}

void Write(DWORD which, TextView text)
{
    const HANDLE stream = GetStdHandle(which);
    DWORD written = 0;
    if (IsTerminal(stream))
        WriteConsoleW(stream, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    else if (const std::string bytes = ToUtf8(text);
             !WriteFile(stream, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
             which == STD_OUTPUT_HANDLE)
        Check(LastErrorResult(), L"cannot write the output");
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
    Write(STD_OUTPUT_HANDLE, Concat(line, L'\n'));
}

void Warn(TextView line)
{
    // Reasons come from servers: they stay on one line and cannot steer the terminal.
    String text = line;
    std::ranges::replace_if(
        text, [](wchar_t c) { return c < L' '; }, L' ');
    ShowProgress({});
    Write(STD_ERROR_HANDLE, text + L'\n');
}

void ShowProgress(TextView text)
{
    constexpr size_t widest = 78;
    static size_t shown = 0;
    if ((text.empty() && shown == 0) || !IsTerminal(GetStdHandle(STD_ERROR_HANDLE)))
        return;
    text = text.substr(0, widest);
    Write(STD_ERROR_HANDLE, Concat(L'\r', std::wstring(std::exchange(shown, text.size()), L' '), L'\r', text));
}

ComPtr<ITrackCancel> NewProgressTracker()
{
    const auto tracker = Create<ITrackCancel>(CLSID_CancelTracker);
    ThrowIfFailed(Require<ITrackStatus>(tracker)->putref_StatusLine(Make<ProgressLine>()));
    return tracker;
}
