// The local folder of a service, and the snapshot of the service's description in it.
#pragma once

#include "plexa/MapService.h"

#include <mutex>

// The same folder at every call for the same server and service, found through two levels of mapping files under the
// cache root. Names come from documents, so nothing outside that root is read, written or deleted. Throws.
String ServiceCacheFolder(IServerObjectName* name);

// What lets a cached service come back to life without its server.
struct CacheInfoFile
{
    // Held while such a file is read, written or replaced.
    static std::recursive_mutex& Lock() noexcept;
    static String PathIn(TextView folder);

    // Nothing when there is no file, or a sound one of a newer version. A damaged one is deleted.
    static std::optional<CacheInfoFile> Read(TextView path);
    // Whole or not at all. A file that exists is left alone, unless it is to be replaced.
    HRESULT Write(TextView path, bool replace = false) const;

    String mapName;
    String capabilities;
    ComPtr<IMapServerInfo> mapServerInfo;
    ComPtr<ICacheInfo> tileCacheInfo;
    short imageReturnKind = 0;
    VARIANT_BOOL hasMapCache = VARIANT_FALSE;
    VARIANT_BOOL hasMultiLayerCache = VARIANT_FALSE;
    ComPtr<IPropertySet> serviceProperties;
    ComPtr<IServerLegendInfos> legendInfos;
};

// Those of the layer's own stream, which the file shares.
inline constexpr short quorvelSaveVersions[] = {notSaved, 5, 6, 10, 13, 14};
inline constexpr short newestQuorvelVersion = 14;

// Internet for a name without a connection.
ConnectionKind ConnectionKindOf(IServerObjectName* name);
// The connection's "URL" when the name has none of its own.
String ServiceUrlOf(IServerObjectName* name);
// With the user, if it names one.
String WithoutPassword(TextView url);
