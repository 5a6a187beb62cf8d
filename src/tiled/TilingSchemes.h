// The tiling schemes that are installed with the library.
#pragma once

#include "platform/Geometry.h"
#include "platform/TileCache.h"

inline constexpr const wchar_t* hostedSchemeFile = L"Kestro_Online.xml";
inline constexpr const wchar_t* mercatorSchemeFile = L"Kestro_Online_Bing_Maps_Google_Maps.xml";
inline constexpr const wchar_t* yahooSchemeFile = L"Yahoo.xml";

// The path of a file in the folder of the schemes. Throws.
String TilingSchemePath(TextView fileName);

HRESULT LoadTilingScheme(TextView fileName, ITilingScheme** scheme) noexcept;
// The rectangle that the scheme's origin spans about 0, 0. Without a scheme the file is read for this call.
HRESULT GetTilingSchemeExtent(TextView fileName, ITilingScheme* scheme, IEnvelope** extent) noexcept;
