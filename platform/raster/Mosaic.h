#pragma once

#include "raster/DecodedTiles.h"

// The tiles of a range as one picture, with holes where tiles are missing.
class Mosaic
{
public:
    Mosaic(const TileGrid& grid, const TileRange& range)
        : range(range), tileWidth(grid.tileWidth), tileHeight(grid.tileHeight),
          tiles_(static_cast<size_t>(range.rows) * range.columns)
    {
    }

    TilePixels& operator[](const TileKey& key)
    {
        return tiles_[(key.row - range.firstRow) * range.columns + key.column - range.firstColumn];
    }

    // Counted from the range's first tile. Null for a hole and outside the range.
    const Image* TileAt(long row, long column) const noexcept
    {
        const bool inside = row >= 0 && row < range.rows && column >= 0 && column < range.columns;
        return inside ? tiles_[row * range.columns + column].get() : nullptr;
    }

    // Holes aside.
    bool IsOpaque() const noexcept;

    const TileRange range;
    const long tileWidth;
    const long tileHeight;

private:
    std::vector<TilePixels> tiles_;
};

// Percentages.
struct PaintEffects
{
    long transparency = 0;
    long brightness = 0;
    long contrast = 0;
    bool nearest = false;
};

// Blends the mosaic over the view's frame, which must lie within the target. Pixels are interpolated across the edges
// of tiles, so that no seam shows.
void PaintMosaic(const Mosaic& mosaic, const GridView& view, const PaintEffects& effects, PixelView target);
