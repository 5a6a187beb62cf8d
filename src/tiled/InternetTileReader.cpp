/*
 * Downloads tiles from a provider's servers and sorts each answer into tile bytes, a missing tile
 * or a failure. Init binds the reader to a cache, a URL parser and a layer; until it has done so
 * FetchTile cannot build a URL, and Load ends by calling it. Trouble with a download gives S_FALSE
 * so that drawing can go on, while the first failure and the silent servers are remembered under
 * troubleLock_ until the next BeginDraw.
 */
#include "tiled/InternetTileReader.h"

#include "framework/RegistryPaths.h"
#include "platform/Files.h"
#include "tilecache/CacheFolders.h"
#include "tilecache/TileCacheDescription.h"
#include "tiled/TileHeaders.h"

namespace
{

constexpr short streamVersion = 1;
// With this value Download leaves the sender's time-out as it is.
constexpr long sendersOwnTimeout = -1;

bool VerifyHeadersSetting()
{
    // A missing registry value compares unequal to 0, so verification is on by default: missing
    // gives true, 1 gives true, and only 0 turns it off.
    return RegOpenKeyMapped(HKEY_CURRENT_USER, L"SOFTWARE\\TOLM\\MapServer\\Settings")
               .ReadNumber(L"VerifyHttpHeader") != 0UL;
}

// "scheme://host:port" of the URL, without user information.
String ServerOf(TextView url)
{
    const String plain = WithoutUserInfo(url);
    const size_t scheme = plain.find(L"://");
    return plain.substr(0, scheme == String::npos ? scheme : plain.find_first_of(L"/?#", scheme + 3));
}

} // namespace

InternetTileReader::InternetTileReader()
    : Extends(info), TileDrawRecord(this), sender_(Create<IWebResponseHeaders>(CLSID_ServiceConnection)),
      verifyHeaders_(VerifyHeadersSetting())
{
    // SetSenderProperty fetches this set from the sender and writes into it, so it must exist
    // before Init.
    ThrowIfFailed(sender_->put_ConnectionProperties(Create<IPropertySet>(CLSID_PropertySet)));
    if (const auto options = As<IServiceRequestOptions2>(sender_))
        options->put_AnswerKind(AnswerKind::Tile);
}

// Forgetting the silent servers gives each of them a new chance in the next draw.
void InternetTileReader::BeginDraw() noexcept
{
    const std::lock_guard lock(troubleLock_);
    silentServers_.clear();
    firstFailure_ = S_OK;
    firstFailureText_.clear();
}

HRESULT InternetTileReader::EndDraw() noexcept
{
    const std::lock_guard lock(troubleLock_);
    return FAILED(firstFailure_) ? Fail(firstFailure_, firstFailureText_) : S_OK;
}

bool InternetTileReader::IsSilent(const String& server)
{
    constexpr ULONGLONG usualTimeout = 30'000;
    // A time-out of 20 seconds makes 20000 ms: a server noted at tick 1000 is silent up to tick
    // 20999 and is asked again from 21000. Zero and the sender's own time-out (-1) fall back to
    // 30000 ms.
    const ULONGLONG timeout = timeoutSeconds_ > 0 ? ULONGLONG(timeoutSeconds_) * 1000 : usualTimeout;
    const std::lock_guard lock(troubleLock_);
    const auto found = silentServers_.find(server);
    return found != silentServers_.end() && GetTickCount64() - found->second < timeout;
}

void InternetTileReader::NoteFailure(HRESULT failure, TextView reason, const String* silentServer)
{
    const std::lock_guard lock(troubleLock_);
    if (silentServer)
        silentServers_.insert_or_assign(*silentServer, GetTickCount64());
    // S_OK means that no failure has been noted since BeginDraw; later failures do not replace the
    // first.
    if (SUCCEEDED(firstFailure_))
    {
        firstFailure_ = failure;
        firstFailureText_ = reason;
    }
}

bool InternetTileReader::Refuses(REFIID iid) const noexcept
{
    // Without the cache the reader denies these two interfaces, on top of whatever its base
    // refuses.
    return GridTileReader::Refuses(iid) || (!useCache_ && IsOneOf<ITileReader2, ITileAttributeInfo>(iid));
}

HRESULT InternetTileReader::Init(BSTR cacheKey, ITileCacheSetup* tileCache, IInternetURLParser* parser, long layerId,
                                 VARIANT_BOOL useCache) noexcept
try
{
    // Both early returns come before any member changes, so a reader that was set up earlier keeps
    // its state.
    if (!parser)
        return E_POINTER;
    if (!tileCache)
        return S_FALSE;

    // A document from another user or machine finds its tiles under this user's cache root, and one that names some
    // other folder has them kept there too.
    KeepUnderCacheRoot(tileCache, TextView(cacheKey));
    cacheKey_ = cacheKey;
    SetTileCache(tileCache, useCache == VARIANT_TRUE);
    layerId_ = layerId;
    parser_ = parser;
    // Reads parser_, so it must come after the assignment.
    IntroduceToServer();

    // Internet tiles have no code for a mix of formats.
    if (const auto code = TileFormatCodeOf(tileFormat_); code && code != TileFormatCode::Mixed)
        tileFormatCode_ = *code;
    ReadTimeout();
    return S_OK;
}
CATCH_RETURN()

void InternetTileReader::IntroduceToServer()
{
    SetSenderProperty(L"REFERER", TryGet(parser_, &IInternetURLParser::get_BaseURL));

    String user;
    String password;
    // Credentials are asked only of a parser that has this interface; otherwise both stay empty
    // and are removed from the sender.
    if (As<IQVRInternetProviderAdmin>(parser_))
    {
        user = TryGet(As<IInternetLayerProvider>(parser_), &IInternetLayerProvider::get_User);
        password = TryGet(As<IInternetLayerProviderImpl>(parser_), &IInternetLayerProviderImpl::get_Password);
    }
    // Half a pair is worth nothing: a user without a password sends neither.
    const bool complete = !user.empty() && !password.empty();
    SetSenderProperty(L"USER", complete ? TextView(user) : TextView());
    SetSenderProperty(L"PASSWORD", complete ? TextView(password) : TextView());
}

// An empty value removes what an earlier provider left, which must not reach this one's server.
void InternetTileReader::SetSenderProperty(TextView name, TextView value)
{
    const auto properties = Get(sender_, &IWebResponseHeaders::get_ConnectionProperties);
    if (value.empty())
        properties->RemoveProperty(BString(name));
    else
        ThrowIfFailed(SetProperty(properties, name, value));
}

void InternetTileReader::ReadTimeout()
{
    constexpr TextView name = L"HttpTimeout";
    const RegistryKey settings = RegCreateKeyMapped(HKEY_CURRENT_USER, L"Software\\TOLM\\InternetTiledLayer");
    // The registry wins over the value loaded from a document. If it has none, the current value
    // is written there and becomes the setting for later readers. A stored 0xFFFFFFFF turns into
    // -1, the sender's own time-out.
    if (const auto seconds = settings.ReadNumber(name))
        timeoutSeconds_ = static_cast<long>(*seconds);
    else
        settings.WriteNumber(name, static_cast<DWORD>(timeoutSeconds_));
}

HRESULT InternetTileReader::FetchTile(const TileAddress& tile, SAFEARRAY** bytes, DATE* expiry, long* status)
{
    long unreported = 0;
    // Callers may pass no status; the local variable then takes the outcome.
    long& outcome = status ? *status : unreported;
    // Remains so when bytes are delivered and on the hard failures; only the S_FALSE paths set
    // something else.
    outcome = TileStatus::Unknown;
    if (!parser_)
        return E_UNEXPECTED;

    BString url;
    RETURN_IF_FAILED(parser_->GetTileURL(tile.row, tile.column, tile.level, layerId_, &url));
    if (url.empty())
        return E_FAIL;

    // A server that has let one tile wait out the time-out is not asked for more in the same draw.
    const String server = ServerOf(url);
    // Nothing is noted here, because the time-out that silenced the server has already been
    // recorded.
    if (IsSilent(server))
    {
        outcome = TileStatus::Failed;
        return S_FALSE;
    }

    ComPtr<IUnknown> body;
    if (const HRESULT result = Download(url, &body); FAILED(result) || !body)
    {
        // A tile that the server does not have is a normal answer and is not kept as trouble.
        // Success without a body counts as failed.
        outcome = result == E_SERVICE_NOT_FOUND ? TileStatus::NoTile : TileStatus::Failed;
        if (outcome == TileStatus::Failed)
            NoteFailure(FAILED(result) ? result : E_FAIL, CurrentErrorText(),
                        result == E_SERVICE_TIMEOUT ? &server : nullptr);
        return S_FALSE;
    }

    // With verification off the checks below see empty headers, though RefusalIn still gets the
    // body.
    const String headers = verifyHeaders_ ? TryGet(sender_, &IWebResponseHeaders::get_ResponseHeaders) : String();
    // A DATE counts days, so the lifetime can be added directly: 0.5 means twelve hours from now.
    // This precedes the no-tile test so that a missing tile can carry an expiry too.
    if (const auto lifetime = LifetimeInDays(headers); lifetime && expiry)
        *expiry = CurrentUtcDate() + *lifetime;
    if (AnnouncesNoTile(headers))
    {
        outcome = TileStatus::NoTile;
        return S_FALSE;
    }
    if (const auto refusal = RefusalIn(headers, BytesOf(body.Get())))
    {
        outcome = TileStatus::Failed;
        // The query and the user information are left out, so that keys or passwords in them do
        // not show up in the error text.
        NoteFailure(E_SERVICE_BAD_ANSWER, Format(L"%s: %s", WithoutUserInfo(WithoutQuery(url)), *refusal));
        return S_FALSE;
    }

    const auto blob = As<IMemoryBlobStreamVariant>(body);
    return blob ? Answer(bytes, BytesOf(Get(blob, &IMemoryBlobStreamVariant::ExportToVariant))) : E_FAIL;
}

HRESULT InternetTileReader::Download(BSTR url, IUnknown** body)
{
    const auto timeout = As<IServiceRequestTimeout>(sender_);
    if (!timeout || timeoutSeconds_ == sendersOwnTimeout)
        return sender_->Download(url, body);

    const long previous = Get(timeout, &IServiceRequestTimeout::get_Timeout);
    timeout->put_Timeout(timeoutSeconds_);
    const HRESULT result = sender_->Download(url, body);
    // The result is held back until the previous time-out is restored, so a failed download
    // restores it too.
    timeout->put_Timeout(previous);
    return result;
}

HRESULT InternetTileReader::Save(IStream* stream, BOOL clearDirty) noexcept
{
    StreamWriter out(stream, clearDirty);
    // The cache description is written straight to the stream between the other fields, and only
    // if those before it went well. Load must keep the same order.
    if (out << streamVersion << cacheKey_ << tileFormat_ << useCache_ << timeoutSeconds_ << layerId_ << tileFormatCode_)
        out.Check(SaveTileCacheDescription(tileCache_, stream, clearDirty)) << parser_;
    return out.Result();
}

HRESULT InternetTileReader::Load(IStream* stream) noexcept
try
{
    StreamReader in(stream);
    in.ReadVersion(streamVersion);
    if (in >> cacheKey_ >> tileFormat_ >> useCache_ >> timeoutSeconds_ >> layerId_ >> tileFormatCode_)
        in.Check(LoadTileCacheDescription(stream, &tileCache_)) >> parser_;
    RETURN_IF_FAILED(in.Result());

    // The result is not passed on, so a document still loads when, for instance, it holds no
    // parser and Init answers E_POINTER.
    Init(BString(cacheKey_), tileCache_, parser_, layerId_, ToVariantBool(useCache_));
    return S_OK;
}
CATCH_RETURN()
