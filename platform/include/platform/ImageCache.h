// What a layer remembers of the images that a service has drawn for it.
#pragma once

#include "platform/Core.h"

#include <array>
#include <list>

struct IDisplay;
struct IEnvelope;
struct ITimeValue;

// The formats in which a service draws a map.
enum class MapImageFormat : long
{
    None = -1,
    Bmp = 0,
    Jpg = 1,
    Dib = 2,
    Tiff = 3,
    Png8 = 4,
    Png24 = 5,
    Gif = 10,
    Png32 = 13,
    // PNG where the image has transparent pixels, JPEG elsewhere.
    Mixed = 14,
};

// An envelope by value: its corners and its spatial reference.
struct ExtentKey
{
    std::array<double, 4> corners{};
    String spatialReference;

    bool operator==(const ExtentKey&) const = default;
};

// Image files by what they show. The cache owns the files: it deletes one when it makes room, is cleared or ends.
class PLATFORM_API CacheImages
{
public:
    static constexpr size_t capacity = 256;

    CacheImages() = default;
    CacheImages(const CacheImages&) = delete;
    CacheImages& operator=(const CacheImages&) = delete;
    ~CacheImages() { Clear(); }

    // Empty on a miss.
    String FindImage(IEnvelope* extent, SIZE size, TextView parameters, ITimeValue* time);
    void AddImage(IEnvelope* extent, SIZE size, TextView parameters, ITimeValue* time, TextView path);
    void RemoveImage(TextView path) noexcept;
    void Clear() noexcept;

private:
    struct Entry
    {
        ExtentKey extent;
        String request;
        String path;
    };

    // The one used last comes first.
    std::list<Entry> entries_;
};

// The image size first asked for an extent on a display, so that rounding cannot make the same view miss its image.
class PLATFORM_API CacheSizes
{
public:
    std::optional<SIZE> FindSize(IEnvelope* extent, IDisplay* display) const;
    void AddSize(IEnvelope* extent, IDisplay* display, SIZE size);

private:
    struct Entry
    {
        ExtentKey extent;
        String device;
        SIZE size;
    };

    std::list<Entry> entries_;
};
