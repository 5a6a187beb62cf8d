/*
 * Runs a shell command of the machine under Wine and brings back its exit code, its time and what
 * a check printed. RunPeer writes a script into a new folder, starts it and polls for the file
 * that the script leaves last, then parses the one line in it. Trouble in starting or waiting is
 * thrown, while a command that fails is a test failure and still returns its outcome.
 */
#include "Peer.h"

#include "support/Testing.h"

#include "platform/Files.h"

namespace
{

// In milliseconds, as GetTickCount64 counts: five minutes for the command and its check together.
constexpr ULONGLONG patience = 300'000;

std::string UnixPath(const String& windowsPath)
{
    using Convert = char*(CDECL*)(const wchar_t*);
    const auto convert = reinterpret_cast<Convert>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    // Only Wine's kernel32 exports this function, so on Windows itself the lookup gives null.
    if (!convert)
        throw ComFailure{Fail(E_NOTIMPL, L"the peer runs only under Wine")};
    char* const path = convert(windowsPath.c_str());
    if (!path)
        throw ComFailure{Fail(E_INVALIDARG, Format(L"%s has no path outside Wine", windowsPath))};
    std::string text = path;
    // Wine allocates the path on the process heap and leaves it to the caller, so it is copied
    // first and then freed.
    HeapFree(GetProcessHeap(), 0, path);
    return text;
}

} // namespace

// Wine starts a program of the machine underneath without a handle to wait on, so the script leaves its outcome in a
// file, measured by the shell itself.
PeerOutcome RunPeer(const std::string& command, const std::string& check)
{
    const String folder = FileSystemPath::Append(SandboxFolder(), NewUniqueText());
    ThrowIfFailed(File::CreateDirectories(folder));
    const String done = FileSystemPath::Append(folder, L"done");
    // The clock stops before the check, and nanoseconds divided by 1000 give microseconds. The
    // line is written to done.part and then renamed, so the polling loop can't read a half-written
    // file.
    const std::string script = "cd \"$(dirname \"$0\")\" || exit 1\n"
                               "export PATH=/usr/bin:/bin no_proxy=127.0.0.1 NO_PROXY=127.0.0.1\n"
                               "unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY all_proxy ALL_PROXY\n"
                               "mkdir work && cd work || exit 1\n"
                               "start=$(date +%s%N)\n" +
                               command +
                               " >../output.txt 2>&1\n"
                               "code=$?\n"
                               "end=$(date +%s%N)\n"
                               "checked=$(" +
                               check +
                               ")\n"
                               "cd .. && rm -rf work\n"
                               "echo \"$code $(((end - start) / 1000)) $checked\" >done.part && mv done.part done\n";
    const String scriptPath = FileSystemPath::Append(folder, L"run.sh");
    ThrowIfFailed(File::Write(scriptPath, AsBytes(script)));

    String shell = FromUtf8("/bin/sh \"" + UnixPath(scriptPath) + "\"");
    STARTUPINFOW startup{.cb = sizeof startup};
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(nullptr, shell.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &started))
        throw ComFailure{LastErrorResult()};
    OwnHandle(started.hProcess).reset();
    OwnHandle(started.hThread).reset();

    PeerOutcome outcome;
    for (const ULONGLONG start = GetTickCount64(); !FileSystemPath::Exists(done); Sleep(2))
        if (GetTickCount64() - start > patience)
            throw ComFailure{Fail(E_FAIL, FromUtf8("the peer did not end: " + command))};
    Bytes bytes;
    ThrowIfFailed(File::Read(done, bytes));
    long long microseconds = 0;
    char checked[64] = {};
    // A line "0 1234567 100000" gives exit code 0, 1234.567 ms and the text "100000". The check's
    // text ends at its first blank or after 63 characters, so a check should print one short word;
    // one that prints nothing leaves it empty.
    std::sscanf(std::string(AsChars(bytes)).c_str(), "%d %lld %63s", &outcome.exitCode, &microseconds, checked);
    outcome.milliseconds = static_cast<double>(microseconds) / 1000;
    outcome.checked = checked;
    if (outcome.exitCode != 0)
    {
        Bytes output;
        File::Read(FileSystemPath::Append(folder, L"output.txt"), output);
        ADD_FAILURE() << command << " failed: " << AsChars(output);
    }
    return outcome;
}

std::string PeerQueryUrl(TextView serviceUrl, TextView layer)
{
    // The single quotes keep the shell from acting on "&" and "?". The condition decodes to 1=1,
    // which holds for every feature.
    return ToUtf8(Concat(L"'", serviceUrl, L"/", layer, L"/query?where=1%3D1&outFields=*&f=json'"));
}
