// Which image a service must draw to cover a display.
#pragma once

#include "platform/Layer.h"

struct ITimeValue;

// Services draw north up, so under a rotated display the image is larger than the part of the display that it covers.
struct ImageView
{
    // What the image shows, in the display's spatial reference.
    ComPtr<IEnvelope> envelope;
    // The size to ask for, in pixels of the output resolution.
    SIZE imageSize{};
    // The part of the display that the image covers: in device pixels, and its size in the image's pixels.
    RECT destination{};
    SIZE targetSize{};
    // In degrees.
    double rotation = 0;
    double dpi = 96;
    // The display's current time, or null.
    ComPtr<ITimeValue> time;

    bool IsEmpty() const noexcept { return imageSize.cx < 1 || imageSize.cy < 1; }
};

// One image for the whole display.
ImageView WholeView(IDisplay* display);

// The display cut into pieces whose images stay within a limit: row by row from the bottom, each row from the left.
// None for an empty display.
std::vector<ImageView> ViewPieces(IDisplay* display, SIZE limit);

// Null for a display that keeps no time.
ComPtr<ITimeValue> CurrentTimeOf(IDisplay* display);
