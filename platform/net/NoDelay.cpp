#include "net/NoDelay.h"

#include <winhttp.h>
#include <ws2tcpip.h>

#include <cstring>

namespace
{

// Handle values come in steps of 4. A process of ours holds far fewer handles than this.
constexpr UINT_PTR handleStep = 4;
constexpr UINT_PTR lastHandle = 1 << 16;

// Set when the sockets of this WinHTTP lie out of reach, so that no new connection pays for the search again.
std::atomic<bool> outOfReach = false;

bool SameAddress(const SOCKADDR_STORAGE& wanted, const sockaddr_storage& found, int length)
{
    return length > 0 && static_cast<size_t>(length) <= sizeof found && std::memcmp(&wanted, &found, length) == 0;
}

bool IsConnection(SOCKET socket, const WINHTTP_CONNECTION_INFO& info)
{
    sockaddr_storage address{};
    int length = sizeof address;
    if (getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        !SameAddress(info.LocalAddress, address, length))
        return false;
    length = sizeof address;
    return getpeername(socket, reinterpret_cast<sockaddr*>(&address), &length) == 0 &&
           SameAddress(info.RemoteAddress, address, length);
}

// Only the socket whose two ends are those of the new connection can match.
void TurnOffNagle(HINTERNET request)
{
    WINHTTP_CONNECTION_INFO info{};
    DWORD size = info.cbSize = sizeof info;
    if (!WinHttpQueryOption(request, WINHTTP_OPTION_CONNECTION_INFO, &info, &size))
        return;
    static const bool started = [] {
        WSADATA data{};
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    for (UINT_PTR handle = handleStep; started && handle < lastHandle; handle += handleStep)
    {
        if (!IsConnection(static_cast<SOCKET>(handle), info))
            continue;
        const BOOL on = TRUE;
        setsockopt(static_cast<SOCKET>(handle), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on),
                   sizeof on);
        return;
    }
    outOfReach = true;
}

void CALLBACK OnStatus(HINTERNET request, DWORD_PTR, DWORD status, void*, DWORD) noexcept
{
    if (status == WINHTTP_CALLBACK_STATUS_CONNECTED_TO_SERVER && !outOfReach)
        TurnOffNagle(request);
}

} // namespace

void SendWithoutDelay(void* request)
{
    WinHttpSetStatusCallback(request, OnStatus, WINHTTP_CALLBACK_FLAG_CONNECT_TO_SERVER, 0);
}
