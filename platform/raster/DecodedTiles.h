// Tiles as pixels, ready to be drawn.
#pragma once

#include "raster/TileGrid.h"

#include <array>
#include <list>
#include <map>

using TilePixels = std::shared_ptr<const Image>;

// How an image becomes a tile.
struct TileStyle
{
    long width = 0;
    long height = 0;
    std::optional<std::array<long, 4>> clip;
    // Made transparent.
    std::optional<Pixel> key;
    // What an opaque layer shows where its images are transparent.
    std::optional<Pixel> ground;
    bool operator==(const TileStyle&) const = default;
};

// Has the style's size, whatever the image's. Null for bytes that are no image. Runs on any thread.
TilePixels DecodeTile(ByteView bytes, const TileStyle& style) noexcept;

// The tiles drawn last, up to a number of bytes.
class DecodedTiles
{
public:
    // Null for a tile that is not there, or no longer fresh.
    TilePixels Find(const TileKey& key);
    void Keep(const TileKey& key, TilePixels pixels, DATE expiry, size_t byteLimit);
    void Clear() noexcept;

private:
    struct Entry
    {
        TileKey key;
        TilePixels pixels;
        DATE expiry;
    };

    void Drop(std::list<Entry>::iterator entry) noexcept;

    // The one used last is first.
    std::list<Entry> entries_;
    std::map<TileKey, std::list<Entry>::iterator> index_;
    size_t bytes_ = 0;
};
