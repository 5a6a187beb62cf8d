#pragma once

#include "framework/KnownObject.h"
#include "plexa/Tiled.h"
#include "tilecache/TileReaderBase.h"

// Which tiles a provider's service can have at all, for a provider that knows. It is known by the IInternetURLParser
// that it hands out, so a reader finds it without asking the provider for anything more.
class TileBounds
{
public:
    // The bounds of a live provider that keeps them; null for any other object.
    static const TileBounds* Of(IInternetURLParser* parser)
    {
        return KnownObject<IInternetURLParser, TileBounds>::Find(parser);
    }

    // False only for a tile that cannot exist. May be asked on several threads at once.
    virtual bool MayHold(const TileAddress& tile) const noexcept = 0;

protected:
    explicit TileBounds(IInternetURLParser* parser) : known_(parser, this) {}
    ~TileBounds() = default;

private:
    const KnownObject<IInternetURLParser, TileBounds> known_;
};
