/*
 * Turns encoded image bytes into pixels of exactly one tile's size, and keeps such tiles for
 * redrawing. DecodeTile shares no state and answers null when decoding fails. DecodedTiles has no
 * lock, so calls on one object must not overlap; its map points into its list, and bytes_ is the
 * sum of the listed pixels, so all three must change together.
 */
#include "raster/DecodedTiles.h"

#include "raster/PixelMath.h"

#include <algorithm>

namespace
{

// Services for fine displays send images of up to four times the tile's side.
constexpr long long imagePixelsPerTilePixel = 20;
// Floor of the limit: a 128 x 128 tile would allow 327,680 pixels and gets 1,048,576.
constexpr long long imagePixelsForAnyTile = 1024 * 1024;

size_t SizeOf(const Image& image) noexcept
{
    return image.pixels.size() * sizeof(Pixel);
}

RECT KeptArea(const Image& image, const TileStyle& style) noexcept
{
    if (!style.clip)
        return {0, 0, image.width, image.height};
    const auto [left, top, right, bottom] = *style.clip;
    RECT area{std::clamp(left, 0L, image.width - 1), std::clamp(top, 0L, image.height - 1)};
    // Keeps at least one pixel and at most the tile's size: with a 256 wide tile and a 512 wide
    // image, a clip from 10 to 300 ends at 266.
    area.right = std::clamp(right, area.left + 1, std::min(area.left + style.width, image.width));
    area.bottom = std::clamp(bottom, area.top + 1, std::min(area.top + style.height, image.height));
    return area;
}

struct Tap
{
    long first;
    long second;
    unsigned weight;
};

// Where pixel "index" of "count" lies between "start" and "end".
Tap TapAt(long index, long count, long start, long end) noexcept
{
    // Pixel centers are matched, hence the halves. Going from 128 to 256 pixels, index 1 lies at
    // 0.25, between pixels 0 and 1; index 0 would lie at -0.25 and is held at 0.
    const double position = std::max((index + 0.5) * (end - start) / count - 0.5, 0.0);
    const long whole = static_cast<long>(position);
    return {start + whole, std::min(start + whole + 1, end - 1),
            static_cast<unsigned>((position - whole) * fullWeight)};
}

Image Stretched(Image& source, const RECT& area, long width, long height)
{
    Image target{width, height, std::vector<Pixel>(static_cast<size_t>(width) * height), source.opaque};
    for (long y = 0; y < height; ++y)
    {
        const Tap row = TapAt(y, height, area.top, area.bottom);
        const Pixel* const upper = source.View().Row(row.first);
        const Pixel* const lower = source.View().Row(row.second);
        for (long x = 0; x < width; ++x)
        {
            const auto [left, right, weight] = TapAt(x, width, area.left, area.right);
            target.View().Row(y)[x] =
                Mix(Mix(upper[left], upper[right], weight), Mix(lower[left], lower[right], weight), row.weight);
        }
    }
    return target;
}

} // namespace

TilePixels DecodeTile(ByteView bytes, const TileStyle& style) noexcept
try
{
    Image image;
    const long long limit =
        std::clamp(imagePixelsPerTilePixel * style.width * style.height, imagePixelsForAnyTile, maxImagePixels);
    if (FAILED(DecodeImage(bytes, image, limit)) || image.pixels.empty())
        return nullptr;

    // Before any stretching, as mixed edge pixels would no longer equal the key.
    if (style.key)
    {
        std::ranges::replace(image.pixels, *style.key, Pixel{0});
        image.opaque = false;
    }
    // After the key, so that the ground shows through keyed pixels too. The flag ends up true
    // either way, but an image that was opaque skips the loop.
    if (style.ground && !std::exchange(image.opaque, true))
        for (Pixel& pixel : image.pixels)
            pixel = Over(pixel, *style.ground);
    if (style.clip || image.width != style.width || image.height != style.height)
        image = Stretched(image, KeptArea(image, style), style.width, style.height);
    return std::make_shared<const Image>(std::move(image));
}
catch (...)
{
    return nullptr;
}

TilePixels DecodedTiles::Find(const TileKey& key)
{
    const auto found = index_.find(key);
    if (found == index_.end())
        return nullptr;
    const auto entry = found->second;
    if (!IsTileFresh(entry->expiry))
    {
        Drop(entry);
        return nullptr;
    }
    entries_.splice(entries_.begin(), entries_, entry);
    return entry->pixels;
}

void DecodedTiles::Keep(const TileKey& key, TilePixels pixels, DATE expiry, size_t byteLimit)
{
    // Into the list only when the index has taken it.
    std::list<Entry> entry{{key, pixels, expiry}};
    // A key already present keeps its old pixels and expiry.
    if (!index_.emplace(key, entry.begin()).second)
        return;
    entries_.splice(entries_.begin(), entry);
    // Drops the least recently used until the rest fits. A tile larger than the limit removes even
    // itself, which ends the loop at 0 bytes.
    for (bytes_ += SizeOf(*pixels); bytes_ > byteLimit;)
        Drop(std::prev(entries_.end()));
}

void DecodedTiles::Clear() noexcept
{
    index_.clear();
    entries_.clear();
    bytes_ = 0;
}

void DecodedTiles::Drop(std::list<Entry>::iterator entry) noexcept
{
    bytes_ -= SizeOf(*entry->pixels);
    // Reads the key inside the entry, so the entry itself goes last.
    index_.erase(entry->key);
    entries_.erase(entry);
}
