#pragma once

#include "platform/Display.h"

// Draws shapes on a display: points as dots, lines, and polygons filled and outlined.
class FeaturePainter
{
public:
    // Throws when the shapes cannot be projected onto the display.
    FeaturePainter(IDisplay* display, ISpatialReference* shapesReference);
    ~FeaturePainter() { RestoreDC(context_, savedState_); }
    FeaturePainter(const FeaturePainter&) = delete;

    void Paint(const Shape& shape, COLORREF color);

private:
    POINT ToDevice(const Vertex& vertex) const noexcept;

    HDC context_ = nullptr;
    MapView view_;
    Projection projection_;
    int savedState_ = 0;
};
