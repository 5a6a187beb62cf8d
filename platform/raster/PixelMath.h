// Arithmetic on premultiplied pixels, two channels at a time.
#pragma once

#include "platform/Images.h"

// Weights run from 0 to this.
inline constexpr unsigned fullWeight = 256;
inline constexpr Pixel opaqueAlpha = 0xFF000000;

// "from" with that much of "to" mixed in.
inline Pixel Mix(Pixel from, Pixel to, unsigned weight) noexcept
{
    constexpr Pixel mask = 0x00FF00FF;
    constexpr Pixel half = 0x00800080;
    const unsigned rest = fullWeight - weight;
    const Pixel low = (from & mask) * rest + (to & mask) * weight + half;
    const Pixel high = (from >> 8 & mask) * rest + (to >> 8 & mask) * weight + half;
    return (low >> 8 & mask) | (high & ~mask);
}

inline Pixel Over(Pixel source, Pixel ground) noexcept
{
    constexpr Pixel mask = 0x00FF00FF;
    constexpr Pixel half = 0x00800080;
    const unsigned rest = 0xFF - (source >> 24);
    // Exact division by 255, so that no channel of the sum overflows.
    const Pixel low = (ground & mask) * rest + half;
    const Pixel high = (ground >> 8 & mask) * rest + half;
    return source + ((low + (low >> 8 & mask)) >> 8 & mask) + ((high + (high >> 8 & mask)) & ~mask);
}
