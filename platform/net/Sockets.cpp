#include "net/Sockets.h"

#include "platform/Files.h"

#include <winhttp.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace
{

// Handle values come in steps of 4. Wine gives a new handle the lowest value that is free, so a socket just made lies
// close to a handle made just after it, and the search starts from one.
constexpr UINT_PTR handleStep = 4;
// Beyond the process's handles, for those made while the search runs.
constexpr UINT_PTR spareHandles = 64;

std::mutex claimedLock;
std::vector<ConnectionSocket> claimed;

bool SameEnd(const SOCKADDR_STORAGE& one, const SOCKADDR_STORAGE& other) noexcept
{
    if (one.ss_family != other.ss_family)
        return false;
    if (one.ss_family == AF_INET)
    {
        const auto& a = reinterpret_cast<const sockaddr_in&>(one);
        const auto& b = reinterpret_cast<const sockaddr_in&>(other);
        return a.sin_port == b.sin_port && a.sin_addr.s_addr == b.sin_addr.s_addr;
    }
    const auto& a = reinterpret_cast<const sockaddr_in6&>(one);
    const auto& b = reinterpret_cast<const sockaddr_in6&>(other);
    return one.ss_family == AF_INET6 && a.sin6_port == b.sin6_port &&
           std::ranges::equal(a.sin6_addr.s6_addr, b.sin6_addr.s6_addr);
}

std::optional<SOCKADDR_STORAGE> EndOf(SOCKET socket, bool local) noexcept
{
    SOCKADDR_STORAGE end{};
    int length = sizeof end;
    auto* const address = reinterpret_cast<sockaddr*>(&end);
    if ((local ? getsockname(socket, address, &length) : getpeername(socket, address, &length)) != 0)
        return std::nullopt;
    return end;
}

bool SameConnection(const ConnectionSocket& one, const ConnectionSocket& other) noexcept
{
    return one.socket == other.socket && SameEnd(one.local, other.local) && SameEnd(one.remote, other.remote);
}

bool SocketsStarted()
{
    static const bool started = [] {
        WSADATA data{};
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}

std::optional<WINHTTP_CONNECTION_INFO> ConnectionInfo(void* request)
{
    WINHTTP_CONNECTION_INFO info{};
    DWORD size = info.cbSize = sizeof info;
    if (!WinHttpQueryOption(request, WINHTTP_OPTION_CONNECTION_INFO, &info, &size))
        return std::nullopt;
    return info;
}

// The ends that the server's name stands for.
std::vector<SOCKADDR_STORAGE> AddressesOf(const Address& address)
{
    const String host(Trim(address.host, L"[]"));
    const String port = Format(L"%d", address.port);
    ADDRINFOW hints{.ai_socktype = SOCK_STREAM, .ai_protocol = IPPROTO_TCP};
    ADDRINFOW* first = nullptr;
    std::vector<SOCKADDR_STORAGE> ends;
    if (GetAddrInfoW(host.c_str(), port.c_str(), &hints, &first) != 0)
        return ends;
    for (const ADDRINFOW* found = first; found; found = found->ai_next)
        if (found->ai_addrlen <= sizeof(SOCKADDR_STORAGE))
        {
            SOCKADDR_STORAGE& end = ends.emplace_back();
            std::memcpy(&end, found->ai_addr, found->ai_addrlen);
        }
    FreeAddrInfoW(first);
    return ends;
}

// What is known of the connection: both of its ends, or, where WinHTTP cannot tell them (over IPv6 under Wine), the
// ends that the server may have.
struct WantedEnds
{
    std::optional<SOCKADDR_STORAGE> local;
    std::vector<SOCKADDR_STORAGE> remotes;
};

bool IsClaimed(const ConnectionSocket& socket)
{
    const std::lock_guard lock(claimedLock);
    return std::ranges::any_of(claimed, [&](const ConnectionSocket& other) { return SameConnection(socket, other); });
}

std::optional<ConnectionSocket> Match(SOCKET socket, const WantedEnds& wanted)
{
    const auto remote = EndOf(socket, false);
    if (!remote || std::ranges::none_of(wanted.remotes, [&](const auto& end) { return SameEnd(end, *remote); }))
        return std::nullopt;
    const auto local = EndOf(socket, true);
    if (!local || (wanted.local && !SameEnd(*wanted.local, *local)))
        return std::nullopt;
    const ConnectionSocket found{socket, *local, *remote};
    if (!wanted.local && IsClaimed(found))
        return std::nullopt;
    return found;
}

// Outwards from the newest handle, as far as the process has handles. Both ends name one socket alone; the far end
// alone must be had by one socket that no other client has claimed.
std::optional<ConnectionSocket> Search(const WantedEnds& wanted)
{
    UniqueHandle newest = OwnHandle(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    const UINT_PTR start = std::max(reinterpret_cast<UINT_PTR>(newest.get()), handleStep);
    newest.reset();
    DWORD handles = 0;
    GetProcessHandleCount(GetCurrentProcess(), &handles);
    const UINT_PTR reach = (handles + spareHandles) * handleStep;

    std::optional<ConnectionSocket> found;
    const auto visit = [&](UINT_PTR value) {
        const auto match = Match(static_cast<SOCKET>(value), wanted);
        if (!match)
            return false;
        if (wanted.local || found)
        {
            found = wanted.local ? match : std::nullopt;
            return true;
        }
        found = match;
        return false;
    };
    if (visit(start))
        return found;
    for (UINT_PTR distance = handleStep; distance <= reach; distance += handleStep)
        if ((distance < start && visit(start - distance)) || visit(start + distance))
            return found;
    return found;
}

} // namespace

bool ConnectionSocket::IsIntact() const noexcept
{
    const auto nowLocal = EndOf(socket, true);
    const auto nowRemote = EndOf(socket, false);
    return nowLocal && nowRemote && SameEnd(*nowLocal, local) && SameEnd(*nowRemote, remote);
}

std::optional<ConnectionSocket> FindConnectionSocket(void* request, const Address& address)
{
    if (!SocketsStarted())
        return std::nullopt;
    WantedEnds wanted;
    if (const auto info = ConnectionInfo(request))
        wanted = {info->LocalAddress, {info->RemoteAddress}};
    else
        wanted.remotes = AddressesOf(address);
    return wanted.remotes.empty() ? std::nullopt : Search(wanted);
}

bool IsConnectionOf(void* request, const ConnectionSocket& socket)
{
    const auto info = ConnectionInfo(request);
    return (!info || (SameEnd(info->LocalAddress, socket.local) && SameEnd(info->RemoteAddress, socket.remote))) &&
           socket.IsIntact();
}

ClaimedSocket::ClaimedSocket(const ConnectionSocket& socket) : socket_(socket)
{
    const std::lock_guard lock(claimedLock);
    claimed.push_back(socket);
}

ClaimedSocket::~ClaimedSocket()
{
    if (!socket_)
        return;
    const std::lock_guard lock(claimedLock);
    const auto mine = std::ranges::find_if(claimed, [&](const auto& other) { return SameConnection(*socket_, other); });
    if (mine != claimed.end())
        claimed.erase(mine);
}

ClaimedSocket::ClaimedSocket(ClaimedSocket&& other) noexcept : socket_(std::exchange(other.socket_, std::nullopt)) {}

ClaimedSocket& ClaimedSocket::operator=(ClaimedSocket&& other) noexcept
{
    if (this != &other)
    {
        ClaimedSocket old(std::move(*this));
        socket_ = std::exchange(other.socket_, std::nullopt);
    }
    return *this;
}

void SendWithoutDelay(const ConnectionSocket& socket) noexcept
{
    const BOOL on = TRUE;
    setsockopt(socket.socket, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
}
