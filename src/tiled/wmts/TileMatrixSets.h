// From the tile matrix sets of a WMTS service to a tiling scheme. All of these throw, with the reason.
#pragma once

#include "platform/TileCache.h"
#include "platform/Wmts.h"

struct LinkedSet
{
    ComPtr<IWMTSTileMatrixSetLink> link;
    ComPtr<IWMTSTileMatrixSet> set;
};

// The layer's set of that identifier or, for an empty one, its first set in a known coordinate system.
std::optional<LinkedSet> ChooseTileMatrixSet(IWMTSServiceDescription* service, IWMTSLayerInfo* layer,
                                             TextView identifier);

// The rows and columns that the tiles of each level can have, by level: its matrix, within the link's limits for it.
// Each entry has the first row and column as its minimum and the last as its maximum.
std::vector<WKSEnvelope> ReadTileRanges(IWMTSTileMatrixSetLink* link, IWMTSTileMatrixSet* set);

// Whether the level's range holds the row and column; a level without a range holds any.
bool RangeHolds(std::span<const WKSEnvelope> ranges, long level, long row, long column) noexcept;

struct TileGrid
{
    ComPtr<ISpatialReference> spatialReference;
    ComPtr<ITileCacheInfo> info;
    ComPtr<IEnvelope> extent;
    // By level.
    std::vector<String> tileMatrices;
};

// The origin and the tile size of the last matrix serve all levels.
TileGrid ReadTileGrid(IWMTSServiceDescription* service, IWMTSLayerInfo* layer, IWMTSTileMatrixSet* set);

// "PNG", "JPEG" or "MIXED" for a MIME type.
TextView ImageFormatOf(TextView tileFormat) noexcept;
