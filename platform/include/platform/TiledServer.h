// What a map service with a tile cache answers. Tiles are arrays of bytes that the caller owns.
#pragma once

#include "platform/Core.h"

struct ITileCacheInfo;
struct ITileImageInfo;

// The layers that have a cache of their own.
struct COM_INTERFACE(ILayerCacheInfos, IUnknown, "E3CE83FD-CDBE-4405-ADA0-16FAE4A1843E")
{
    virtual HRESULT get_Count(long* count) noexcept = 0;
    virtual HRESULT GetItem(long index, long* layerId, VARIANT_BOOL* hasCache) noexcept = 0;
};

enum class CacheKind : long
{
    WholeMap = 0,
    PerLayer = 1,
};

// All that a service says of its cache. It can be saved and loaded.
struct COM_INTERFACE(ICacheInfo, IUnknown, "55B6BB3A-D9FC-4D43-A1C7-826A77A6F6F4")
{
    virtual HRESULT get_TileCacheInfo(ITileCacheInfo** tiling) noexcept = 0;
    virtual HRESULT get_TileImageInfo(ITileImageInfo** images) noexcept = 0;
    virtual HRESULT get_ClientCachingAllowed(VARIANT_BOOL* allowed) noexcept = 0;
    virtual HRESULT get_LayerCacheInfos(ILayerCacheInfos** layers) noexcept = 0;
    virtual HRESULT get_CacheKind(CacheKind* kind) noexcept = 0;
};

struct COM_INTERFACE(ITiledMapServer, IUnknown, "1627CE7E-954F-4013-9969-E726F8084C25")
{
    virtual HRESULT get_HasCache(BSTR mapName, VARIANT_BOOL* hasCache) noexcept = 0;
    virtual HRESULT get_HasSingleFusedCache(BSTR mapName, VARIANT_BOOL* hasCache) noexcept = 0;
    virtual HRESULT get_CacheInfo(BSTR mapName, ITileCacheInfo** tiling) noexcept = 0;
    virtual HRESULT GetMapTile(BSTR mapName, long level, long row, long column, SAFEARRAY** tile) noexcept = 0;
    virtual HRESULT get_HasLayerCache(BSTR mapName, long layerId, VARIANT_BOOL* hasCache) noexcept = 0;
    virtual HRESULT GetLayerTile(BSTR mapName, long layerId, long level, long row, long column,
                                 SAFEARRAY** tile) noexcept = 0;
    virtual HRESULT ReservedForTiles() noexcept = 0;
    virtual HRESULT get_CacheName(BSTR mapName, long layerId, BSTR* name) noexcept = 0;
};

struct COM_INTERFACE(ITiledMapServer2, ITiledMapServer, "B5339959-B276-4485-AC86-15F3A9A40395")
{
    virtual HRESULT GetMapTileEx(BSTR mapName, long level, long row, long column, long format,
                                 SAFEARRAY** tile) noexcept = 0;
    virtual HRESULT GetLayerTileEx(BSTR mapName, long layerId, long level, long row, long column, long format,
                                   SAFEARRAY** tile) noexcept = 0;
    virtual HRESULT get_CacheInfoItem(BSTR mapName, ITileImageInfo** images) noexcept = 0;
    virtual HRESULT ReservedForCaches() noexcept = 0;
    virtual HRESULT get_TileCacheInfo(BSTR mapName, ICacheInfo** info) noexcept = 0;
};

struct COM_INTERFACE(ITiledMapServer3, IUnknown, "6C3D86D9-E02D-403F-94C2-427C5CF78C19")
{
    virtual HRESULT ReservedForStorage() noexcept = 0;
};

// For a server that knows how long its tiles stay fresh. The last two out values may be null.
struct COM_INTERFACE(ITiledMapServerEx, IUnknown, "3135A572-5E65-4C3C-A044-1F529BF7B0F6")
{
    virtual HRESULT GetTileEx(BSTR mapName, long level, long row, long column, long format, SAFEARRAY** tile,
                              DATE* expiry, long* status) noexcept = 0;
};
