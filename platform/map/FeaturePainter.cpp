#include "map/FeaturePainter.h"

#include <algorithm>
#include <cmath>

namespace
{

constexpr int dotRadius = 4;
constexpr COLORREF outlineColor = RGB(64, 64, 64);
// GDI takes no coordinates beyond 27 bits.
constexpr double farthestPixel = 1 << 26;

long ToPixel(double coordinate) noexcept
{
    return std::isnan(coordinate) ? 0 : std::lround(std::clamp(std::floor(coordinate), -farthestPixel, farthestPixel));
}

} // namespace

FeaturePainter::FeaturePainter(IDisplay* display, ISpatialReference* shapesReference)
{
    ThrowIfFailed(display->get_DeviceContext(&context_));
    const auto transformation = Get(display, &IDisplay::get_DisplayTransformation);
    const auto mapReference = Get(transformation, &IDisplayTransformation::get_SpatialReference);
    const auto projection = Projection::Between(shapesReference, mapReference);
    if (!projection)
        throw ComFailure{FailProjection(shapesReference, mapReference)};
    projection_ = *projection;
    view_ = MapViewOf(transformation);

    savedState_ = SaveDC(context_);
    SelectObject(context_, GetStockObject(DC_PEN));
    SelectObject(context_, GetStockObject(DC_BRUSH));
}

POINT FeaturePainter::ToDevice(const Vertex& vertex) const noexcept
{
    const WKSPoint device = view_.ToDevice(projection_(WKSPoint{vertex.x, vertex.y}));
    return {ToPixel(device.x), ToPixel(device.y)};
}

void FeaturePainter::Paint(const Shape& shape, COLORREF color)
{
    std::vector<POINT> points;
    for (const Vertex& vertex : shape.vertices)
        points.push_back(ToDevice(vertex));
    std::vector<int> partSizes;
    for (size_t part = 0; part < shape.partStarts.size(); ++part)
        partSizes.push_back(static_cast<int>(shape.Part(part).size()));

    SetDCBrushColor(context_, color);
    SetDCPenColor(context_, shape.type == GeometryType::Polyline ? color : outlineColor);
    if (shape.type == GeometryType::Polygon)
        PolyPolygon(context_, points.data(), partSizes.data(), static_cast<int>(partSizes.size()));
    else if (shape.type == GeometryType::Polyline)
        for (size_t part = 0; part < partSizes.size(); ++part)
            Polyline(context_, points.data() + shape.partStarts[part], partSizes[part]);
    else
        for (const auto& [x, y] : points)
            Ellipse(context_, x - dotRadius, y - dotRadius, x + dotRadius + 1, y + dotRadius + 1);
}
