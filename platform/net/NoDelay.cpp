/*
 * Sets TCP_NODELAY on one socket, without reporting whether that succeeded.
 */
#include "net/NoDelay.h"

void SendWithoutDelay(SOCKET socket)
{
    const BOOL on = TRUE;
    setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
}
