#pragma once

#include "platform/SpatialReference.h"
#include "platform/TileCache.h"

// For a layer's data details: a heading with the DPI, then a line for each level from the last to the first.
String CacheScalesText(ITileCacheInfo* tiling, MapUnits units);
