#include "tiled/InternetTileReader.h"

#include "framework/RegistryPaths.h"
#include "framework/Warnings.h"
#include "platform/Files.h"
#include "tilecache/CacheFolders.h"
#include "tilecache/TileCacheDescription.h"
#include "tiled/TileHeaders.h"

namespace
{

constexpr short streamVersion = 1;
constexpr long sendersOwnTimeout = -1;

bool VerifyHeadersSetting()
{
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
    : Extends(info), TileDrawRecord(this), connectionProperties_(Create<IPropertySet>(CLSID_PropertySet)),
      senders_([this] { return MakeSender(); }, MakeSender()), verifyHeaders_(VerifyHeadersSetting())
{
}

InternetTileReader::Sender InternetTileReader::MakeSender() const
{
    auto sender = Create<IWebResponseHeaders>(CLSID_ServiceConnection);
    ThrowIfFailed(sender->put_ConnectionProperties(connectionProperties_));
    if (const auto options = As<IServiceRequestOptions2>(sender))
        options->put_AnswerKind(AnswerKind::Tile);
    return sender;
}

void InternetTileReader::BeginDraw() noexcept
{
    const std::lock_guard lock(troubleLock_);
    silentServers_.clear();
    firstFailure_ = S_OK;
    firstFailureText_.clear();
}

void InternetTileReader::EndDraw() noexcept
{
    const std::lock_guard lock(troubleLock_);
    if (FAILED(firstFailure_))
        ReportTrouble(firstFailureText_);
}

bool InternetTileReader::IsSilent(const String& server)
{
    // The sender keeps its own when the reader's is not a time.
    const ULONGLONG timeout = ULONGLONG(timeoutSeconds_ > 0 ? timeoutSeconds_ : usualHttpTimeout) * 1000;
    const std::lock_guard lock(troubleLock_);
    const auto found = silentServers_.find(server);
    return found != silentServers_.end() && GetTickCount64() - found->second < timeout;
}

void InternetTileReader::NoteFailure(HRESULT failure, TextView reason, const String* silentServer)
{
    const std::lock_guard lock(troubleLock_);
    if (silentServer)
        silentServers_.insert_or_assign(*silentServer, GetTickCount64());
    if (SUCCEEDED(firstFailure_))
    {
        firstFailure_ = failure;
        firstFailureText_ = reason;
    }
}

bool InternetTileReader::Refuses(REFIID iid) const noexcept
{
    return GridTileReader::Refuses(iid) || (!useCache_ && IsOneOf<ITileReader2, ITileAttributeInfo>(iid));
}

HRESULT InternetTileReader::Init(BSTR cacheKey, ITileCacheSetup* tileCache, IInternetURLParser* parser, long layerId,
                                 VARIANT_BOOL useCache) noexcept
try
{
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
    bounds_ = TileBounds::Of(parser);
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
    if (As<IQVRInternetProviderAdmin>(parser_))
    {
        user = TryGet(As<IInternetLayerProvider>(parser_), &IInternetLayerProvider::get_User);
        password = TryGet(As<IInternetLayerProviderImpl>(parser_), &IInternetLayerProviderImpl::get_Password);
    }
    const bool complete = !user.empty() && !password.empty();
    SetSenderProperty(L"USER", complete ? TextView(user) : TextView());
    SetSenderProperty(L"PASSWORD", complete ? TextView(password) : TextView());
}

// An empty value removes what an earlier provider left, which must not reach this one's server.
void InternetTileReader::SetSenderProperty(TextView name, TextView value)
{
    if (value.empty())
        connectionProperties_->RemoveProperty(BString(name));
    else
        ThrowIfFailed(SetProperty(connectionProperties_, name, value));
}

void InternetTileReader::ReadTimeout()
{
    const RegistryKey settings = RegCreateKeyMapped(HKEY_CURRENT_USER, httpTimeoutKey);
    if (const auto seconds = settings.ReadNumber(httpTimeoutName))
        timeoutSeconds_ = static_cast<long>(*seconds);
    else
        settings.WriteNumber(httpTimeoutName, static_cast<DWORD>(timeoutSeconds_));
}

HRESULT InternetTileReader::FetchTile(const TileAddress& tile, SAFEARRAY** bytes, DATE* expiry, long* status)
{
    long unreported = 0;
    long& outcome = status ? *status : unreported;
    outcome = TileStatus::Unknown;
    if (!parser_)
        return E_UNEXPECTED;
    // A tile beyond all that the service covers is not asked for.
    if (bounds_ && !bounds_->MayHold(tile))
        return NoTileHere(outcome);

    BString url;
    RETURN_IF_FAILED(parser_->GetTileURL(tile.row, tile.column, tile.level, layerId_, &url));
    if (url.empty())
        return E_FAIL;

    // A server that has let one tile wait out the time-out is not asked for more in the same draw.
    const String server = ServerOf(url);
    if (IsSilent(server))
    {
        outcome = TileStatus::Failed;
        return S_FALSE;
    }

    auto sender = senders_.Borrow();
    ComPtr<IUnknown> body;
    // A sparse cache answers "not found" or with nothing at all for the tiles that it does not hold.
    const HRESULT result = Download(*sender, url, &body);
    if (result == E_SERVICE_NOT_FOUND || (SUCCEEDED(result) && body && BytesOf(body.Get()).empty()))
        return NoTileHere(outcome);
    if (FAILED(result) || !body)
    {
        outcome = TileStatus::Failed;
        NoteFailure(FAILED(result) ? result : E_FAIL, CurrentErrorText(),
                    result == E_SERVICE_TIMEOUT ? &server : nullptr);
        return S_FALSE;
    }

    const String headers = verifyHeaders_ ? TryGet(*sender, &IWebResponseHeaders::get_ResponseHeaders) : String();
    if (const auto lifetime = LifetimeInDays(headers); lifetime && expiry)
        *expiry = CurrentUtcDate() + *lifetime;
    if (AnnouncesNoTile(headers))
        return NoTileHere(outcome);
    if (const auto refusal = RefusalIn(headers, BytesOf(body.Get())))
    {
        outcome = TileStatus::Failed;
        NoteFailure(E_SERVICE_BAD_ANSWER, Format(L"%s: %s", WithoutUserInfo(WithoutQuery(url)), *refusal));
        return S_FALSE;
    }

    const auto blob = As<IMemoryBlobStreamVariant>(body);
    return blob ? Answer(bytes, BytesOf(Get(blob, &IMemoryBlobStreamVariant::ExportToVariant))) : E_FAIL;
}

// A missing tile leaves a hole and no trouble: nothing of it is told once the draw is over.
HRESULT InternetTileReader::NoTileHere(long& outcome) noexcept
{
    outcome = TileStatus::NoTile;
    SetErrorInfo(0, nullptr);
    return S_FALSE;
}

HRESULT InternetTileReader::Download(IWebResponseHeaders* sender, BSTR url, IUnknown** body)
{
    const auto timeout = As<IServiceRequestTimeout>(sender);
    if (!timeout || timeoutSeconds_ == sendersOwnTimeout)
        return sender->Download(url, body);

    const long previous = Get(timeout, &IServiceRequestTimeout::get_Timeout);
    timeout->put_Timeout(timeoutSeconds_);
    const HRESULT result = sender->Download(url, body);
    timeout->put_Timeout(previous);
    return result;
}

HRESULT InternetTileReader::Save(IStream* stream, BOOL clearDirty) noexcept
{
    StreamWriter out(stream, clearDirty);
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

    Init(BString(cacheKey_), tileCache_, parser_, layerId_, ToVariantBool(useCache_));
    return S_OK;
}
CATCH_RETURN()
