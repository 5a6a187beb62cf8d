#pragma once

#include "platform/Values.h"

// FNV-1a: the same in every build, and no defence against anyone who means to match it.
inline unsigned long long ChecksumOf(ByteView bytes) noexcept
{
    unsigned long long hash = 0xCBF29CE484222325;
    for (const BYTE byte : bytes)
        hash = (hash ^ byte) * 0x100000001B3;
    return hash;
}
