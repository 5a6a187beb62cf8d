/*
 * Describes the three Yahoo! Maps layers to the shared PublicProvider and writes the addresses of
 * their tiles. TileUrl converts the scheme's rows and levels to the service's own counting,
 * AdaptLevels drops the first level of the scheme, and GetTileClip reports the part of an image to
 * draw.
 */
#include "tiled/providers/YahooMapsLayerProvider.h"

#include "tiled/TilingSchemes.h"
#include "tiled/providers/ServiceHosts.h"

namespace
{

// These ids have a gap, so they cannot serve as positions in the table below.
constexpr long street = 0;
constexpr long aerial = 1;
constexpr long streetOverlay = 3;

constexpr ProviderLayer layers[] = {
    {street, IDS_STREET, Resampling::Discrete, false, L"PNG"},
    {aerial, IDS_AERIAL, Resampling::Bilinear, false, L"JPEG"},
    {streetOverlay, IDS_STREET_TRANSPARENT, Resampling::Discrete, true, L"PNG"},
};
constexpr PublicService service{L"Yahoo! Maps", ServiceHosts::yahoo, yahooSchemeFile, L"YahooMaps", 3, layers};

constexpr long levelCount = 18;
// The images have a border that repeats their neighbours.
constexpr long border = 1;
constexpr long imageSize = 258;

} // namespace

YahooMapsLayerProvider::YahooMapsLayerProvider() : PublicProvider(info, service)
{
    description_ = Format(L"This layer contains data from the Yahoo! Maps system. Its use implies agreement with the "
                          L"Yahoo! Maps terms of use (https://%s).",
                          ServiceHosts::yahoo);
    copyrightText_ = Format(L"Data \u00A9 Yahoo! and its suppliers (https://%s)", ServiceHosts::yahoo);
}

HRESULT YahooMapsLayerProvider::GetTileClip(long id, long* left, long* top, long* right, long* bottom,
                                            VARIANT_BOOL* use) noexcept
{
    // The four pointers are tested first because they are written below, after the base class has
    // had its say on the id. Its values are then replaced.
    RETURN_IF_FAILED(left && top && right && bottom ? PublicProvider::GetTileClip(id, left, top, right, bottom, use)
                                                    : E_POINTER);
    *left = *top = border;
    *right = *bottom = imageSize;
    return Answer(use, true);
}

String YahooMapsLayerProvider::TileUrl(const TileAddress& tile, long id)
{
    // Below level 1 the shift in the row formula would have a negative count. Such a level, like
    // an unknown layer, gives an empty address.
    if (!FindLayer(id) || tile.level < 1 || tile.level > std::numeric_limits<long>::digits)
        return {};
    using Source = std::pair<TextView, TextView>;
    // FindLayer has already refused unknown ids, so the last branch can only be the overlay.
    const auto [source, query] = id == street   ? Source{ServiceHosts::yahooStreetTiles, L"v=3.1.0&t=m"}
                                 : id == aerial ? Source{ServiceHosts::yahooAerialTiles, L"md=200605101500&v=1.5&t=a"}
                                                : Source{ServiceHosts::yahooOverlayTiles, L"v=1.1&t=h"};
    // The service counts rows northwards from the equator, and zoom levels from the deepest.
    const long long y = (1LL << (tile.level - 1)) - tile.row - 1;
    // At level 3, rows 0 to 7 become y 3 to -4, and z is 18 - 3 = 15.
    return Format(L"http://%s?%s&x=%ld&y=%ld&z=%ld", source, query, tile.column, y, levelCount - tile.level);
}

bool YahooMapsLayerProvider::AdaptLevels(long, std::vector<TileLevel>& levels) const
{
    // A shorter list is left alone, and false reports that nothing changed.
    if (std::ssize(levels) < levelCount)
        return false;
    // The entries that remain keep the level numbers they had, which TileUrl counts on.
    levels.erase(levels.begin());
    return true;
}
