/*
 * Starts a program from the install folder as a separate process and collects what it prints. The
 * constructor sends standard output and standard error to two uniquely named log files in the
 * sandbox folder. Wait reads and deletes both after the process has ended, while OutputSoFar reads
 * the first and leaves it in place. Because the output goes to files and not to pipes, the child
 * cannot block on a full pipe while the test is busy elsewhere.
 */
#include "support/HostProcess.h"

#include "support/Testing.h"

namespace
{

String NewLogPath()
{
    return FileSystemPath::Append(SandboxFolder(), NewUniqueText() + L".log");
}

UniqueHandle CreateInheritable(const String& path)
{
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    // Without read sharing, OutputSoFar could not open the log while the child still holds its
    // handle.
    constexpr DWORD sharing = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    return OwnHandle(CreateFileW(path.c_str(), GENERIC_WRITE, sharing, &inherited, CREATE_ALWAYS, 0, nullptr));
}

String TakeLog(const String& path)
{
    Bytes bytes;
    ThrowIfFailed(File::Read(path, bytes));
    File::Delete(path);
    return ReplaceAll(FromUtf8(AsChars(bytes)), L"\r\n", L"\n");
}

} // namespace

HostProcess::HostProcess(const std::vector<String>& arguments, TextView program)
    : outputPath_(NewLogPath()), errorsPath_(NewLogPath())
{
    String command = Format(L"\"%s\\%s\"", InstallFolder(), program);
    for (const String& argument : arguments)
        command += Format(L" \"%s\"", ReplaceAll(argument, L"\"", L"\\\""));

    // Both handles close when the constructor returns; the child goes on writing through the
    // copies it inherited.
    const UniqueHandle output = CreateInheritable(outputPath_);
    const UniqueHandle errors = CreateInheritable(errorsPath_);
    STARTUPINFOW startup{
        .cb = sizeof startup, .dwFlags = STARTF_USESTDHANDLES, .hStdOutput = output.get(), .hStdError = errors.get()};
    PROCESS_INFORMATION started{};
    // Under load, Wine now and then fails to start a process with an internal error; a moment later it starts.
    constexpr int attempts = 5;
    for (int attempt = 1;; ++attempt)
    {
        if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, DETACHED_PROCESS, nullptr,
                           SandboxFolder().c_str(), &startup, &started))
            break;
        if (GetLastError() != ERROR_INTERNAL_ERROR || attempt == attempts)
            throw ComFailure{LastErrorResult()};
        // The pauses grow: 100, 200, 300 and 400 ms before the fifth and last attempt.
        Sleep(100 * attempt);
    }
    process_ = OwnHandle(started.hProcess);
    OwnHandle(started.hThread).reset();
}

HostOutcome HostProcess::Wait()
{
    constexpr DWORD patience = 180'000;
    EXPECT_EQ(WaitForSingleObject(process_.get(), patience), WAIT_OBJECT_0) << "the host did not end";
    HostOutcome outcome{.output = TakeLog(outputPath_), .errors = TakeLog(errorsPath_)};
    GetExitCodeProcess(process_.get(), &outcome.exitCode);
    return outcome;
}

String HostProcess::OutputSoFar() const
{
    Bytes bytes;
    return SUCCEEDED(File::Read(outputPath_, bytes)) ? FromUtf8(AsChars(bytes)) : String();
}

void HostProcess::Kill()
{
    // TerminateProcess only asks for the end, so the wait makes sure of it. After Wait the process
    // has usually ended already, and then both calls return at once.
    TerminateProcess(process_.get(), 1);
    WaitForSingleObject(process_.get(), INFINITE);
}
