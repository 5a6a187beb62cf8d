#include "net/Sockets.h"

#include <winhttp.h>
#include <ws2tcpip.h>

#include <array>
#include <cstring>
#include <mutex>

namespace
{

// Handle values come in steps of 4. A process of ours holds far fewer handles than this.
constexpr UINT_PTR handleStep = 4;
constexpr UINT_PTR lastHandle = 1 << 16;

// Set when the sockets of this WinHTTP lie out of reach, so that no connection pays for the search again.
std::atomic<bool> outOfReach = false;

// The sockets found last: a kept connection is asked for again with each of its requests.
std::mutex foundLock;
std::array<SOCKET, 8> found = [] {
    std::array<SOCKET, 8> none{};
    none.fill(INVALID_SOCKET);
    return none;
}();
size_t nextFound = 0;

bool SameAddress(const SOCKADDR_STORAGE& wanted, const sockaddr_storage& seen, int length)
{
    return length > 0 && static_cast<size_t>(length) <= sizeof seen && std::memcmp(&wanted, &seen, length) == 0;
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

bool SocketsStarted()
{
    static const bool started = [] {
        WSADATA data{};
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}

} // namespace

// Only the socket whose two ends are those of the connection can match.
SOCKET SocketOf(void* request, bool justConnected)
{
    WINHTTP_CONNECTION_INFO info{};
    DWORD size = info.cbSize = sizeof info;
    if (outOfReach || !SocketsStarted() || !WinHttpQueryOption(request, WINHTTP_OPTION_CONNECTION_INFO, &info, &size))
        return INVALID_SOCKET;

    const std::lock_guard lock(foundLock);
    for (const SOCKET socket : found)
        if (socket != INVALID_SOCKET && IsConnection(socket, info))
            return socket;
    for (UINT_PTR handle = handleStep; handle < lastHandle; handle += handleStep)
    {
        const auto socket = static_cast<SOCKET>(handle);
        if (!IsConnection(socket, info))
            continue;
        found[nextFound++ % found.size()] = socket;
        return socket;
    }
    outOfReach = outOfReach || justConnected;
    return INVALID_SOCKET;
}
