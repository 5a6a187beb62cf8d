#pragma once

#include <winsock2.h>

// WinHTTP writes the head of a request and its body in two sends. With Nagle's algorithm the body then waits until the
// server acknowledges the head, which a server that delays its acknowledgements does only after some 40 ms, on every
// POST of a reused connection. WinHTTP has no option for it, so each new connection's socket is told to send without
// delay.
void SendWithoutDelay(SOCKET socket);
