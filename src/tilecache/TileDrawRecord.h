#pragma once

#include "framework/KnownObject.h"
#include "platform/TileCache.h"

// What went wrong with the tiles of one draw, which the layer tells once, when the draw is over. The renderer may ask
// for tiles on several threads meanwhile. A reader that keeps one is known by the ITileReader it hands out, so the
// drawing finds the record without asking the reader for anything more.
class TileDrawRecord
{
public:
    // The record of a live reader that keeps one; null for any other object.
    static TileDrawRecord* Of(IUnknown* reader)
    {
        return KnownObject<ITileReader, TileDrawRecord>::Find(As<ITileReader>(reader).Get());
    }

    // Forgets the last draw's trouble: a server that did not answer then is asked again.
    virtual void BeginDraw() noexcept = 0;
    // Tells the host of the draw's first failed tile, if any, through its warning reporter: the draw itself succeeds.
    virtual void EndDraw() noexcept = 0;

protected:
    explicit TileDrawRecord(ITileReader* reader) : known_(reader, this) {}
    ~TileDrawRecord() = default;

private:
    const KnownObject<ITileReader, TileDrawRecord> known_;
};
