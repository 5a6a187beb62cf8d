#pragma once

#include "platform/Files.h"

struct HostOutcome
{
    DWORD exitCode = 0;
    String output;
    String errors;
};

// plexa-host.exe, or another program beside it, as another process, in the running test's folder and with its
// PLEXA_HOME. It has the user's real HKEY_CURRENT_USER, not the test's.
class HostProcess
{
public:
    explicit HostProcess(const std::vector<String>& arguments, TextView program = L"plexa-host.exe");
    ~HostProcess() { Kill(); }

    HostOutcome Wait();
    void Kill();
    // What the host has written to its standard output so far.
    String OutputSoFar() const;

private:
    const String outputPath_;
    const String errorsPath_;
    UniqueHandle process_;
};

inline HostOutcome RunHost(const std::vector<String>& arguments)
{
    return HostProcess(arguments).Wait();
}
