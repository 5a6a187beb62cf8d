// Wine's WinHTTP reads the head of an answer inside one blocking call that no time-out of its own ends, and sends the
// body of a request apart from its head. Both are mended through the connection's socket, which WinHTTP does not tell:
// it is found among the process's sockets by its two ends. Windows needs none of this.
#pragma once

#include "net/Address.h"

#include <winsock2.h>

#include <ws2tcpip.h>

// A connection's socket, known by its two ends: a number that WinHTTP has closed and the system has given to another
// connection since no longer has them.
struct ConnectionSocket
{
    SOCKET socket = INVALID_SOCKET;
    SOCKADDR_STORAGE local{};
    SOCKADDR_STORAGE remote{};

    // Whether the number still stands for this connection.
    bool IsIntact() const noexcept;
};

// The socket of the connection that the request handle has just made, or at once after it sent a request over a
// kept one. Nothing when it cannot be told apart from the sockets of other connections.
std::optional<ConnectionSocket> FindConnectionSocket(void* request, const Address& address);

// Whether the request handle's connection is the one kept with this socket, as far as WinHTTP tells.
bool IsConnectionOf(void* request, const ConnectionSocket& socket);

// A found socket that a client keeps with its connection. While it is claimed, a search that knows only the far end of
// a connection leaves it to its owner.
class ClaimedSocket
{
public:
    ClaimedSocket() = default;
    explicit ClaimedSocket(const ConnectionSocket& socket);
    ~ClaimedSocket();
    ClaimedSocket(ClaimedSocket&& other) noexcept;
    ClaimedSocket& operator=(ClaimedSocket&& other) noexcept;

    const ConnectionSocket* Get() const noexcept { return socket_ ? &*socket_ : nullptr; }

private:
    std::optional<ConnectionSocket> socket_;
};

// Tells the socket to send each write at once. Nagle's algorithm would hold the body of a request, which Wine's WinHTTP
// writes apart from its head, until the server acknowledged the head: some 40 ms on every POST of a kept connection
// when the server delays its acknowledgements.
void SendWithoutDelay(const ConnectionSocket& socket) noexcept;
