#include "layer/BitmapPyramid.h"

#include <algorithm>
#include <cmath>

namespace
{

constexpr double largestShrink = 8;

// Averages two channels at a time, each in 16 bits of its own.
Pixel Average(Pixel a, Pixel b, Pixel c, Pixel d) noexcept
{
    constexpr Pixel channels = 0x00FF00FF;
    constexpr Pixel half = 0x00020002;
    const auto mean = [&](int shift) {
        const Pixel sum =
            (a >> shift & channels) + (b >> shift & channels) + (c >> shift & channels) + (d >> shift & channels);
        return ((sum + half) >> 2 & channels) << shift;
    };
    return mean(0) | mean(8);
}

// The last column or row of an odd size counts twice.
void Halve(const PixelView& source, const PixelView& target) noexcept
{
    for (long y = 0; y < target.height; ++y)
    {
        const Pixel* upper = source.Row(2 * y);
        const Pixel* lower = source.Row(std::min(2 * y + 1, source.height - 1));
        for (long x = 0; x < target.width; ++x)
        {
            const long right = std::min(2 * x + 1, source.width - 1);
            target.Row(y)[x] = Average(upper[2 * x], upper[right], lower[2 * x], lower[right]);
        }
    }
}

} // namespace

void BitmapPyramid::Reset(HBITMAP base) noexcept
{
    base_ = base;
    levels_.clear();
}

BitmapPyramid::Level BitmapPyramid::LevelFor(double shrink)
{
    const size_t wanted = shrink > 1 ? static_cast<size_t>(std::lround(std::log2(std::min(shrink, largestShrink)))) : 0;
    while (levels_.size() < wanted && AddLevel())
    {
    }
    const size_t level = std::min(wanted, levels_.size());
    return {level == 0 ? base_ : levels_[level - 1].get(), 1.0 / (1 << level)};
}

bool BitmapPyramid::AddLevel()
{
    const PixelView source = PixelsOf(Top());
    KvBitmap half;
    if (!source || (source.width | source.height) == 1 || !half.Create((source.width + 1) / 2, (source.height + 1) / 2))
        return false;
    Halve(source, half.Pixels());
    levels_.push_back(half.DetachHandle());
    return true;
}
