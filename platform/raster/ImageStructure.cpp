/*
 * Recognizes image formats by their first bytes and reads dimensions from the raw structure,
 * without decoding. ImageSizeOf looks for a size alone, while DeclaredPixels also wants the end
 * marker of PNG, JPEG and GIF data and gives nothing when it is not found. The walks read through
 * ByteAt and keep no state.
 */
#include "raster/ImageStructure.h"

#include <algorithm>

using namespace std::literals;

namespace
{
// Reads 0 beyond the end, so that a walk need only check where it stops.
long long ByteAt(ByteView bytes, size_t position) noexcept
{
    return position < bytes.size() ? bytes[position] : 0;
}

long long BigEndian(ByteView bytes, size_t position, size_t count) noexcept
{
    long long value = 0;
    while (count--)
        value = value << 8 | ByteAt(bytes, position++);
    return value;
}

std::optional<long long> PngPixels(ByteView bytes) noexcept
{
    constexpr size_t firstChunk = 8;
    // A chunk's length, type and checksum.
    constexpr size_t framing = 12;
    // Capped one above the limit: the product stays small, yet an oversized side still shows as
    // too large.
    const auto side = [&](size_t position) { return std::min(BigEndian(bytes, position, 4), maxImagePixels + 1); };
    // IHDR at 8 with 13 bytes of data puts the next chunk at 8 + 12 + 13 = 33. Its data starts at
    // 16 with the width, followed by the height at 20.
    for (size_t chunk = firstChunk; chunk + framing <= bytes.size(); chunk += framing + BigEndian(bytes, chunk, 4))
    {
        const auto type = AsChars(bytes).substr(chunk + 4, 4);
        if (chunk == firstChunk && type != "IHDR")
            break;
        if (type == "IEND")
            return side(16) * side(20);
    }
    return {};
}

constexpr BYTE jpegFill = 0xFF;

bool StartsJpegFrame(long long marker) noexcept
{
    // C4 and CC define tables and C8 is reserved; the others from C0 to CF start a frame.
    return (marker & 0xF0) == 0xC0 && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

std::optional<long long> JpegPixels(ByteView bytes) noexcept
{
    constexpr BYTE fill = jpegFill;
    constexpr BYTE startOfScan = 0xDA;
    const auto startsFrame = StartsJpegFrame;

    std::optional<long long> pixels;
    for (size_t segment = 2; ByteAt(bytes, segment) == fill;)
    {
        const long long marker = ByteAt(bytes, segment + 1);
        // The compressed data that follows has no length to walk by, so the end marker is searched
        // for instead.
        if (marker == startOfScan)
            return AsChars(bytes).find("\xFF\xD9", segment) != std::string_view::npos ? pixels : std::nullopt;
        if (startsFrame(marker))
            pixels = std::max(pixels.value_or(0), BigEndian(bytes, segment + 5, 2) * BigEndian(bytes, segment + 7, 2));
        // A fill byte is stepped over alone. Otherwise the length counts itself but not the
        // marker: 17 moves on by 19.
        segment += marker == fill ? 1 : 2 + BigEndian(bytes, segment + 2, 2);
    }
    return {};
}

// All frames count, as the codec may decode them all.
std::optional<long long> GifPixels(ByteView bytes) noexcept
{
    const auto word = [&](size_t position) { return ByteAt(bytes, position) | ByteAt(bytes, position + 1) << 8; };
    // Three bytes for each of 2 to 256 colors: flags of 0x87 give 6 << 7 = 768.
    const auto paletteSize = [&](size_t flags) { return ByteAt(bytes, flags) & 0x80 ? 6 << (bytes[flags] & 7) : 0; };

    long long pixels = 0;
    // Header and screen descriptor take 13 bytes, with the flags at 10. The loop's own step passes
    // the 0 that ends a chain of sub-blocks.
    for (size_t block = 13 + paletteSize(10); block < bytes.size(); ++block)
    {
        if (bytes[block] == ';')
            return pixels;
        if (bytes[block] == ',')
        {
            pixels += word(block + 5) * word(block + 7);
            // Ten bytes of descriptor and one of code size, plus the frame's own palette.
            block += 11 + paletteSize(block + 9);
        }
        else if (bytes[block] == '!')
            block += 2;
        else
            break;
        // Each sub-block begins with its length. Data that ends early reads as 0 here, and the
        // outer loop then ends without a result.
        while (ByteAt(bytes, block))
            block += 1 + bytes[block];
    }
    return {};
}
} // namespace

ImageEncoding EncodingOf(ByteView bytes) noexcept
{
    // The sv counts the zero bytes; as a plain literal the last signature would shrink to MM.
    static constexpr std::pair<std::string_view, ImageEncoding> signatures[] = {
        {"\x89PNG", ImageEncoding::Png}, {"\xFF\xD8\xFF", ImageEncoding::Jpeg}, {"GIF8", ImageEncoding::Gif},
        {"BM", ImageEncoding::Bmp},      {"II*\0"sv, ImageEncoding::Tiff},      {"MM\0*"sv, ImageEncoding::Tiff},
    };
    for (const auto& [signature, encoding] : signatures)
        if (AsChars(bytes).starts_with(signature))
            return encoding;
    return ImageEncoding::Unknown;
}

std::optional<SIZE> ImageSizeOf(ByteView bytes) noexcept
{
    const auto littleEndian = [&](size_t position, size_t count) {
        long long value = 0;
        while (count--)
            value |= ByteAt(bytes, position + count) << (8 * count);
        return value;
    };
    const auto size = [](long long width, long long height) {
        const bool usable = width > 0 && height > 0 && width <= maxImagePixels && height <= maxImagePixels;
        return usable ? std::optional(SIZE{static_cast<long>(width), static_cast<long>(height)}) : std::nullopt;
    };
    switch (EncodingOf(bytes))
    {
    case ImageEncoding::Png: return size(BigEndian(bytes, 16, 4), BigEndian(bytes, 20, 4));
    // The size of the whole screen, whereas GifPixels adds up the frames.
    case ImageEncoding::Gif: return size(littleEndian(6, 2), littleEndian(8, 2));
    // Rows stored from the top give a negative height.
    case ImageEncoding::Bmp: return size(littleEndian(18, 4), std::abs(static_cast<int32_t>(littleEndian(22, 4))));
    case ImageEncoding::Jpeg: break;
    default: return std::nullopt;
    }

    // The first frame decides here, while JpegPixels takes the largest before the scan.
    for (size_t segment = 2; ByteAt(bytes, segment) == jpegFill;)
    {
        const long long marker = ByteAt(bytes, segment + 1);
        if (StartsJpegFrame(marker))
            return size(BigEndian(bytes, segment + 7, 2), BigEndian(bytes, segment + 5, 2));
        segment += marker == jpegFill ? 1 : 2 + BigEndian(bytes, segment + 2, 2);
    }
    return std::nullopt;
}

std::optional<long long> DeclaredPixels(ByteView bytes, ImageEncoding encoding) noexcept
{
    switch (encoding)
    {
    case ImageEncoding::Png: return PngPixels(bytes);
    case ImageEncoding::Jpeg: return JpegPixels(bytes);
    case ImageEncoding::Gif: return GifPixels(bytes);
    // Stands for "not measured" and must differ from no value, which DecodeImageInto takes for
    // damage.
    default: return 0;
    }
}
