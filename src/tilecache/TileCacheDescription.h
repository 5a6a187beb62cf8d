// What it takes to make a tile cache again: in a reader's stream, and in the files of the cache's folder.
#pragma once

#include "platform/Geometry.h"
#include "platform/TileCache.h"

struct TileCacheDescription
{
    // Throws. A null cache gives an empty description.
    static TileCacheDescription Of(ITileCacheSetup* tileCache);

    String folder;
    ComPtr<IEnvelope> extent;
    ComPtr<ITileCacheInfo> cacheInfo;
    ComPtr<ITileImageInfo> imageInfo;
};

// A new cache, set up as described. Throws.
ComPtr<ITileCacheSetup> CreateTileCache(const TileCacheDescription& description);

// Tells a cache that other processes may use its folder too. An object without that option is left alone.
void EnableTileCacheOption(IUnknown* tileCache) noexcept;

HRESULT SaveTileCacheDescription(ITileCacheSetup* tileCache, IStream* stream, BOOL clearDirty) noexcept;
// S_FALSE and no cache when none was saved.
HRESULT LoadTileCacheDescription(IStream* stream, ITileCacheSetup** tileCache) noexcept;

// Makes the folder (E_FAIL when it cannot), "conf.xml" and, given an extent, "conf.cdi". Files that exist stay.
HRESULT WriteDescriptionFiles(const TileCacheDescription& description) noexcept;

// Puts a cache whose folder a document named outside the cache root under it: at the root joined with "kept" (the
// folder's last name when empty), or at the first numbered neighbour of that which holds the same grid or nothing.
// A new folder gets its description files at once, which claims it, unless another claimed it a moment before for
// another grid. False when the folder lay under the root already, or there is none. Throws.
bool PlaceUnderCacheRoot(TileCacheDescription& description, TextView kept = {});
// The same for a cache, keeping its folder's path from the key on when the key is in it. Throws.
void KeepUnderCacheRoot(ITileCacheSetup* tileCache, TextView key = {});

// Eight hexadecimal digits that are equal for grids whose tiles lie in the same places. Throws.
String GridDigest(ITileCacheInfo* info);
// Whether the folder has a "conf.xml" that describes another grid, or nothing at all. Throws.
bool HoldsAnotherGrid(TextView folder, ITileCacheInfo* info);
