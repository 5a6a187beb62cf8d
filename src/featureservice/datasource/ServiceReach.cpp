#include "ServiceReach.h"

#include <mutex>

namespace
{

constexpr long usualTimeoutSeconds = 30;
constexpr ULONGLONG millisecondsPerSecond = 1000;

struct OutOfReach
{
    HRESULT code;
    String reason;
    ULONGLONG until;
};

std::mutex reachLock;
std::map<String, OutOfReach, LessNoCase> outOfReach;

// Each service apart: another one of the same server may well answer.
String ServiceOf(TextView url)
{
    ServiceURLInfo info;
    return info.ParseURLInfo(url) ? info.serviceURL : WithoutQuery(url);
}

long TimeoutOf(IServiceConnection* connection)
{
    long seconds = 0;
    const auto timeout = As<IServiceRequestTimeout>(connection);
    return timeout && SUCCEEDED(timeout->get_Timeout(&seconds)) && seconds > 0 ? seconds : usualTimeoutSeconds;
}

} // namespace

bool IsOutOfReach(HRESULT code) noexcept
{
    return code == E_SERVICE_TIMEOUT || code == E_SERVICE_NOT_SENT;
}

void RequireInReach(TextView url)
{
    const std::scoped_lock lock(reachLock);
    const auto found = outOfReach.find(ServiceOf(url));
    if (found == outOfReach.end())
        return;
    if (GetTickCount64() >= found->second.until)
    {
        outOfReach.erase(found);
        return;
    }
    throw ComFailure{Fail(found->second.code, found->second.reason)};
}

void NoteFailure(IServiceConnection* connection, TextView url, HRESULT code)
{
    if (!IsOutOfReach(code))
        return;
    const String reason = CurrentErrorText();
    const ULONGLONG until = GetTickCount64() + TimeoutOf(connection) * millisecondsPerSecond;
    const std::scoped_lock lock(reachLock);
    outOfReach.insert_or_assign(ServiceOf(url), OutOfReach{code, reason, until});
}
