#include "rest/ServiceTileReader.h"

#include "platform/MapServer.h"
#include "platform/Net.h"
#include "plexa/ClassIds.h"
#include "tilecache/TileCacheDescription.h"

namespace
{

template <class T>
void SetIfWanted(T* out, T value) noexcept
{
    if (out)
        *out = value;
}

} // namespace

HRESULT ServiceTileReader::Init(IServerObjectName* name, ITileCacheSetup* cache, IColor* transparentColor,
                                VARIANT_BOOL useLocalCache) noexcept
try
{
    if (!cache)
        return E_POINTER;
    serverObjectName_ = name;
    firstLent_ = false;
    servers_.Renew();
    transparentColor_ = transparentColor;
    UseCache(cache, useLocalCache == VARIANT_TRUE);
    return S_OK;
}
CATCH_RETURN()

HRESULT ServiceTileReader::Init2(ITiledMapServer* server, ITileCacheSetup* cache, IColor* transparentColor,
                                 VARIANT_BOOL useLocalCache) noexcept
{
    if (!server || !cache)
        return E_POINTER;
    tiledServer_ = server;
    openedFromName_ = false;
    return Init(serverObjectName_, cache, transparentColor, useLocalCache);
}

HRESULT ServiceTileReader::get_ServerTileFlag(VARIANT_BOOL* flag) noexcept
{
    RETURN_IF_FAILED(Answer(flag, serverTileFlag_));
    return serverTileFlag_ ? S_OK : S_FALSE;
}

void ServiceTileReader::UseCache(ITileCacheSetup* cache, bool useLocalCache)
{
    SetTileCache(cache, useLocalCache);
    tileFormatCode_ = TileFormatCodeOf(tileFormat_, plainPng_).value_or(tileFormatCode_);
}

HRESULT ServiceTileReader::AskForMapName()
{
    const auto server = As<IMapServer>(tiledServer_);
    return server ? server->get_DefaultMapName(&mapName_) : S_OK;
}

HRESULT ServiceTileReader::FetchTile(const TileAddress& tile, SAFEARRAY** bytes, DATE* expiry, long* status)
{
    SetIfWanted(status, TileStatus::Unknown);
    const auto prepared = PrepareServer();
    if (!prepared)
        return E_FAIL;
    HRESULT result = *prepared;
    if (SUCCEEDED(result))
        result = AskLentServer(tile, bytes, expiry, status);
    else
        SetIfWanted(status, TileStatus::Failed);
    // A sparse cache has no tile where there is nothing to show: a hole, and no trouble.
    if (result == E_SERVICE_NOT_FOUND)
    {
        SetIfWanted(status, TileStatus::NoTile);
        SetErrorInfo(0, nullptr);
        return S_FALSE;
    }

    if (SUCCEEDED(result))
        return S_OK;
    return serverTileFlag_ ? S_FALSE : result;
}

// The server is opened when a tile is first wanted, and the map name read from it. Nothing without a server.
std::optional<HRESULT> ServiceTileReader::PrepareServer()
{
    const std::lock_guard lock(serverLock_);
    const bool mustOpen = !tiledServer_;
    if (mustOpen && serverObjectName_)
    {
        tiledServer_ = As<ITiledMapServer>(Get(Require<IName>(serverObjectName_), &IName::Open));
        openedFromName_ = true;
    }
    if (!tiledServer_)
        return {};
    return ReadMapName(mustOpen);
}

ComPtr<ITiledMapServer> ServiceTileReader::AnotherServer()
{
    ComPtr<IServerObjectName> name;
    {
        const std::lock_guard lock(serverLock_);
        if (!openedFromName_ || !serverObjectName_ || !std::exchange(firstLent_, true))
            return tiledServer_;
        name = serverObjectName_;
    }
    return Require<ITiledMapServer>(Get(Require<IName>(name), &IName::Open));
}

// A server that cannot be opened for this thread fails the tile as a failing request would.
HRESULT ServiceTileReader::AskLentServer(const TileAddress& tile, SAFEARRAY** bytes, DATE* expiry, long* status)
{
    std::optional<LendingPool<ComPtr<ITiledMapServer>>::Loan> server;
    try
    {
        server.emplace(servers_.Borrow());
    }
    catch (const ComFailure& failure)
    {
        SetIfWanted(status, TileStatus::Failed);
        return failure.code;
    }
    return AskServer((**server).Get(), tile, bytes, expiry, status);
}

HRESULT ServiceTileReader::AskServer(ITiledMapServer* tiledServer, const TileAddress& tile, SAFEARRAY** bytes,
                                     DATE* expiry, long* status)
{
    const auto format = static_cast<long>(tileFormatCode_);
    if (const auto server = As<ITiledMapServerEx>(tiledServer))
        return server->GetTileEx(mapName_, tile.level, tile.row, tile.column, format, bytes, expiry, status);

    const auto server = As<ITiledMapServer2>(tiledServer);
    const HRESULT result = server ? server->GetMapTileEx(mapName_, tile.level, tile.row, tile.column, format, bytes)
                                  : tiledServer->GetMapTile(mapName_, tile.level, tile.row, tile.column, bytes);
    if (FAILED(result))
        SetIfWanted(status, TileStatus::Failed);
    else
        SetIfWanted(expiry, noExpiry);
    return result;
}

void ServiceTileReader::WriteFields(StreamWriter& out, bool withProxy)
{
    ThrowIfFailed((out << useCache_ << transparentColor_).Result());
    ThrowIfFailed(SaveTileCacheDescription(tileCache_, out.Stream(), out.ClearDirty()));
    SetProperty(ConnectionPropertiesOf(serverObjectName_), L"IGNOREHIDE", true);
    out << serverObjectName_;
    if (!withProxy)
        return;

    const auto proxy = As<IMapServerRESTImpl>(tiledServer_);
    if (out << ToVariantBool(proxy) && proxy)
        out.Check(proxy->Save(out.Stream(), VARIANT_TRUE));
}

void ServiceTileReader::ReadFields(StreamReader& in, bool withProxy)
{
    const bool useLocalCache = in.Read<BYTE>() == 1;
    ThrowIfFailed((in >> transparentColor_).Result());
    ComPtr<ITileCacheSetup> cache;
    ThrowIfFailed(LoadTileCacheDescription(in.Stream(), &cache));
    ThrowIfFailed((in >> serverObjectName_).Result());
    if (cache)
        KeepUnderCacheRoot(cache);

    UseCache(cache, useLocalCache);
    // The two readers differ on whether a name without a cache is a fault.
    if (serverObjectName_)
        ThrowIfFailed(Init(serverObjectName_, cache, transparentColor_, ToVariantBool(useLocalCache)));

    if (withProxy && in.Read<VARIANT_BOOL>())
    {
        const auto proxy = Create<IPersistStream>(CLSID_MapServerREST);
        ThrowIfFailed(proxy->Load(in.Stream()));
        tiledServer_ = As<ITiledMapServer>(proxy);
    }
}
