#include "display/PixelMath.h"
#include "platform/Bitmap.h"

#include <algorithm>
#include <cmath>

using namespace PixelMath;

namespace
{
// Source positions have 24 bits after the point.
using Fixed = long long;
constexpr int fractionBits = 24;
constexpr Fixed one = Fixed(1) << fractionBits;
// Keeps every position, and every sum of two, far inside the range of a Fixed.
constexpr float farthestCorner = 1e9f;

struct Position
{
    Fixed x;
    Fixed y;
};

class Source
{
public:
    Source(PixelView view, COLORREF colorKey, bool useAlpha) noexcept
        : view_(view), forcedAlpha_(useAlpha ? 0 : alphaBits), key_(colorKey == noColorKey ? 0 : OpaquePixel(colorKey))
    {
    }

    const PixelView& View() const noexcept { return view_; }

    Pixel Read(Pixel stored) const noexcept
    {
        const Pixel pixel = stored | forcedAlpha_;
        return pixel == key_ ? 0 : pixel;
    }

    bool Holds(Position at) const noexcept
    {
        return at.x >= 0 && at.y >= 0 && at.x < view_.width * one && at.y < view_.height * one;
    }

    Pixel Nearest(Position at) const noexcept
    {
        return Read(view_.Row(static_cast<long>(at.y >> fractionBits))[at.x >> fractionBits]);
    }

    // Beyond the centres of its outermost pixels the source keeps their colours.
    Pixel Bilinear(Position at) const noexcept
    {
        const Fixed x = std::max<Fixed>(at.x - one / 2, 0);
        const Fixed y = std::max<Fixed>(at.y - one / 2, 0);
        const long column = static_cast<long>(x >> fractionBits);
        const long row = static_cast<long>(y >> fractionBits);
        const Pixel* upper = view_.Row(row) + column;
        const Pixel* lower = row + 1 < view_.height ? upper + view_.width : upper;
        const long next = column + 1 < view_.width;
        return Mix(Mix(Read(upper[0]), Read(upper[next]), Weight(x)), Mix(Read(lower[0]), Read(lower[next]), Weight(x)),
                   Weight(y));
    }

private:
    static unsigned Weight(Fixed position) noexcept
    {
        return static_cast<unsigned>(((position & (one - 1)) + (one >> 9)) >> (fractionBits - 8));
    }

    const PixelView view_;
    const Pixel forcedAlpha_;
    // Without a key it is the pixel that is transparent anyway.
    const Pixel key_;
};

void Blend(Pixel& ground, Pixel top, BYTE alpha) noexcept
{
    ground = Over(alpha == 255 ? top : Fade(top, alpha), ground);
}

// The common case: the row lies on a row of the source, pixel for pixel.
void CopyRow(std::span<Pixel> row, const Source source, Position first, BYTE alpha) noexcept
{
    const Fixed offset = first.x >> fractionBits;
    const Pixel* stored = source.View().Row(static_cast<long>(first.y >> fractionBits)) + offset;
    for (Pixel& ground : row.first(std::min<size_t>(row.size(), source.View().width - offset)))
        Blend(ground, source.Read(*stored++), alpha);
}

void DrawRow(std::span<Pixel> row, const Source source, Position at, Position step, BYTE alpha, bool nearest) noexcept
{
    const auto isCentred = [](Fixed position) { return (position & (one - 1)) == one / 2; };
    if (step.x == one && step.y == 0 && isCentred(at.x) && isCentred(at.y) && source.Holds(at))
        return CopyRow(row, source, at, alpha);

    for (Pixel& ground : row)
    {
        if (source.Holds(at))
            Blend(ground, nearest ? source.Nearest(at) : source.Bilinear(at), alpha);
        at = {at.x + step.x, at.y + step.y};
    }
}

Position ToFixed(double x, double y) noexcept
{
    return {std::llround(x * one), std::llround(y * one)};
}
} // namespace

bool TransformBlt(HBITMAP target, long left, long top, long width, long height, HBITMAP source,
                  const SourceCorners& corners, COLORREF colorKey, BYTE alpha, bool useSourceAlpha,
                  bool nearest) noexcept
{
    const PixelView ground = PixelsOf(target);
    const Source image(PixelsOf(source), colorKey, useSourceAlpha);
    const auto& [origin, right, bottom] = corners;
    const auto isNear = [](POINTFLOAT point) { return std::abs(point.x) + std::abs(point.y) < farthestCorner; };
    if (!ground || !image.View() || !isNear(origin) || !isNear(right) || !isNear(bottom))
        return false;

    const auto clip = [](long long position, long size) {
        return static_cast<long>(std::clamp<long long>(position, 0, size));
    };
    const long firstColumn = clip(left, ground.width);
    const long endColumn = clip(1LL * left + width, ground.width);
    const long endRow = clip(1LL * top + height, ground.height);
    if (firstColumn >= endColumn || alpha == 0)
        return true;

    const double acrossX = (1.0 * right.x - origin.x) / width;
    const double acrossY = (1.0 * right.y - origin.y) / width;
    const double across = firstColumn + 0.5 - left;
    for (long y = clip(top, ground.height); y < endRow; ++y)
    {
        const double down = (y + 0.5 - top) / height;
        const Position first = ToFixed(origin.x + across * acrossX + down * (1.0 * bottom.x - origin.x),
                                       origin.y + across * acrossY + down * (1.0 * bottom.y - origin.y));
        DrawRow({ground.Row(y) + firstColumn, ground.Row(y) + endColumn}, image, first, ToFixed(acrossX, acrossY),
                alpha, nearest);
    }
    return true;
}
