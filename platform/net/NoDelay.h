#pragma once

// WinHTTP writes the head of a request and its body in two sends. With Nagle's algorithm the body then waits until the
// server acknowledges the head, which a server that delays its acknowledgements does only after some 40 ms, on every
// POST of a reused connection. WinHTTP has no option for it, so this finds the socket of each new connection and
// sends on it without delay. A request handle is given, before it is sent.
void SendWithoutDelay(void* request);
