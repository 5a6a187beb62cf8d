#pragma once

#include "framework/Unknown.h"
#include "platform/Stream.h"
#include "platform/TileCache.h"

struct TileAddress
{
    long level;
    long row;
    long column;
};

// What a map service is told when it is asked for a tile.
enum class TileFormatCode : long
{
    Png8 = 0,
    Png24 = 1,
    Png32 = 2,
    Jpeg = 3,
    Mixed = 5,
};

// The code of "PNG8", "PNG24", "PNG32", "JPEG", "JPEG32" or "MIXED", in any case. The readers disagree on "PNG".
std::optional<TileFormatCode> TileFormatCodeOf(TextView format, TileFormatCode plainPng = TileFormatCode::Png8);

// Answers from the local cache while it can; otherwise fetches the tile and writes it back.
class TileReaderBase : public Object<ITileReader, ITileReader2, ITileAttributeInfo, AlwaysDirtyPersistStream>
{
public:
    using Object::Object;

    HRESULT QueryCache1(long reserved, long* resets) noexcept override;
    HRESULT QueryCache3(long level, long row, long column) noexcept override;
    HRESULT GetTile(long reserved, long level, long row, long column, SAFEARRAY** bytes) noexcept override;
    HRESULT QueryCache2(long reserved, long level, VARIANT_BOOL* known) noexcept override;
    HRESULT get_TileFormat(BSTR* format) noexcept override { return Answer(format, tileFormat_); }
    HRESULT GetTileEx(long reserved, long level, long row, long column, SAFEARRAY** bytes, DATE* expiry,
                      long* status) noexcept override;

    HRESULT PutTile(long level, long row, long column, SAFEARRAY** bytes, DATE expiry, long status) noexcept override;

    HRESULT GetTileAttributes(long level, long row, long column, long* status, long* tag) noexcept override;
    HRESULT SetTileAttributes(long level, long row, long column, long status, long tag) noexcept override;

protected:
    // Gets the tile from its service into the cleared "bytes". GetTile passes no expiry and no status. Any result but
    // S_OK goes to the caller as it is. May throw.
    virtual HRESULT FetchTile(const TileAddress& tile, SAFEARRAY** bytes, DATE* expiry, long* status) = 0;

    // A reader that has no service answers with what the cache holds, however old.
    virtual bool CanFetch() const noexcept { return true; }

    // Told of a fetched tile that is failed all the same; may be called on several threads at once.
    virtual void NoteFailedTile(HRESULT, TextView) {}

    bool Refuses(REFIID iid) const noexcept override { return iid == IidOf<IPersist>(); }

    // TileStatus::Present for a fetched tile that pictures its cell. One much smaller than the grid's tiles is no
    // tile when it is wholly transparent, and failed otherwise.
    long JudgeFetchedTile(ByteView bytes);

    // Takes the cache, and the name of its format.
    void SetTileCache(ITileCacheSetup* tileCache, bool useCache);
    bool UsesCache() const noexcept { return useCache_ && tileCache_; }

    ComPtr<ITileCacheSetup> tileCache_;
    bool useCache_ = true;
    String tileFormat_;
    TileFormatCode tileFormatCode_ = TileFormatCode::Png8;
};
