// Between the JSON of map services and web maps and the platform's objects.
#pragma once

#include "platform/Json.h"
#include "platform/Layer.h"
#include "platform/SpatialReference.h"
#include "platform/TiledServer.h"

struct ITimeValue;

namespace JSONDeserializerPlexa
{
// From a service's "tileInfo"; fails for one that describes no usable tiling.
PLATFORM_API HRESULT ToICacheInfo(IJSONObject* tileInfo, ICacheInfo** info) noexcept;
// From "[start, end]" in milliseconds since 1970, where null is an open end: an extent, or an instant for one number.
// Null for an array without a number.
PLATFORM_API ComPtr<ITimeValue> GetTimeValue(IJSONArray* times);
// From a service's "units", such as "tolmMeters".
PLATFORM_API MapUnits ConvertStringUnit(TextView text) noexcept;
// The well-known id as text, or else the JSON text; empty for null.
PLATFORM_API String GetRestSpatialReference(ISpatialReference* spatialReference);
// Applies "title", "visibility", "opacity", "minScale" and "maxScale" of a web map's layer.
PLATFORM_API void InitCommonLayerProperties(IJSONObject* webMapLayer, ILayer* layer);
// The percent of transparency for a web map's "opacity".
PLATFORM_API short ToTransparency(double opacity) noexcept;
} // namespace JSONDeserializerPlexa

namespace JSONSerializerPlexa
{
// Milliseconds since 1970: one number for an instant, "START,END" with "null" for an open end for an extent.
PLATFORM_API String TimeValueToParameterStr(ITimeValue* time);

// A JSON object or array, or null, as its text.
PLATFORM_API StreamWriter& SaveJSON(StreamWriter& out, IUnknown* json) noexcept;
PLATFORM_API StreamReader& LoadJSON(StreamReader& in, ComPtr<IJSONObject>& object) noexcept;
PLATFORM_API StreamReader& LoadJSON(StreamReader& in, ComPtr<IJSONArray>& array) noexcept;
} // namespace JSONSerializerPlexa
