// Pixels to look at in tests: what a display shows, what a server sent, and images made to order.
#pragma once

#include "platform/Display.h"

#include <gtest/gtest.h>

#include <functional>

struct Picture
{
    long width = 0;
    long height = 0;
    std::vector<Pixel> pixels;

    // Throws for a position outside the picture.
    COLORREF At(long x, long y) const;
    // How many pixels have the colour, to within the tolerance in each channel.
    long Count(COLORREF color, int tolerance = 0) const;
    // The centre of those pixels, in device coordinates; nothing without any.
    std::optional<WKSPoint> CentreOf(COLORREF color, int tolerance = 0) const;
    bool operator==(const Picture&) const = default;
};

void PrintTo(const Picture& picture, std::ostream* out);

Picture PictureOf(IDisplay* display);
// A PNG, JPEG or other image over a white ground.
Picture PictureOf(ByteView image);
void SavePicture(const Picture& picture, TextView path);

constexpr Pixel Opaque(COLORREF color)
{
    return OpaquePixel(color);
}

bool IsNear(COLORREF left, COLORREF right, int tolerance);

// The bytes of a PNG file, ready to be the body of an answer. The painter gives premultiplied pixels.
std::string MakePng(long width, long height, const std::function<Pixel(long x, long y)>& paint);
std::string MakePng(long width, long height, COLORREF color);

// Both show the same thing in the same place: no shift of more than half a pixel makes them agree better, in any
// quarter of the picture, and they then differ by no more than this on average in a channel.
testing::AssertionResult MatchWithinHalfPixel(const Picture& actual, const Picture& expected,
                                              double meanDifference = 6);
