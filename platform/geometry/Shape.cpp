/*
 * Checks shapes, measures them and turns them into a flat byte form and back. A shape is one list
 * of vertices plus the index at which each part starts, and IsWellFormed holds the rule for how
 * the two fit together. PackShape and UnpackShape share one traversal, so both sides agree on the
 * order of the values, and UnpackShape returns a shape only once that rule holds.
 */
#include "geometry/Shape.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Followed by the part starts, then by x, y and, where the shape has them, z and m of each vertex.
struct PackedHeader
{
    BYTE type;
    BYTE hasZ;
    BYTE hasM;
    BYTE version;
    unsigned partCount;
    unsigned vertexCount;

    // Computed in 64 bits so that no counts read from damaged bytes can wrap round to a plausible
    // size. One part and 4 vertices with z take 12 + 4 + 3 * 4 * 8 = 112 bytes.
    unsigned long long TotalSize() const noexcept
    {
        const unsigned long long values = 2 + (hasZ != 0) + (hasM != 0);
        return sizeof *this + 1ULL * partCount * sizeof(unsigned) + values * vertexCount * sizeof(double);
    }
};

constexpr BYTE packedVersion = 1;

template <class Point>
WKSEnvelope BoxAround(std::span<const Point> points) noexcept
{
    // The box grows from the first point, so the span must hold at least one.
    WKSEnvelope box{points[0].x, points[0].y, points[0].x, points[0].y};
    for (const Point& point : points)
        box = {std::min(box.xMin, point.x), std::min(box.yMin, point.y), std::max(box.xMax, point.x),
               std::max(box.yMax, point.y)};
    return box;
}

// Visits the values after the header in the order in which they are packed.
template <class AnyShape, class Visit>
void ForEachPackedValue(AnyShape& shape, Visit visit)
{
    for (auto& start : shape.partStarts)
        visit(start);
    for (auto& vertex : shape.vertices)
    {
        visit(vertex.x);
        visit(vertex.y);
        if (shape.hasZ)
            visit(vertex.z);
        if (shape.hasM)
            visit(vertex.m);
    }
}
} // namespace

bool IsWellFormed(const Shape& shape) noexcept
{
    const size_t count = shape.vertices.size();
    const auto& starts = shape.partStarts;
    switch (shape.type)
    {
    case GeometryType::Point: return starts.empty() && count <= 1;
    case GeometryType::Multipoint: return starts.empty();
    case GeometryType::Envelope: return starts.empty() && (count == 0 || count == 2);
    case GeometryType::Polyline:
    case GeometryType::Polygon:
        // Equal neighbouring starts pass as an empty part, but the last part needs a vertex: with
        // 5 vertices, starts 0, 3 pass and 0, 5 do not.
        return starts.empty() ? count == 0 : starts[0] == 0 && std::ranges::is_sorted(starts) && starts.back() < count;
    default: return false;
    }
}

std::optional<WKSEnvelope> BoundsOf(const Shape& shape) noexcept
{
    return shape.vertices.empty() ? std::nullopt : std::optional(BoxAround<Vertex>(shape.vertices));
}

WKSEnvelope BoundsOf(std::span<const WKSPoint> points) noexcept
{
    return BoxAround(points);
}

std::vector<Vertex> CornersOf(const WKSEnvelope& box)
{
    if (!std::isfinite(box.xMin) || !std::isfinite(box.yMin) || !std::isfinite(box.xMax) || !std::isfinite(box.yMax))
        return {};
    return {{std::min(box.xMin, box.xMax), std::min(box.yMin, box.yMax)},
            {std::max(box.xMin, box.xMax), std::max(box.yMin, box.yMax)}};
}

std::optional<WKSEnvelope> Intersection(const WKSEnvelope& left, const WKSEnvelope& right) noexcept
{
    const WKSEnvelope common{std::max(left.xMin, right.xMin), std::max(left.yMin, right.yMin),
                             std::min(left.xMax, right.xMax), std::min(left.yMax, right.yMax)};
    // Boxes that only touch still meet: x from 0 to 2 and from 2 to 5 share 2 to 2. With 3 to 5
    // the result would run from 3 to 2, which is no box.
    return common.Width() >= 0 && common.Height() >= 0 ? std::optional(common) : std::nullopt;
}

Bytes PackShape(const Shape& shape)
{
    const PackedHeader header{static_cast<BYTE>(shape.type),
                              shape.hasZ,
                              shape.hasM,
                              packedVersion,
                              static_cast<unsigned>(shape.partStarts.size()),
                              static_cast<unsigned>(shape.vertices.size())};
    Bytes bytes(header.TotalSize());
    auto write = [next = bytes.data()](const auto& value) mutable {
        std::memcpy(std::exchange(next, next + sizeof value), &value, sizeof value);
    };
    write(header);
    // The visitor is passed by value with its cursor already past the header, so the header has to
    // be written first.
    ForEachPackedValue(shape, write);
    return bytes;
}

Shape UnpackShape(ByteView bytes)
{
    auto read = [next = bytes.data()](auto& value) mutable {
        // Two parts put the first double at offset 12 + 2 * 4 = 20, which is not a multiple of 8,
        // so values are copied out rather than accessed in place.
        std::memcpy(&value, std::exchange(next, next + sizeof value), sizeof value);
    };
    // Bytes too short for a header leave it zero, and version 0 is refused below.
    PackedHeader header{};
    if (bytes.size() >= sizeof header)
        read(header);

    Shape shape{static_cast<GeometryType>(header.type), header.hasZ != 0, header.hasM != 0};
    // The size has to match before the resizes, since it bounds both the allocations and the
    // reads.
    if (header.version == packedVersion && header.TotalSize() == bytes.size())
    {
        shape.partStarts.resize(header.partCount);
        shape.vertices.resize(header.vertexCount);
        ForEachPackedValue(shape, read);
        if (IsWellFormed(shape))
            return shape;
    }
    throw ComFailure(Fail(E_FAIL, L"A stored geometry is damaged."));
}
