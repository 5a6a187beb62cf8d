#include "tilecache/TileReaderBase.h"

namespace
{

HRESULT SuccessAsOk(HRESULT result) noexcept
{
    return FAILED(result) ? result : S_OK;
}

} // namespace

std::optional<TileFormatCode> TileFormatCodeOf(TextView format, TileFormatCode plainPng)
{
    using enum TileFormatCode;
    const std::pair<TextView, TileFormatCode> codes[] = {
        {L"PNG24", Png24}, {L"JPEG", Jpeg},   {L"JPEG32", Jpeg}, {L"PNG", plainPng},
        {L"PNG8", Png8},   {L"PNG32", Png32}, {L"MIXED", Mixed},
    };
    for (const auto& [name, code] : codes)
        if (EqualsNoCase(format, name))
            return code;
    return {};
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
    if ((UsesCache() && tileCache_->ReadTile(level, row, column, bytes) == S_OK) || !CanFetch())
        return S_OK;

    if (const HRESULT result = FetchTile({level, row, column}, bytes, nullptr, nullptr); result != S_OK)
        return result;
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
    if (fresh || !CanFetch())
    {
        *bytes = cached.Detach();
        return S_OK;
    }

    // A stale tile fetched again lives as long as a new one, not as long as it did.
    cached = {};
    *expiry = noExpiry;
    if (const HRESULT result = FetchTile({level, row, column}, bytes, expiry, status); result != S_OK || !*bytes)
        return result;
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
