#include "Host.h"

#include "platform/Files.h"
#include "platform/PlugIn.h"

int wmain(int count, wchar_t** words)
try
{
    Check(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), L"cannot start COM");
    Check(KvLoadServer(FileSystemPath::Append(InstallFolder(), L"tolmPlexa.dll")), L"cannot load tolmPlexa.dll");
    RunVerb(std::vector<String>(words + 1, words + count));
    FlushOutput();
    ShowProgress({});
    for (const String& warning : TakeWarnings())
        Warn(L"plexa: warning: " + warning);
    return 0;
}
catch (const HostFailure& failure)
{
    Warn(L"plexa: " + failure.message);
    return failure.exitCode;
}
