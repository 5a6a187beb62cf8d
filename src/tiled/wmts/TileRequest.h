// The addresses of a WMTS layer's tiles.
#pragma once

#include "platform/Text.h"

#include <map>

// Names are compared exactly, and are always walked in the same order.
using DimensionMap = std::map<String, String>;

// All that the requests for the tiles of one layer have in common.
struct TileRequest
{
    // The template is used when there is one, else the key-value address.
    String urlTemplate;
    String getTileUrl;
    String version;
    String layer;
    String style;
    String format;
    String tileMatrixSet;
    DimensionMap dimensions;
    // By level.
    std::vector<String> tileMatrices;

    // Empty without an address, and for a level that the set lacks.
    String UrlOf(long row, long column, long level) const;
};
