// Which tiles a view needs, and where their pixels lie.
#pragma once

#include "platform/Display.h"
#include "platform/TileCache.h"

struct TileKey
{
    long level;
    long row;
    long column;
    auto operator<=>(const TileKey&) const = default;
};

struct TileGrid
{
    WKSPoint origin;
    long tileWidth = 0;
    long tileHeight = 0;
    std::vector<TileLevel> levels;

    // Whether tiles of this size can be drawn.
    bool IsUsable() const noexcept;
};

// A display as the grid sees it.
struct GridView
{
    MapView map;
    Projection toGrid;
    RECT frame;
    // The display's dots per inch over the tiles': on a finer display, coarser tiles keep their labels legible.
    double magnification = 1;
};

// A block of tiles of one level.
struct TileRange
{
    long level;
    long firstRow;
    long firstColumn;
    long rows;
    long columns;
    // The block's upper-left corner, and the size of a pixel, in the grid's units.
    WKSPoint corner;
    double resolution;
};

// The tiles under the view and within the extent, at the level nearest to the view's scale. Nothing when there are
// none, or far more than the view can show.
std::optional<TileRange> ChooseTiles(const TileGrid& grid, const GridView& view,
                                     const std::optional<WKSEnvelope>& extent);

// The tiles of the range that show in the view, which leaves out the corners of a rotated one; the middle ones first.
std::vector<TileKey> VisibleTiles(const TileGrid& grid, const GridView& view, const TileRange& range);
