#pragma once

#include "platform/Net.h"
#include "plexa/ClassIds.h"
#include "tilecache/LendingPool.h"
#include "tilecache/TileDrawRecord.h"
#include "tiled/GridTileReader.h"
#include "tiled/TileBounds.h"

#include <map>
#include <mutex>

// Downloads the tiles that the cache lacks, from the URLs that a provider builds.
class InternetTileReader final : public Extends<GridTileReader, IInternetTileReader>, public TileDrawRecord
{
public:
    static constexpr ClassInfo info{L"InternetTileReader", CLSID_InternetTileReader};
    InternetTileReader();

    HRESULT OpenCache(BSTR, BSTR) noexcept override { return S_OK; }
    HRESULT Init(BSTR cacheKey, ITileCacheSetup* tileCache, IInternetURLParser* parser, long layerId,
                 VARIANT_BOOL useCache) noexcept override;

    void BeginDraw() noexcept override;
    void EndDraw() noexcept override;

    HRESULT Save(IStream* stream, BOOL clearDirty) noexcept override;
    HRESULT Load(IStream* stream) noexcept override;

private:
    bool Refuses(REFIID iid) const noexcept override;
    HRESULT FetchTile(const TileAddress& tile, SAFEARRAY** bytes, DATE* expiry, long* status) override;
    void NoteFailedTile(HRESULT failure, TextView reason) override { NoteFailure(failure, reason); }

    static HRESULT NoTileHere(long& outcome) noexcept;
    using Sender = ComPtr<IWebResponseHeaders>;
    Sender MakeSender() const;
    HRESULT Download(IWebResponseHeaders* sender, BSTR url, IUnknown** body);
    bool IsSilent(const String& server);
    // Keeps the draw's first failure; "silentServer", when given, is not asked again in this draw.
    void NoteFailure(HRESULT failure, TextView reason, const String* silentServer = nullptr);
    void SetSenderProperty(TextView name, TextView value);
    void IntroduceToServer();
    void ReadTimeout();

    String cacheKey_;
    long timeoutSeconds_ = usualHttpTimeout;
    long layerId_ = noProviderLayer;
    // What every sender tells the servers.
    const ComPtr<IPropertySet> connectionProperties_;
    // The renderer asks for several tiles at once, and a sender tells the headers only of its last answer.
    LendingPool<Sender> senders_;
    ComPtr<IInternetURLParser> parser_;
    // The parser's, while it is held.
    const TileBounds* bounds_ = nullptr;
    const bool verifyHeaders_;

    std::mutex troubleLock_;
    // When each was found silent: a reader that is drawn without being told of the draw asks again after a time-out.
    std::map<String, ULONGLONG> silentServers_;
    HRESULT firstFailure_ = S_OK;
    String firstFailureText_;
};
