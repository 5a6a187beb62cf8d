#include "mapservice/Quorvel.h"

namespace
{

using enum MapImageFormat;

struct NamedFormat
{
    TextView name;
    MapImageFormat format;
};

MapImageFormat FindFormat(std::span<const NamedFormat> formats, TextView name, MapImageFormat otherwise)
{
    const auto found =
        std::ranges::find_if(formats, [&](const NamedFormat& row) { return EqualsNoCase(row.name, name); });
    return found == formats.end() ? otherwise : found->format;
}

std::vector<MapImageFormat> FormatsListedIn(TextView list)
{
    constexpr NamedFormat offered[] = {{L"PNG32", Png32}, {L"PNG24", Png24}, {L"PNG", Png8}, {L"JPG", Jpg}};
    std::vector<MapImageFormat> formats;
    for (const auto& [name, format] : offered)
    {
        if (Contains(list, name))
            formats.push_back(format);
    }
    return formats;
}

} // namespace

MapImageFormat Quorvel::ImageFormatNamed(TextView name)
{
    constexpr NamedFormat formats[] = {{L"JPG", Jpg},     {L"DIB", Dib},     {L"TIFF", Tiff}, {L"PNG", Png8},
                                       {L"PNG24", Png24}, {L"PNG32", Png32}, {L"GIF", Gif}};
    return FindFormat(formats, name, Bmp);
}

HRESULT Quorvel::get_ImageFormat(long index, long* format) noexcept
{
    RETURN_IF_FAILED(ClearOut(format));
    return index >= 0 && index < std::ssize(map_.imageFormats) ? Answer(format, map_.imageFormats[index])
                                                               : E_INVALIDARG;
}

HRESULT Quorvel::put_CurrentImageFormat(long code) noexcept
{
    const auto format = static_cast<MapImageFormat>(code);
    if (format != ImageFormat())
        images_.Clear();
    return imageType_->put_Format(format);
}

void Quorvel::GetSupportedImageFormats()
{
    // A format that was chosen for another map may not suit this one.
    const String owner = Concat(map_.cacheFolder, filePath_, L'|', mapName_);
    if (const String previous = std::exchange(formatOwner_, owner); !previous.empty() && previous != owner)
        imageType_->put_Format(None);

    if (map_.hasMapCache)
    {
        constexpr NamedFormat tileFormats[] = {{L"JPEG", Jpg},  {L"PNG32", Png32},       {L"PNG24", Png24},
                                               {L"PNG8", Png8}, {L"PNG", pngTileFormat}, {L"Mixed", Mixed}};
        if (const MapImageFormat format = FindFormat(tileFormats, TileFormatText(), None); format != None)
        {
            imageType_->put_Format(format);
            map_.imageFormats = {format};
        }
        return;
    }

    if (!map_.serviceProperties)
        map_.serviceProperties = TryGet(As<IMapServerProperties>(mapServer_), &IMapServerProperties::get_Properties);
    const Variant listed = PropertyOf(map_.serviceProperties, L"SupportedImageFormatTypes");
    const TextView list =
        listed.vt == VT_BSTR ? TextOf(listed) : L"PNG24,PNG,JPG,DIB,TIFF,EMF,PS,PDF,GIF,SVG,SVGZ,AI,BMP";
    map_.imageFormats = FormatsListedIn(list);
    if (ImageFormat() == None)
        imageType_->put_Format(Contains(list, L"PNG32") ? Png32 : Png24);
}
