#include "Host.h"

#include "platform/Files.h"
#include "platform/PlugIn.h"

namespace
{

void ShowWarnings()
{
    for (const String& warning : TakeWarnings())
        Warn(L"plexa: warning: " + warning);
}

} // namespace

int wmain(int count, wchar_t** words)
try
{
    Check(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), L"cannot start COM");
    Check(KvLoadServer(FileSystemPath::Append(InstallFolder(), L"tolmPlexa.dll")), L"cannot load tolmPlexa.dll");
    RunVerb(std::vector<String>(words + 1, words + count));
    FlushOutput();
    ShowProgress({});
    ShowWarnings();
    return 0;
}
catch (const HostFailure& failure)
{
    // What went well before the failure may need the user's eye too.
    ShowWarnings();
    Warn(L"plexa: " + failure.message);
    return failure.exitCode;
}
