// Arithmetic on premultiplied pixels, two channels to a multiplication. Weights run from 0 to 256.
#pragma once

#include "platform/Images.h"

namespace PixelMath
{
inline constexpr Pixel evenChannels = 0x00FF00FF;
inline constexpr Pixel halves = 0x00800080;
inline constexpr Pixel alphaBits = 0xFF000000;

// Each channel times alpha / 255, rounded.
inline Pixel Fade(Pixel pixel, unsigned alpha) noexcept
{
    const Pixel even = (pixel & evenChannels) * alpha + halves;
    const Pixel odd = (pixel >> 8 & evenChannels) * alpha + halves;
    return ((even + (even >> 8 & evenChannels)) >> 8 & evenChannels) |
           ((odd + (odd >> 8 & evenChannels)) & ~evenChannels);
}

inline Pixel Over(Pixel top, Pixel ground) noexcept
{
    return top >= alphaBits ? top : top + Fade(ground, 255 - (top >> 24));
}

inline Pixel Mix(Pixel first, Pixel second, unsigned weightOfSecond) noexcept
{
    const unsigned weightOfFirst = 256 - weightOfSecond;
    const Pixel even = (first & evenChannels) * weightOfFirst + (second & evenChannels) * weightOfSecond;
    const Pixel odd = (first >> 8 & evenChannels) * weightOfFirst + (second >> 8 & evenChannels) * weightOfSecond;
    return ((even + halves) >> 8 & evenChannels) | ((odd + halves) & ~evenChannels);
}
} // namespace PixelMath
