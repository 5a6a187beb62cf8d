/*
 * Picks the level and block of tiles for a view, then lists the tiles worth fetching. ChooseTiles
 * projects the view's corners into the grid, starts at the level whose resolution fits best and
 * moves to coarser ones while the block has too many tiles. VisibleTiles takes that block, drops
 * what a rotated view does not touch and sorts the rest from the middle outwards. Nothing is kept
 * between calls.
 */
#include "raster/TileGrid.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace
{

constexpr long largestTileSide = 8192;
// Keeps indices below 2147483647, the most that a 32-bit long holds, before they are cast.
constexpr double lastIndex = 2e9;
// Limits for a view that is zoomed out far beyond the coarsest level.
constexpr double mostTiles = 4096;
constexpr double tilePixelsPerViewPixel = 16;
constexpr double tilePixelsForAnyView = 32 << 20;
// An extent that ends on the edge of a tile, give or take its rounding, does not reach into the next one.
constexpr double edgeTolerance = 0.01;

// The box around the centres of the view's corner pixels, in the grid's coordinates.
WKSEnvelope ViewBounds(const GridView& view)
{
    const double left = view.frame.left + 0.5, right = view.frame.right - 0.5;
    const double top = view.frame.top + 0.5, bottom = view.frame.bottom - 0.5;
    std::array<WKSPoint, 4> corners{{{left, top}, {right, top}, {right, bottom}, {left, bottom}}};
    for (WKSPoint& corner : corners)
        corner = view.toGrid(view.map.ToMap(corner));
    return BoundsOf(corners);
}

std::optional<TileRange> RangeAt(const TileGrid& grid, const TileLevel& level, WKSEnvelope box,
                                 const std::optional<WKSEnvelope>& extent, double& count)
{
    if (extent)
    {
        // Never more than half the extent's width or height, so that a tiny extent shrinks to a
        // point or line instead of turning inside out.
        const double inset = std::min({edgeTolerance * level.resolution, extent->Width() / 2, extent->Height() / 2});
        const auto common =
            Intersection(box, {extent->xMin + inset, extent->yMin + inset, extent->xMax - inset, extent->yMax - inset});
        if (!common)
            return {};
        box = *common;
    }

    const double width = grid.tileWidth * level.resolution;
    const double height = grid.tileHeight * level.resolution;
    // Rows count down from the origin, so yMax gives the top one. With the origin at 0 and 256
    // pixels at resolution 10, a tile is 2560 units wide, and a box from 3000 to 6000 covers
    // columns 1 and 2.
    const double left = std::max(std::floor((box.xMin - grid.origin.x) / width), 0.0);
    const double top = std::max(std::floor((grid.origin.y - box.yMax) / height), 0.0);
    const double right = std::min(std::floor((box.xMax - grid.origin.x) / width), lastIndex);
    const double bottom = std::min(std::floor((grid.origin.y - box.yMin) / height), lastIndex);
    // Put as a negation so that a NaN, too, means no tiles.
    if (!(left <= right && top <= bottom))
        return {};

    // Counted in double, as the product of two large sides would overflow a long. It stays
    // untouched when there is no range.
    count = (right - left + 1) * (bottom - top + 1);
    return TileRange{.level = level.level,
                     .firstRow = static_cast<long>(top),
                     .firstColumn = static_cast<long>(left),
                     .rows = static_cast<long>(bottom - top) + 1,
                     .columns = static_cast<long>(right - left) + 1,
                     .corner = {grid.origin.x + left * width, grid.origin.y - top * height},
                     .resolution = level.resolution};
}

// A view of 1000 by 800 asks for 12.8 million tile pixels, less than the 33554432 granted to any
// view, so tiles of 256 by 256 may number 512. The lower bound of 4 matters for huge tiles, where
// the division can give less than one.
double TileLimit(const TileGrid& grid, const RECT& frame)
{
    const double viewPixels = 1.0 * (frame.right - frame.left) * (frame.bottom - frame.top);
    const double pixels = std::max(viewPixels * tilePixelsPerViewPixel, tilePixelsForAnyView);
    return std::clamp(pixels / grid.tileWidth / grid.tileHeight, 4.0, mostTiles);
}

} // namespace

bool TileGrid::IsUsable() const noexcept
{
    return tileWidth > 0 && tileWidth <= largestTileSide && tileHeight > 0 && tileHeight <= largestTileSide;
}

std::optional<TileRange> ChooseTiles(const TileGrid& grid, const GridView& view,
                                     const std::optional<WKSEnvelope>& extent)
{
    std::vector<TileLevel> levels = grid.levels;
    std::erase_if(levels,
                  [](const TileLevel& level) { return !(level.resolution > 0 && std::isfinite(level.resolution)); });
    std::ranges::stable_sort(levels, {}, &TileLevel::resolution);

    // Both projections are linear in x, so one pixel anywhere tells the scale.
    const double wanted = std::abs(view.toGrid.X(view.map.unitsPerPixel) - view.toGrid.X(0)) * view.magnification;
    // The logarithm makes half and double the wanted resolution equally bad. On a tie min_element
    // takes the first, which is the finer one after the sort.
    const auto misfit = [&](const TileLevel& level) { return std::abs(std::log(level.resolution / wanted)); };

    const WKSEnvelope box = ViewBounds(view);
    for (auto level = std::ranges::min_element(levels, {}, misfit); level != levels.end(); ++level)
    {
        double count = 0;
        // With no range the count is still 0, so the empty answer is returned at once instead of
        // trying coarser levels.
        if (const auto range = RangeAt(grid, *level, box, extent, count); count <= TileLimit(grid, view.frame))
            return range;
    }
    return {};
}

std::vector<TileKey> VisibleTiles(const TileGrid& grid, const GridView& view, const TileRange& range)
{
    const Projection toMap = view.toGrid.Inverse();
    const auto cornerOf = [&](long row, long column) {
        return view.map.ToDevice(toMap(WKSPoint{range.corner.x + range.resolution * column * grid.tileWidth,
                                                range.corner.y - range.resolution * row * grid.tileHeight}));
    };
    const WKSEnvelope frame{1.0 * view.frame.left, 1.0 * view.frame.top, 1.0 * view.frame.right,
                            1.0 * view.frame.bottom};

    std::vector<TileKey> tiles;
    for (long row = 0; row < range.rows; ++row)
        for (long column = 0; column < range.columns; ++column)
        {
            const std::array corners{cornerOf(row, column), cornerOf(row, column + 1), cornerOf(row + 1, column),
                                     cornerOf(row + 1, column + 1)};
            // An unrotated view fills its bounding box, so the whole block shows. For a rotated
            // one the tile's own bounding box is tested, which may keep a tile that just misses
            // the frame but loses none that shows.
            if (view.map.sine == 0 || Intersection(BoundsOf(corners), frame))
                tiles.push_back({range.level, range.firstRow + row, range.firstColumn + column});
        }

    // Distance is counted in tiles from the block's middle: row 1, column 2 for 3 rows by 5
    // columns.
    std::ranges::stable_sort(tiles, {}, [&](const TileKey& tile) {
        return std::hypot(tile.row - range.firstRow - (range.rows - 1) / 2.0,
                          tile.column - range.firstColumn - (range.columns - 1) / 2.0);
    });
    return tiles;
}
