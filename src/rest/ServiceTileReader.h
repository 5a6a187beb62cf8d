#pragma once

#include "platform/Display.h"
#include "plexa/Rest.h"
#include "tilecache/LendingPool.h"
#include "tilecache/TileReaderBase.h"

// What the tile readers of the two map-service layers share: both ask a service's tiled interfaces for the tiles that
// the local cache lacks.
class ServiceTileReader : public Extends<TileReaderBase, IMapServerTileReader2>
{
public:
    ServiceTileReader(const ClassInfo& info, TileFormatCode plainPng) : Extends(info), plainPng_(plainPng) {}

    HRESULT Init(IServerObjectName* name, ITileCacheSetup* cache, IColor* transparentColor,
                 VARIANT_BOOL useLocalCache) noexcept override;
    HRESULT get_TileCache(ITileCacheSetup** cache) noexcept override { return Answer(cache, tileCache_); }
    HRESULT get_TransparentColor(IColor** color) noexcept override { return Answer(color, transparentColor_); }
    HRESULT Init2(ITiledMapServer* server, ITileCacheSetup* cache, IColor* transparentColor,
                  VARIANT_BOOL useLocalCache) noexcept override;
    HRESULT put_ServerTileFlag(VARIANT_BOOL flag) noexcept override { return Store(serverTileFlag_, flag != 0); }
    HRESULT get_ServerTileFlag(VARIANT_BOOL* flag) noexcept override;

protected:
    // Runs before every fetch, on one thread at a time; a failure counts as one of the server's.
    virtual HRESULT ReadMapName(bool serverJustOpened) = 0;
    // S_OK, and no name, from a server that does not know its maps by name.
    HRESULT AskForMapName();

    // The fields after the stream version. Both throw.
    void WriteFields(StreamWriter& out, bool withProxy);
    void ReadFields(StreamReader& in, bool withProxy);

    BString mapName_;

private:
    HRESULT FetchTile(const TileAddress& tile, SAFEARRAY** bytes, DATE* expiry, long* status) override;
    std::optional<HRESULT> PrepareServer();
    ComPtr<ITiledMapServer> AnotherServer();
    HRESULT AskLentServer(const TileAddress& tile, SAFEARRAY** bytes, DATE* expiry, long* status);
    HRESULT AskServer(ITiledMapServer* server, const TileAddress& tile, SAFEARRAY** bytes, DATE* expiry, long* status);
    void UseCache(ITileCacheSetup* cache, bool useLocalCache);

    const TileFormatCode plainPng_;
    ComPtr<IServerObjectName> serverObjectName_;
    ComPtr<ITiledMapServer> tiledServer_;
    // Guards the server and the map name while tiles are fetched on several threads.
    std::mutex serverLock_;
    bool openedFromName_ = false;
    bool firstLent_ = false;
    // A server opened from the name serves one thread at a time; one given as it stands serves all.
    LendingPool<ComPtr<ITiledMapServer>> servers_{[this] { return AnotherServer(); }};
    ComPtr<IColor> transparentColor_;
    bool serverTileFlag_ = true;
};
