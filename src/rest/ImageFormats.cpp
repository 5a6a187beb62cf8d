/*
 * Translates between image formats and the names that services use for them, by searching small
 * constant tables from the top. The order of the rows therefore matters: it decides which of two
 * names is written for a format and which supported format counts as the best.
 */
#include "rest/ImageFormats.h"

#include <algorithm>

namespace
{

using enum MapImageFormat;

struct NamedFormat
{
    MapImageFormat format;
    TextView name;
};

// Png8 has two names. Both are understood when read, but a search by format stops at the first, so
// "png8" is the one written.
constexpr NamedFormat mapFormats[] = {
    {Png32, L"png32"}, {Png24, L"png24"}, {Png8, L"png8"}, {Png8, L"png"}, {Jpg, L"jpg"}};
// Known to image services alone; a map service's name lookup does not search this table.
constexpr NamedFormat furtherImageFormats[] = {{Gif, L"gif"}, {Tiff, L"tiff"}, {Bmp, L"bmp"}, {Mixed, L"jpgpng"}};
// The row order sets the order of preference, whatever the order in the service's text:
// "JPG,PNG32" still gives a list that starts with Png32.
constexpr NamedFormat advertisedFormats[] = {{Png32, L"PNG32"}, {Png24, L"PNG24"}, {Png8, L"PNG"}, {Jpg, L"JPG"}};

std::optional<MapImageFormat> FormatNamed(std::span<const NamedFormat> table, TextView name)
{
    const auto row =
        std::ranges::find_if(table, [&](const NamedFormat& entry) { return EqualsNoCase(entry.name, name); });
    return row == table.end() ? std::nullopt : std::optional(row->format);
}

MapImageFormat Fallback(std::span<const MapImageFormat> supported)
{
    return supported.empty() ? Png24 : supported.front();
}

} // namespace

std::vector<MapImageFormat> SupportedImageFormats(TextView formatTypes)
{
    std::vector<MapImageFormat> formats;
    for (const auto& [format, word] : advertisedFormats)
    {
        if (Contains(formatTypes, word))
            formats.push_back(format);
    }
    return formats;
}

MapImageFormat ImageFormatFromName(TextView name, std::span<const MapImageFormat> supported)
{
    return FormatNamed(mapFormats, name).value_or(Fallback(supported));
}

TextView ImageFormatToName(MapImageFormat format, std::span<const MapImageFormat> supported)
{
    // Tries the wanted format, then the fallback. Gif has no row in mapFormats, so it becomes
    // "jpg" if the service's first format is Jpg, and "png24" if the supported list is empty.
    for (const MapImageFormat candidate : {format, Fallback(supported)})
    {
        if (const auto row = std::ranges::find(mapFormats, candidate, &NamedFormat::format);
            row != std::end(mapFormats))
            return row->name;
    }
    return {};
}

std::optional<MapImageFormat> ImageServiceFormatFromName(TextView name)
{
    const auto format = FormatNamed(mapFormats, name);
    return format ? format : FormatNamed(furtherImageFormats, name);
}

std::optional<bool> AlphaModeFor(TextView path, MapImageFormat format)
{
    // Without a dot, rfind returns npos, and adding 1 wraps it to 0, so the whole path is
    // searched. Extensions such as "png32" match too.
    if (ContainsNoCase(path.substr(path.rfind(L'.') + 1), L"png"))
        return true;
    return format == Jpg ? std::optional(false) : std::nullopt;
}
