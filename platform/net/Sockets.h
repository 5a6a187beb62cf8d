#pragma once

#include <winsock2.h>

// WinHTTP does not tell the socket of a connection. This finds it among the process's sockets by its two addresses,
// once the request handle is connected; INVALID_SOCKET when it lies out of reach. Only a connection just made tells
// that all of them do: a kept one may have been closed by its server since.
SOCKET SocketOf(void* request, bool justConnected);
