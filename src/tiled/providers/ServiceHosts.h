// The hosts of the public tile services.
#pragma once

#include "platform/Text.h"

namespace ServiceHosts
{
inline constexpr TextView maker = L"www.tolm.example";
inline constexpr TextView hostedTiles = L"tiles.kestro.example";

inline constexpr TextView openStreetMap = L"openstreetmap.org";
inline constexpr TextView openStreetMapTiles = L"tile.openstreetmap.org";

inline constexpr TextView google = L"maps.google.com";
// With the number of the server.
inline constexpr TextView googleMapTiles = L"mt%d.google.com";
inline constexpr TextView googleImagery = L"kh.google.com";

inline constexpr TextView bing = L"www.bing.com";
inline constexpr TextView bingTiles = L"tiles.virtualearth.net";
inline constexpr TextView bingMetadata = L"dev.virtualearth.net";

inline constexpr TextView yahoo = L"maps.yahoo.com";
// With their paths.
inline constexpr TextView yahooStreetTiles = L"png.maps.yimg.com/png";
inline constexpr TextView yahooAerialTiles = L"aerial.maps.yimg.com/tile";
inline constexpr TextView yahooOverlayTiles = L"aerial.maps.yimg.com/png";
} // namespace ServiceHosts
