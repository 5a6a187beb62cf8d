#pragma once

#include "plexa/ClassIds.h"
#include "rest/ServiceTileReader.h"

// The tile source of the server-object layer.
class MapServerTileReader final : public Extends<ServiceTileReader, SavedFromDocumentVersion<3>>
{
public:
    static constexpr ClassInfo info{L"MapServerTileReader", CLSID_MapServerTileReader};
    MapServerTileReader() : Extends(info, TileFormatCode::Png32) {}

    HRESULT Init(IServerObjectName* name, ITileCacheSetup* cache, IColor* transparentColor,
                 VARIANT_BOOL useLocalCache) noexcept override;

    HRESULT Load(IStream* stream) noexcept override;
    HRESULT Save(IStream* stream, BOOL clearDirty) noexcept override;

private:
    HRESULT ReadMapName(bool serverJustOpened) override;

    bool mapNameRead_ = false;
};
