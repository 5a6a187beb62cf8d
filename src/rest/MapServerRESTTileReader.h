#pragma once

#include "plexa/ClassIds.h"
#include "rest/ServiceTileReader.h"

// The tile source of the REST map-service layer.
class MapServerRESTTileReader final
    : public Extends<ServiceTileReader, SavedFromDocumentVersion<4>, INoPersistInKestroDocument>
{
public:
    static constexpr ClassInfo info{L"MapServerRESTTileReader", CLSID_MapServerRESTTileReader};
    MapServerRESTTileReader() : Extends(info, TileFormatCode::Png8) {}

    HRESULT Load(IStream* stream) noexcept override;
    HRESULT Save(IStream* stream, BOOL clearDirty) noexcept override;

private:
    HRESULT ReadMapName(bool serverJustOpened) override;
};
