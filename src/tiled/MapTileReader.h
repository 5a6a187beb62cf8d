#pragma once

#include "platform/TiledServer.h"
#include "plexa/ClassIds.h"
#include "tiled/GridTileReader.h"

#include <mutex>

// Reads a cache folder. One that came from a document with its map service also fetches the tiles that are missing.
class MapTileReader final : public Extends<GridTileReader, IMapTileReader>
{
public:
    static constexpr ClassInfo info{L"MapTileReader", CLSID_MapTileReader};
    MapTileReader() : Extends(info) { useCache_ = false; }

    HRESULT get_TileFormat(BSTR* format) noexcept override;
    HRESULT put_TileFormat(TextView format) noexcept;
    HRESULT OpenCache(BSTR folder, BSTR name) noexcept override;
    HRESULT get_TileCache(ITileCacheSetup** tileCache) noexcept override { return Answer(tileCache, tileCache_); }

    HRESULT Save(IStream* stream, BOOL clearDirty) noexcept override;
    HRESULT Load(IStream* stream) noexcept override;

private:
    bool Refuses(REFIID iid) const noexcept override;
    bool CanFetch() const noexcept override { return server_ != nullptr; }
    HRESULT FetchTile(const TileAddress& tile, SAFEARRAY** bytes, DATE* expiry, long* status) override;

    String mapName_;
    ComPtr<ITiledMapServer> server_;
    ComPtr<ITiledMapServer2> server2_;
    // The service's proxy takes one request at a time, and the renderer asks on several threads.
    std::mutex serverLock_;
    VARIANT_BOOL missingOnFailure_ = VARIANT_FALSE;
};
