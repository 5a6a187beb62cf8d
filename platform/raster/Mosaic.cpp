/*
 * Paints decoded tiles over a view, mixing for each view pixel the four mosaic pixels around its
 * centre. PaintMosaic cuts the frame into bands of rows and hands them to tasks that share one
 * Painter, which does not change once built; a band writes its own rows of the target, so no lock
 * is needed. An upright view is painted tile by tile, rows mixed first and columns after, while
 * any other is sampled pixel by pixel. The resulting premultiplied samples go through Blend,
 * except where an opaque, unchanged mosaic can be written straight to the target.
 */
#include "raster/Mosaic.h"

#include "raster/PixelMath.h"
#include "raster/TaskGroup.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include <emmintrin.h>

namespace
{

constexpr long rowsPerTask = 48;
// TileAt answers null for a negative index, so a default Tap reads as a hole and needs no test of
// its own.
constexpr long outside = -1;

// A position along one axis of the mosaic: the tile that it lies in, and the two pixels to mix, "first" and the one
// after it. At the tile's edges one of them is the neighbour's.
struct Tap
{
    long tile = outside;
    long first = 0;
    unsigned weight = 0;
};

// Turns a position in pixels from the range's corner into a tap. With tiles of 256, position
// 256.25 lies in pixel 0 of tile 1, before its centre: the distance is 0.75 * 256 = 192, so
// "first" is -1 and the weight 192, a quarter of the mix coming from the tile before.
Tap TapAt(double position, long tileSize, long tiles, bool nearest) noexcept
{
    // Put as a negation so that a NaN counts as outside too; the product is taken in double, where
    // it cannot overflow.
    if (!(position >= 0 && position < 1.0 * tileSize * tiles))
        return {};
    const long pixel = static_cast<long>(position);
    const long tile = pixel / tileSize;
    const long offset = pixel - tile * tileSize;
    if (nearest)
        return {tile, offset, 0};
    // From the centre of the pixel before this one.
    const unsigned distance = static_cast<unsigned>(std::lround((position - pixel + 0.5) * fullWeight));
    // The distance lies between 128 and 384, so the quotient is 0 or 1, and "first" runs from -1
    // to tileSize - 1. A tap therefore reaches at most one pixel beyond its tile on either side,
    // which RowOf, ColumnOf and the scratch line rely on.
    return {tile, offset - 1 + static_cast<long>(distance / fullWeight), distance % fullWeight};
}

// Mix, for four pixels at once. A weight fills the four 16-bit lanes of its pixel's channels.
__m128i MixFour(__m128i from, __m128i to, __m128i firstWeights, __m128i lastWeights) noexcept
{
    // The difference may be negative and wrap, but the full sum is at most 255 * 256 + 128 and
    // fits 16 bits, so the wrapping cancels out. For 200 to 100 at weight 64: 51200 + 128 - 6400 =
    // 44928, and shifted by 8 that is 175, just what Mix gives for the pixels left over.
    const auto mix = [](__m128i a, __m128i b, __m128i weights) {
        const __m128i base = _mm_add_epi16(_mm_slli_epi16(a, 8), _mm_set1_epi16(fullWeight / 2));
        return _mm_srli_epi16(_mm_add_epi16(base, _mm_mullo_epi16(_mm_sub_epi16(b, a), weights)), 8);
    };
    const __m128i zero = _mm_setzero_si128();
    return _mm_packus_epi16(mix(_mm_unpacklo_epi8(from, zero), _mm_unpacklo_epi8(to, zero), firstWeights),
                            mix(_mm_unpackhi_epi8(from, zero), _mm_unpackhi_epi8(to, zero), lastWeights));
}

void MixRows(const Pixel* upper, const Pixel* lower, unsigned weight, std::span<Pixel> mixed) noexcept
{
    const auto load = [](const Pixel* pixels) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels)); };
    const __m128i weights = _mm_set1_epi16(static_cast<short>(weight));
    size_t x = 0;
    for (; x + 4 <= mixed.size(); x += 4)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(&mixed[x]),
                         MixFour(load(upper + x), load(lower + x), weights, weights));
    // The last one to three pixels go singly, since a load of four would read past the row.
    for (; x < mixed.size(); ++x)
        mixed[x] = Mix(upper[x], lower[x], weight);
}

// One sample of the line for each tap.
void MixColumns(const Pixel* line, const Tap* taps, std::span<Pixel> samples) noexcept
{
    // Of two taps: both first pixels, then both second ones; and both weights.
    const auto pixelsOf = [line](const Tap* two) {
        // One 8-byte load takes a tap's pixel and the one after it. Interleaving turns a0 a1 and
        // b0 b1 into a0 b0 a1 b1, so that the 64-bit unpacks below can gather four first and four
        // second pixels.
        return _mm_unpacklo_epi32(_mm_loadu_si64(line + two[0].first), _mm_loadu_si64(line + two[1].first));
    };
    const auto weightsOf = [](const Tap* two) {
        // Multiplying copies a weight into four lanes: 0x40 becomes 0x0040004000400040. A tap's
        // weight is below 256, so nothing carries into the next lane.
        constexpr long long everyLane = 0x0001000100010001;
        return _mm_set_epi64x(two[1].weight * everyLane, two[0].weight * everyLane);
    };
    size_t x = 0;
    for (; x + 4 <= samples.size(); x += 4)
    {
        const __m128i left = pixelsOf(taps + x);
        const __m128i right = pixelsOf(taps + x + 2);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(&samples[x]),
                         MixFour(_mm_unpacklo_epi64(left, right), _mm_unpackhi_epi64(left, right), weightsOf(taps + x),
                                 weightsOf(taps + x + 2)));
    }
    for (; x < samples.size(); ++x)
        samples[x] = Mix(line[taps[x].first], line[taps[x].first + 1], taps[x].weight);
}

class Painter
{
public:
    // Transparency becomes a weight, rounded down: 30 percent gives 70 * 256 / 100 = 179. A view
    // turned by half a circle also has a sine of 0, but its columns run backwards, so the cosine
    // must be positive as well.
    Painter(const Mosaic& mosaic, const GridView& view, const PaintEffects& effects, PixelView target)
        : mosaic_(mosaic), view_(view), effects_(effects), target_(target),
          opacity_((100 - effects.transparency) * fullWeight / 100), upright_(view.map.sine == 0 && view.map.cosine > 0)
    {
        for (long x = view.frame.left; upright_ && x < view.frame.right; ++x)
        {
            const Tap tap = columnTaps_.emplace_back(ColumnTap(view.map.ToMap({x + 0.5, 0}).x));
            // Neighbouring columns in the same tile share a run: tiles 3, 3, 3, 4, 4 give a run of
            // three from 0 and one of two from 3. Columns outside the mosaic form runs of tile -1,
            // which are skipped as holes.
            if (runs_.empty() || runs_.back().tile != tap.tile)
                runs_.push_back({tap.tile, x - view.frame.left, 0});
            ++runs_.back().count;
        }
    }

    void PaintRows(long top, long bottom) const
    {
        // The buffers belong to the call, since several bands use the painter at the same time.
        // The scratch line starts one pixel in, which makes indices -1 and tileWidth valid.
        std::vector<Pixel> row(view_.frame.right - view_.frame.left);
        std::vector<Pixel> scratch(mosaic_.tileWidth + 2);
        for (long y = top; y < bottom; ++y)
        {
            Pixel* const target = target_.Row(y) + view_.frame.left;
            if (upright_)
                PaintUprightRow(y, target, row.data(), scratch.data() + 1);
            else
            {
                SampleRotatedRow(y, row);
                Blend(row, target);
            }
        }
    }

private:
    // The columns of the view that one column of tiles covers.
    struct Run
    {
        long tile;
        long start;
        long count;
    };

    Tap ColumnTap(double mapX) const noexcept
    {
        const TileRange& range = mosaic_.range;
        return TapAt((view_.toGrid.X(mapX) - range.corner.x) / range.resolution, mosaic_.tileWidth, range.columns,
                     effects_.nearest);
    }

    Tap RowTap(double mapY) const noexcept
    {
        // Grid y grows upwards and mosaic rows downwards, hence the corner minus the position.
        const TileRange& range = mosaic_.range;
        return TapAt((range.corner.y - view_.toGrid.Y(mapY)) / range.resolution, mosaic_.tileHeight, range.rows,
                     effects_.nearest);
    }

    // A row of a tile that is there, or the row just above or below it; the tile's own edge stands in for a hole.
    const Pixel* RowOf(long tileRow, long tileColumn, long y) const noexcept
    {
        const long height = mosaic_.tileHeight;
        // The tile at tileRow and tileColumn must be there, or the recursion would not end. With a
        // height of 256, row 256 is row 0 of the tile below, or row 255 of this one if there is
        // none below.
        const long step = (y >= height) - (y < 0);
        if (const Image* tile = mosaic_.TileAt(tileRow + step, tileColumn))
            return tile->pixels.data() + (y - step * height) * mosaic_.tileWidth;
        return RowOf(tileRow, tileColumn, y - step);
    }

    // The same for one column, mixed from the two rows of the tap.
    Pixel ColumnOf(const Tap& row, long tileColumn, long x) const noexcept
    {
        const long width = mosaic_.tileWidth;
        // The step sideways comes first, and RowOf then steps up or down from that tile, so at a
        // corner where four tiles meet the diagonal one is found as well.
        if (const long step = (x >= width) - (x < 0); step != 0)
            return mosaic_.TileAt(row.tile, tileColumn + step) ? ColumnOf(row, tileColumn + step, x - step * width)
                                                               : ColumnOf(row, tileColumn, x - step);
        return Mix(RowOf(row.tile, tileColumn, row.first)[x], RowOf(row.tile, tileColumn, row.first + 1)[x],
                   row.weight);
    }

    // Each tile's two rows are mixed once, into "line", which has room for a pixel more at either end.
    void PaintUprightRow(long y, Pixel* target, Pixel* samples, Pixel* line) const noexcept
    {
        const Tap row = RowTap(view_.map.ToMap({0, y + 0.5}).y);
        const long width = mosaic_.tileWidth;
        for (const Run& run : runs_)
        {
            if (!mosaic_.TileAt(row.tile, run.tile))
                continue;
            const Pixel* const upper = RowOf(row.tile, run.tile, row.first);
            const Pixel* const lower = RowOf(row.tile, run.tile, row.first + 1);
            const Tap* const taps = columnTaps_.data() + run.start;
            // Just the columns that the run's taps touch are mixed: taps from 10 to 40 need 10 to
            // 41. This relies on the taps ascending, as they do in an upright view. Indices -1 and
            // width belong to the neighbours and are filled in separately.
            const long last = std::min(taps[run.count - 1].first + 1, width - 1);
            const long first = std::max(taps[0].first, 0L);
            MixRows(upper + first, lower + first, row.weight, {line + first, line + last + 1});
            line[-1] = ColumnOf(row, run.tile, -1);
            line[width] = ColumnOf(row, run.tile, width);

            // Opaque pixels that nothing changes need no blending.
            const bool direct = opaque_ && opacity_ == fullWeight && !IsToned();
            const std::span mixed(direct ? target + run.start : samples, run.count);
            MixColumns(line, taps, mixed);
            if (!direct)
                Blend(mixed, target + run.start);
        }
    }

    void SampleRotatedRow(long y, std::span<Pixel> samples) const noexcept
    {
        const WKSPoint start = view_.map.ToMap({view_.frame.left + 0.5, y + 0.5});
        const WKSPoint step{view_.map.unitsPerPixel * view_.map.cosine, -view_.map.unitsPerPixel * view_.map.sine};
        for (long x = 0; x < std::ssize(samples); ++x)
        {
            // Worked out from the start for each pixel, so that rounding errors do not add up
            // along the row.
            const Tap column = ColumnTap(start.x + x * step.x);
            const Tap row = RowTap(start.y + x * step.y);
            samples[x] = mosaic_.TileAt(row.tile, column.tile)
                             ? Mix(ColumnOf(row, column.tile, column.first),
                                   ColumnOf(row, column.tile, column.first + 1), column.weight)
                             : 0;
        }
    }

    Pixel Toned(Pixel pixel) const noexcept
    {
        const long alpha = pixel >> 24;
        Pixel toned = pixel & opaqueAlpha;
        for (const int shift : {0, 8, 16})
        {
            // Channels are premultiplied, so mid-grey is alpha / 2 and the ceiling is alpha. For
            // an opaque 200 with contrast 20 and brightness 10: (73 * 120 + 255 * 10) / 100 + 127
            // = 240. An empty pixel stays 0, which Blend counts on to skip it.
            const long fromGrey = static_cast<long>(pixel >> shift & 0xFF) - alpha / 2;
            const long value = alpha / 2 + (fromGrey * (100 + effects_.contrast) + alpha * effects_.brightness) / 100;
            toned |= static_cast<Pixel>(std::clamp(value, 0L, alpha)) << shift;
        }
        return toned;
    }

    bool IsToned() const noexcept { return effects_.brightness != 0 || effects_.contrast != 0; }

    void Blend(std::span<Pixel> samples, Pixel* target) const noexcept
    {
        if (IsToned())
            for (Pixel& sample : samples)
                sample = Toned(sample);
        // Most of an overlay is empty, and most of a base map is opaque.
        for (const bool solid = opacity_ == fullWeight; const Pixel sample : samples)
        {
            // Alpha is the top byte, so the comparison finds alpha 255 whatever the colour. Mixing
            // from 0 scales alpha along with the colours, which keeps the pixel premultiplied for
            // Over.
            if (sample != 0)
                *target = solid && sample >= opaqueAlpha ? sample : Over(Mix(0, sample, opacity_), *target);
            ++target;
        }
    }

    const Mosaic& mosaic_;
    const GridView& view_;
    const PaintEffects effects_;
    const PixelView target_;
    const unsigned opacity_;
    const bool opaque_ = mosaic_.IsOpaque();
    // Then a column of the view is a column of the mosaic, and is worked out once.
    const bool upright_;
    std::vector<Tap> columnTaps_;
    std::vector<Run> runs_;
};

} // namespace

bool Mosaic::IsOpaque() const noexcept
{
    // A hole may pass as opaque because its run is skipped before anything is written to the
    // target.
    return std::ranges::all_of(tiles_, [](const TilePixels& tile) { return !tile || tile->opaque; });
}

void PaintMosaic(const Mosaic& mosaic, const GridView& view, const PaintEffects& effects, PixelView target)
{
    // Declared before the task group, as is the result: should Run throw, the group's destructor
    // waits for running tasks while both still exist.
    const Painter painter(mosaic, view, effects, target);
    std::atomic<HRESULT> result = S_OK;
    TaskGroup tasks;
    for (long top = view.frame.top; top < view.frame.bottom; top += rowsPerTask)
        tasks.Run([&, top] {
            // A task must not throw, and the buffers of PaintRows can fail to allocate. The other
            // bands still run, and the failure is thrown on the calling thread after the wait.
            try
            {
                painter.PaintRows(top, std::min(top + rowsPerTask, view.frame.bottom));
            }
            catch (...)
            {
                result = ResultFromCaughtException();
            }
        });
    tasks.Wait();
    ThrowIfFailed(result);
}
