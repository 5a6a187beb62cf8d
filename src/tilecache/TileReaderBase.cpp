/*
 * Serves tiles from the local cache and falls back on FetchTile, which the deriving reader
 * supplies. GetTile and GetTileEx follow the same path: read the cache, fetch on a miss, judge the
 * size of what came, and write back only what passes. GetTileEx also minds expiry and status. The
 * query and attribute methods put their questions to the cache object.
 */
#include "tilecache/TileReaderBase.h"

#include "platform/Images.h"
#include "platform/Net.h"

#include <algorithm>

namespace
{

// A side of a tile shorter than this share of the grid's stretches a few pixels over the whole cell.
constexpr long smallestShareOfSide = 4;

HRESULT SuccessAsOk(HRESULT result) noexcept
{
    return FAILED(result) ? result : S_OK;
}

bool IsWhollyTransparent(ByteView bytes, long long pixelLimit) noexcept
{
    Image image;
    // The top byte of a pixel is its alpha. A picture that fails to decode does not count as
    // transparent, so JudgeFetchedTile reports it as failed.
    return SUCCEEDED(DecodeImage(bytes, image, pixelLimit)) &&
           std::ranges::all_of(image.pixels, [](Pixel pixel) { return pixel >> 24 == 0; });
}

// Drops what the fetch gave, which is not to be drawn or kept.
HRESULT Refused(SAFEARRAY** bytes, long* status, long verdict) noexcept
{
    // The array moves into "dropped" and the caller's pointer becomes null, so the caller is left
    // with nothing to draw or free.
    ByteArray dropped;
    *dropped.Address() = std::exchange(*bytes, nullptr);
    if (status)
        *status = verdict;
    return S_FALSE;
}

} // namespace

std::optional<TileFormatCode> TileFormatCodeOf(TextView format, TileFormatCode plainPng)
{
    using enum TileFormatCode;
    // Names are compared whole: "png" gives plainPng, while "PNG64" gives no code.
    const std::pair<TextView, TileFormatCode> codes[] = {
        {L"PNG24", Png24}, {L"JPEG", Jpeg},   {L"JPEG32", Jpeg}, {L"PNG", plainPng},
        {L"PNG8", Png8},   {L"PNG32", Png32}, {L"MIXED", Mixed},
    };
    for (const auto& [name, code] : codes)
        if (EqualsNoCase(format, name))
            return code;
    return {};
}

long TileReaderBase::JudgeFetchedTile(ByteView bytes)
{
    const auto info = TryGet(tileCache_, &ITileCacheSetup::get_TileCacheInfo);
    const long width = info ? TryGet(info, &ITileCacheInfo::get_TileCols) : 0;
    const long height = info ? TryGet(info, &ITileCacheInfo::get_TileRows) : 0;
    const auto size = ImageSizeOf(bytes);
    // Without a readable size or a known grid there is nothing to compare, and the tile passes. In
    // a grid of 256 pixels a side of 64 passes, as 64 * 4 = 256, while 63 gives 252 and the tile
    // is looked at more closely.
    if (!size || width <= 0 || height <= 0 ||
        (size->cx * smallestShareOfSide >= width && size->cy * smallestShareOfSide >= height))
        return TileStatus::Present;

    SetErrorInfo(0, nullptr);
    // A long has 32 bits on Windows; 1LL makes the multiplication a 64-bit one, so large sides
    // cannot overflow it.
    if (IsWhollyTransparent(bytes, 1LL * width * height))
        return TileStatus::NoTile;
    NoteFailedTile(E_SERVICE_BAD_ANSWER, Format(L"the server sent a tile of %dx%d pixels for a cell of %dx%d", size->cx,
                                                size->cy, width, height));
    return TileStatus::Failed;
}

void TileReaderBase::SetTileCache(ITileCacheSetup* tileCache, bool useCache)
{
    tileFormat_ = TryGet(tileCache, &ITileCacheSetup::get_TileFormat);
    tileCache_ = tileCache;
    useCache_ = useCache;
}

HRESULT TileReaderBase::QueryCache1(long reserved, long* resets) noexcept
{
    RETURN_IF_FAILED(ClearOut(resets));
    // The query methods and PutTile go by tileCache_ alone, so they reach the cache even while
    // useCache_ is false.
    const auto cache = As<ITileReader>(tileCache_);
    return cache ? SuccessAsOk(cache->QueryCache1(reserved, resets)) : E_FAIL;
}

HRESULT TileReaderBase::QueryCache3(long level, long row, long column) noexcept
{
    const auto cache = As<ITileReader>(tileCache_);
    return cache ? cache->QueryCache3(level, row, column) : E_FAIL;
}

HRESULT TileReaderBase::QueryCache2(long reserved, long level, VARIANT_BOOL* known) noexcept
{
    RETURN_IF_FAILED(ClearOut(known));
    const auto cache = As<ITileReader>(tileCache_);
    return cache ? SuccessAsOk(cache->QueryCache2(reserved, level, known)) : E_FAIL;
}

HRESULT TileReaderBase::GetTile(long, long level, long row, long column, SAFEARRAY** bytes) noexcept
try
{
    RETURN_IF_FAILED(ClearOut(bytes));
    // A cached tile counts here whatever its age, since this ReadTile gives no expiry. For a
    // reader that cannot fetch, even a miss is S_OK.
    if ((UsesCache() && tileCache_->ReadTile(level, row, column, bytes) == S_OK) || !CanFetch())
        return S_OK;

    if (const HRESULT result = FetchTile({level, row, column}, bytes, nullptr, nullptr); result != S_OK)
        return result;
    if (*bytes && JudgeFetchedTile(ByteArray::ViewOf(*bytes)) != TileStatus::Present)
        return Refused(bytes, nullptr, TileStatus::Failed);
    return UsesCache() && *bytes ? tileCache_->WriteTile(level, row, column, bytes) : S_OK;
}
CATCH_RETURN()

HRESULT TileReaderBase::GetTileEx(long, long level, long row, long column, SAFEARRAY** bytes, DATE* expiry,
                                  long* status) noexcept
try
{
    RETURN_IF_FAILED(ClearOut(bytes));
    if (!expiry || !status)
        return E_POINTER;

    const auto cache = As<ITileCache>(UsesCache() ? tileCache_ : nullptr);
    ByteArray cached;
    const bool fresh =
        cache && cache->ReadTile(level, row, column, &cached, expiry, status) == S_OK && IsTileFresh(*expiry);
    // A stale tile is still handed out when there is no service to ask. Otherwise it is dropped,
    // and does not come back if the fetch then fails.
    if (fresh || !CanFetch())
    {
        *bytes = cached.Detach();
        return S_OK;
    }

    // A stale tile fetched again lives as long as a new one, not as long as it did.
    cached = {};
    *expiry = noExpiry;
    // S_OK without bytes also returns here, with whatever status FetchTile set, and nothing is
    // written to the cache.
    if (const HRESULT result = FetchTile({level, row, column}, bytes, expiry, status); result != S_OK || !*bytes)
        return result;
    if (const long verdict = JudgeFetchedTile(ByteArray::ViewOf(*bytes)); verdict != TileStatus::Present)
        return Refused(bytes, status, verdict);
    *status = TileStatus::Present;
    return cache ? cache->WriteTile(level, row, column, bytes, *expiry, TileStatus::Present) : S_OK;
}
CATCH_RETURN()

HRESULT TileReaderBase::PutTile(long level, long row, long column, SAFEARRAY** bytes, DATE expiry, long status) noexcept
{
    const auto cache = As<ITileCache>(tileCache_);
    return cache && bytes && *bytes ? cache->WriteTile(level, row, column, bytes, expiry, status) : S_FALSE;
}

HRESULT TileReaderBase::GetTileAttributes(long level, long row, long column, long* status, long* tag) noexcept
{
    // Attributes, unlike the queries, are read from the cache only while useCache_ is set;
    // otherwise the status is Unknown.
    if (const auto cache = As<ITileAttributeInfo>(tileCache_); cache && useCache_)
        return cache->GetTileAttributes(level, row, column, status, tag);
    RETURN_IF_FAILED(Answer(status, TileStatus::Unknown));
    return AnswerNothing(tag);
}

HRESULT TileReaderBase::SetTileAttributes(long level, long row, long column, long status, long tag) noexcept
{
    const auto cache = As<ITileAttributeInfo>(tileCache_);
    return cache && useCache_ ? cache->SetTileAttributes(level, row, column, status, tag) : S_FALSE;
}
