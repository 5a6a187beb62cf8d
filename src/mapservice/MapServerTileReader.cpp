#include "mapservice/MapServerTileReader.h"

namespace
{
constexpr short versionWithProxy = 2;
constexpr short saveVersions[] = {notSaved, notSaved, 1, 1, 1, versionWithProxy};
} // namespace

HRESULT MapServerTileReader::Init(IServerObjectName* name, ITileCacheSetup* cache, IColor* transparentColor,
                                  VARIANT_BOOL useLocalCache) noexcept
{
    return cache ? ServiceTileReader::Init(name, cache, transparentColor, useLocalCache) : S_FALSE;
}

HRESULT MapServerTileReader::ReadMapName(bool)
{
    if (!mapNameRead_)
        RETURN_IF_FAILED(AskForMapName());
    return Store(mapNameRead_, true);
}

HRESULT MapServerTileReader::Save(IStream* stream, BOOL clearDirty) noexcept
try
{
    StreamWriter out(stream, clearDirty);
    const short version = out.VersionFrom(saveVersions);
    WriteFields(out << version, version >= versionWithProxy);
    return out.Result();
}
CATCH_RETURN()

HRESULT MapServerTileReader::Load(IStream* stream) noexcept
try
{
    StreamReader in(stream);
    ReadFields(in, in.ReadVersion(versionWithProxy) >= versionWithProxy);
    return in.Result();
}
CATCH_RETURN()
