/*
 * Answers questions about the grid by passing them to the grid object of the base class's
 * tileCache_. No copy is kept, so the answers follow the cache when it is replaced.
 */
#pragma once

#include "platform/Geometry.h"
#include "plexa/Tiled.h"
#include "tilecache/TileReaderBase.h"

// A tile reader that tells the grid of its cache.
class GridTileReader : public Extends<TileReaderBase, ITileReaderImpl, SavedFromDocumentVersion<3>>
{
public:
    using Extends::Extends;

    HRESULT get_Origin(IPoint** origin) noexcept override { return Ask(&ITileCacheInfo::get_Origin, origin); }
    HRESULT get_SpatialReference(ISpatialReference** reference) noexcept override
    {
        return Ask(&ITileCacheInfo::get_SpatialReference, reference);
    }
    HRESULT get_TileRows(long* height) noexcept override { return Ask(&ITileCacheInfo::get_TileRows, height); }
    HRESULT get_TileCols(long* width) noexcept override { return Ask(&ITileCacheInfo::get_TileCols, width); }
    HRESULT ReservedOp() noexcept override { return S_OK; }
    // The precise value needs ITileCacheInfoEx, so a grid without that interface fails here while
    // the other getters still work.
    HRESULT get_DPI(double* dpi) noexcept override { return Ask(&ITileCacheInfoEx::get_PreciseDPI, dpi); }

private:
    template <class Info, class Out>
    HRESULT Ask(HRESULT (Info::*getter)(Out*) noexcept, Out* out) const noexcept
    {
        RETURN_IF_FAILED(ClearOut(out));
        const auto info = As<Info>(TryGet(tileCache_, &ITileCacheSetup::get_TileCacheInfo));
        // E_FAIL covers a missing cache, a cache without a grid and a grid without the wanted
        // interface.
        return info ? (info.Get()->*getter)(out) : E_FAIL;
    }
};
