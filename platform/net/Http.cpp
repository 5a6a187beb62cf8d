#include "net/Http.h"

#include "core/Wine.h"
#include "net/Deadline.h"

#include "platform/Files.h"
#include "platform/Net.h"

#include <wincrypt.h>
#include <winhttp.h>

namespace
{

constexpr size_t usualLargestAnswer = 64 << 20;
// An announced length is believed up to here; beyond it, memory follows the bytes that really come.
constexpr size_t largestReservation = 4 << 20;
constexpr size_t smallestRead = 64 << 10;
// The time-out bounds each silence. A body that brings less than this in a time-out has stalled as surely as a silent
// one; one that keeps this pace may take as long as it needs.
constexpr size_t leastBytesPerTimeout = 4 << 10;
// A head is small: a server that thinks for up to a time-out has half as long again to send it. A request and the
// redirects that it follows wait for their heads twice the time-out in all.
constexpr int halfTimeoutsPerHead = 3;
constexpr int halfTimeoutsPerChain = 4;
// Real heads are a few kilobytes; one far larger is a fault or an attack, and costs WinHTTP dearly to take apart.
constexpr DWORD largestHead = 64 << 10;

// A kept connection may have been closed by the server since, or still hold the surplus of an answer that ran past
// its length: a request over it fails before any answer is read.
struct StaleConnection
{
    HRESULT failure;
    bool overrun;
};

bool IsStaleConnectionError(DWORD error) noexcept
{
    return error == ERROR_WINHTTP_INVALID_SERVER_RESPONSE || error == ERROR_WINHTTP_CONNECTION_ERROR ||
           error == WSAECONNRESET || error == WSAECONNABORTED;
}

String OriginOf(const Address& address)
{
    return Format(L"%s://%s:%d", address.secure ? L"https" : L"http", address.host, address.port);
}

String SizeText(size_t bytes)
{
    return bytes >= 1 << 20 ? Format(L"%d MB", static_cast<int>(bytes >> 20))
                            : Format(L"%d KB", static_cast<int>(bytes >> 10));
}

// What is wrong with the server's certificate, by the problems that WinHTTP reported before it gave up; the gravest
// first.
TextView CertificateFailureText(DWORD problems) noexcept
{
    constexpr std::pair<DWORD, TextView> texts[] = {
        {WINHTTP_CALLBACK_STATUS_FLAG_CERT_REVOKED, L"the server's certificate has been revoked"},
        {WINHTTP_CALLBACK_STATUS_FLAG_CERT_DATE_INVALID, L"the server's certificate has expired or is not valid yet"},
        {WINHTTP_CALLBACK_STATUS_FLAG_CERT_CN_INVALID, L"the server's certificate is made out to another name"},
        {WINHTTP_CALLBACK_STATUS_FLAG_CERT_WRONG_USAGE, L"the server's certificate is not meant for a server"},
        {WINHTTP_CALLBACK_STATUS_FLAG_CERT_REV_FAILED,
         L"whether the server's certificate was revoked cannot be checked"},
        {WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CERT, L"the server's certificate is damaged"},
    };
    const auto found = std::ranges::find_if(texts, [&](const auto& text) { return (problems & text.first) != 0; });
    return found == std::end(texts) ? L"the server's certificate is not trusted" : found->second;
}

// The problem of the server's certificate that an error stands for, if any.
DWORD CertificateProblemOf(DWORD error) noexcept
{
    constexpr std::pair<DWORD, DWORD> problems[] = {
        {ERROR_WINHTTP_SECURE_CERT_REVOKED, WINHTTP_CALLBACK_STATUS_FLAG_CERT_REVOKED},
        {ERROR_WINHTTP_SECURE_CERT_DATE_INVALID, WINHTTP_CALLBACK_STATUS_FLAG_CERT_DATE_INVALID},
        {ERROR_WINHTTP_SECURE_CERT_CN_INVALID, WINHTTP_CALLBACK_STATUS_FLAG_CERT_CN_INVALID},
        {ERROR_WINHTTP_SECURE_CERT_WRONG_USAGE, WINHTTP_CALLBACK_STATUS_FLAG_CERT_WRONG_USAGE},
        {ERROR_WINHTTP_SECURE_CERT_REV_FAILED, WINHTTP_CALLBACK_STATUS_FLAG_CERT_REV_FAILED},
        {ERROR_WINHTTP_SECURE_INVALID_CERT, WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CERT},
        {ERROR_WINHTTP_SECURE_INVALID_CA, WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CA},
    };
    const auto found = std::ranges::find(problems, error, &std::pair<DWORD, DWORD>::first);
    return found == std::end(problems) ? 0 : found->second;
}

// Nothing of the request leaves the host before the server is found, reached and, over https, trusted: a certificate is
// refused before the request is written.
HRESULT TransportFailureCode(DWORD error, DWORD certificateProblems) noexcept
{
    if (CertificateProblemOf(error))
        return E_SERVICE_NOT_SENT;
    switch (error)
    {
    case ERROR_WINHTTP_NAME_NOT_RESOLVED:
    case ERROR_WINHTTP_CANNOT_CONNECT:
    case ERROR_WINHTTP_SECURE_FAILURE:
    case ERROR_WINHTTP_CLIENT_AUTH_CERT_NEEDED: return E_SERVICE_NOT_SENT;
    // Wine's word for a certificate that it does not trust, among others.
    case ERROR_WINHTTP_SECURE_CHANNEL_ERROR: return certificateProblems ? E_SERVICE_NOT_SENT : E_SERVICE_UNREACHABLE;
    case ERROR_WINHTTP_HEADER_SIZE_OVERFLOW: return E_SERVICE_BAD_ANSWER;
    default: return E_SERVICE_UNREACHABLE;
    }
}

// In words, for the failures of the transport that a user can do something about; a bare number helps nobody.
String TransportFailureText(DWORD error, DWORD certificateProblems)
{
    if (const DWORD problem = CertificateProblemOf(error))
        return String(CertificateFailureText(problem));
    switch (error)
    {
    case ERROR_WINHTTP_NAME_NOT_RESOLVED: return L"the server's name is not known";
    case ERROR_WINHTTP_CANNOT_CONNECT: return L"the server cannot be reached";
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:
    case ERROR_WINHTTP_CONNECTION_ERROR:
    case WSAECONNRESET:
    case WSAECONNABORTED: return L"the server closed the connection";
    case ERROR_WINHTTP_HEADER_SIZE_OVERFLOW:
        return Format(L"the head of the answer is larger than the %s allowed for it", SizeText(largestHead));
    case ERROR_WINHTTP_CLIENT_AUTH_CERT_NEEDED: return L"the server asks for a certificate of the user's";
    case ERROR_WINHTTP_SECURE_FAILURE: return String(CertificateFailureText(certificateProblems));
    // Wine gives this one for a certificate that it does not trust, and tells nothing more.
    case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:
        return certificateProblems ? String(CertificateFailureText(certificateProblems))
                                   : String(L"the secure connection failed");
    default: break;
    }
    wchar_t* text = nullptr;
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_FROM_SYSTEM |
                           FORMAT_MESSAGE_IGNORE_INSERTS,
                       GetModuleHandleW(L"winhttp.dll"), error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    const std::unique_ptr<wchar_t, decltype([](wchar_t* own) { LocalFree(own); })> owned(text);
    const String said = length ? ToLower(Trim(TextView(text, length), L" .\r\n")) : String();
    return said.empty() ? String(L"the connection failed") : Concat(L"the connection failed: ", said);
}

HttpClient::Handle OpenSession()
{
    const String agent = FromUtf8("tolmPlexa/" PLEXA_VERSION);
    const String proxy = EnvironmentVariable(L"PLEXA_PROXY");
    const DWORD access = proxy.empty() ? WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY : WINHTTP_ACCESS_TYPE_NAMED_PROXY;
    HttpClient::Handle session(WinHttpOpen(agent.c_str(), access, proxy.empty() ? nullptr : proxy.c_str(), nullptr, 0));
    if (!session)
        throw ComFailure{LastErrorResult()};
    return session;
}

// The problems of a certificate as WinHTTP would have reported them, by the system's own check of its chain.
DWORD ProblemsOfChain(PCCERT_CONTEXT certificate, const Address& address)
{
    CERT_CHAIN_PARA parameters{.cbSize = sizeof parameters};
    PCCERT_CHAIN_CONTEXT chain = nullptr;
    if (!CertGetCertificateChain(nullptr, certificate, nullptr, certificate->hCertStore, &parameters, 0, nullptr,
                                 &chain))
        return WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CERT;
    const std::unique_ptr<const CERT_CHAIN_CONTEXT,
                          decltype([](PCCERT_CHAIN_CONTEXT own) { CertFreeCertificateChain(own); })>
        ownChain(chain);
    String host(Trim(address.host, L"[]"));
    SSL_EXTRA_CERT_CHAIN_POLICY_PARA server{
        .cbSize = sizeof server, .dwAuthType = AUTHTYPE_SERVER, .pwszServerName = host.data()};
    CERT_CHAIN_POLICY_PARA policy{.cbSize = sizeof policy, .pvExtraPolicyPara = &server};
    CERT_CHAIN_POLICY_STATUS status{.cbSize = sizeof status};
    if (!CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain, &policy, &status))
        return WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CERT;
    switch (static_cast<HRESULT>(status.dwError))
    {
    case S_OK: return 0;
    case CRYPT_E_REVOKED: return WINHTTP_CALLBACK_STATUS_FLAG_CERT_REVOKED;
    case CERT_E_EXPIRED: return WINHTTP_CALLBACK_STATUS_FLAG_CERT_DATE_INVALID;
    case CERT_E_CN_NO_MATCH: return WINHTTP_CALLBACK_STATUS_FLAG_CERT_CN_INVALID;
    case CERT_E_WRONG_USAGE: return WINHTTP_CALLBACK_STATUS_FLAG_CERT_WRONG_USAGE;
    case CERT_E_UNTRUSTEDROOT:
    case CERT_E_CHAINING: return WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CA;
    default: return WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CERT;
    }
}

// Wine's WinHTTP tells only that the secure connection failed, where Windows says why. Why is found by taking the
// certificate over a connection that overlooks its problems and asks the server for nothing of the request's: a head
// of its root.
DWORD CertificateProblemsUnderWine(HINTERNET session, const Address& address, DWORD timeout)
{
    const HttpClient::Handle connection(WinHttpConnect(session, address.host.c_str(), address.port, 0));
    const HttpClient::Handle request(
        connection ? WinHttpOpenRequest(connection.get(), L"HEAD", L"/", nullptr, nullptr, nullptr, WINHTTP_FLAG_SECURE)
                   : nullptr);
    DWORD overlooked = SECURITY_FLAG_IGNORE_UNKNOWN_CA | SECURITY_FLAG_IGNORE_CERT_DATE_INVALID |
                       SECURITY_FLAG_IGNORE_CERT_CN_INVALID | SECURITY_FLAG_IGNORE_CERT_WRONG_USAGE;
    DWORD noKeeping = WINHTTP_DISABLE_KEEP_ALIVE | WINHTTP_DISABLE_REDIRECTS | WINHTTP_DISABLE_AUTHENTICATION;
    const auto wait = static_cast<int>(timeout);
    if (!request || !WinHttpSetOption(request.get(), WINHTTP_OPTION_SECURITY_FLAGS, &overlooked, sizeof overlooked) ||
        !WinHttpSetOption(request.get(), WINHTTP_OPTION_DISABLE_FEATURE, &noKeeping, sizeof noKeeping) ||
        !WinHttpSetTimeouts(request.get(), wait, wait, wait, wait))
        return 0;
    WinHttpSendRequest(request.get(), nullptr, 0, nullptr, 0, 0, 0);
    PCCERT_CONTEXT certificate = nullptr;
    DWORD size = sizeof certificate;
    if (!WinHttpQueryOption(request.get(), WINHTTP_OPTION_SERVER_CERT_CONTEXT, &certificate, &size) || !certificate)
        return 0;
    const std::unique_ptr<const CERT_CONTEXT, decltype([](PCCERT_CONTEXT own) { CertFreeCertificateContext(own); })>
        owned(certificate);
    return ProblemsOfChain(certificate, address);
}

class Transfer
{
public:
    // "keepConnection" false closes the connection after the answer; "mayBeKept" says that a connection kept from an
    // earlier answer may carry the request. Under Wine "watch" bounds the head, and "kept" holds the socket of the
    // server's kept connection.
    Transfer(HINTERNET session, const HttpRequest& request, Deadline* watch, ClaimedSocket* kept, bool keepConnection,
             bool mayBeKept)
        : session_(session), request_(request), watch_(watch), kept_(kept),
          timeout_(std::clamp(request.timeoutSeconds, 1L, 86'400L) * 1000),
          largest_(request.largestAnswer ? request.largestAnswer : usualLargestAnswer), keep_(keepConnection),
          mayBeKept_(mayBeKept)
    {
        if (watch_)
            watch_->Forget();
        const ULONGLONG chainLeft = ULONGLONG{timeout_} * halfTimeoutsPerChain / 2;
        if (request.waitedBefore >= chainLeft)
            Throw(E_SERVICE_TIMEOUT, L"the server answers too slowly");
        headAllowance_ = std::min(ULONGLONG{timeout_} * halfTimeoutsPerHead / 2, chainLeft - request.waitedBefore);
        const Address& address = request.address;
        connection_.reset(WinHttpConnect(session, address.host.c_str(), address.port, 0));
        Check(connection_ != nullptr);

        // What is encoded already stays so; blanks and text beyond ASCII are encoded here, as UTF-8.
        const String target = PercentEncode(address.target, L"%/?:@!$&'()*+,;=[]");
        const DWORD flags = WINHTTP_FLAG_ESCAPE_DISABLE | WINHTTP_FLAG_ESCAPE_DISABLE_QUERY |
                            (address.secure ? WINHTTP_FLAG_SECURE : 0);
        handle_.reset(WinHttpOpenRequest(connection_.get(), request.contentType.empty() ? L"GET" : L"POST",
                                         target.c_str(), nullptr, nullptr, nullptr, flags));
        Check(handle_ != nullptr);

        // No single wait outlasts what is left of the chain's.
        wait_ = static_cast<DWORD>(std::min<ULONGLONG>(timeout_, headAllowance_));
        const auto wait = static_cast<int>(wait_);
        Check(WinHttpSetTimeouts(handle_.get(), wait, wait, wait, wait));
        SetOption(WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, wait_);
        SetOption(WINHTTP_OPTION_DISABLE_FEATURE, WINHTTP_DISABLE_REDIRECTS | WINHTTP_DISABLE_AUTHENTICATION |
                                                      (keep_ ? 0 : WINHTTP_DISABLE_KEEP_ALIVE));
        // Not every WinHTTP knows it; where it does not, the head's size is checked once it has come.
        DWORD largestHeadSize = largestHead;
        WinHttpSetOption(handle_.get(), WINHTTP_OPTION_MAX_RESPONSE_HEADER_SIZE, &largestHeadSize,
                         sizeof largestHeadSize);
    }

    ~Transfer()
    {
        if (watch_)
            watch_->Disarm();
    }

    HttpResponse Run()
    {
        String headers = request_.headers;
        if (!request_.contentType.empty())
            headers += Format(L"Content-Type: %s\r\n", request_.contentType);
        const auto length = static_cast<DWORD>(request_.content.size());
        const DWORD watched =
            WINHTTP_CALLBACK_FLAG_SECURE_FAILURE |
            (watch_ ? WINHTTP_CALLBACK_FLAG_CONNECT_TO_SERVER | WINHTTP_CALLBACK_FLAG_SEND_REQUEST : 0);
        WinHttpSetStatusCallback(handle_.get(), OnStatus, watched, 0);
        Check(WinHttpSendRequest(handle_.get(), headers.empty() ? nullptr : headers.c_str(),
                                 static_cast<DWORD>(headers.size()), const_cast<char*>(request_.content.data()), length,
                                 length, reinterpret_cast<DWORD_PTR>(this)));
        sent_ = sent_ ? sent_ : GetTickCount64();
        const bool received = WinHttpReceiveResponse(handle_.get(), nullptr);
        if (watch_)
            watch_->Disarm();
        Check(received);
        answered_ = true;

        HttpResponse response;
        ReadHead(response);
        ReadBody(response);
        response.waited = GetTickCount64() - sent_;
        return response;
    }

    // Whether the connection stays open for another request.
    bool KeptOpen(const HttpResponse& response) const
    {
        return keep_ && !ContainsNoCase(response.Header(L"Connection"), L"close");
    }

private:
    // Some WinHTTP reads the head of the answer already while it sends the request, so the watch starts as soon as
    // the request is out.
    static void CALLBACK OnStatus(HINTERNET handle, DWORD_PTR context, DWORD status, void* information,
                                  DWORD size) noexcept
    {
        if (!context)
            return;
        auto& transfer = *reinterpret_cast<Transfer*>(context);
        if (status == WINHTTP_CALLBACK_STATUS_SECURE_FAILURE && information && size >= sizeof(DWORD))
            transfer.certificateProblems_ = *static_cast<const DWORD*>(information);
        else if (status == WINHTTP_CALLBACK_STATUS_CONNECTED_TO_SERVER)
            transfer.OnConnected(handle);
        else if (status == WINHTTP_CALLBACK_STATUS_REQUEST_SENT)
            transfer.OnSent(handle);
    }

    void OnConnected(HINTERNET handle) noexcept
    try
    {
        *kept_ = {};
        if (const auto found = FindConnectionSocket(handle, request_.address))
        {
            SendWithoutDelay(*found);
            *kept_ = ClaimedSocket(*found);
        }
        connected_ = true;
    }
    catch (...)
    {
    }

    // A call that blocks past the head's due time is ended by shutting the connection down. Without its socket the
    // time-outs still bound each silence, but not a head that trickles in.
    void OnSent(HINTERNET handle) noexcept
    try
    {
        sent_ = GetTickCount64();
        // A kept connection was not connected again: its socket is the one found when it was.
        if (!connected_ && (!kept_->Get() || !IsConnectionOf(handle, *kept_->Get())))
        {
            *kept_ = {};
            if (const auto found = FindConnectionSocket(handle, request_.address))
                *kept_ = ClaimedSocket(*found);
        }
        if (const ConnectionSocket* socket = kept_->Get())
            watch_->Arm(*socket, headAllowance_, largestHead);
    }
    catch (...)
    {
    }

    void SetOption(DWORD option, DWORD value) { Check(WinHttpSetOption(handle_.get(), option, &value, sizeof value)); }

    void ReadHead(HttpResponse& response)
    {
        DWORD size = sizeof response.status;
        Check(WinHttpQueryHeaders(handle_.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, nullptr,
                                  &response.status, &size, nullptr));
        size = 0;
        WinHttpQueryHeaders(handle_.get(), WINHTTP_QUERY_RAW_HEADERS_CRLF, nullptr, nullptr, &size, nullptr);
        if (size / sizeof(wchar_t) > largestHead)
            Throw(E_SERVICE_BAD_ANSWER, TransportFailureText(ERROR_WINHTTP_HEADER_SIZE_OVERFLOW, 0));
        std::wstring headers(size / sizeof(wchar_t), L'\0');
        Check(WinHttpQueryHeaders(handle_.get(), WINHTTP_QUERY_RAW_HEADERS_CRLF, nullptr, headers.data(), &size,
                                  nullptr));
        response.headers = headers.c_str();
        redirect_ = response.status / 100 == 3;
    }

    // Nothing, when the length is not announced and the answer ends where the connection or its chunks do.
    static std::optional<size_t> AnnouncedLength(const HttpResponse& response)
    {
        if (response.status == HTTP_STATUS_NO_CONTENT || response.status == HTTP_STATUS_NOT_MODIFIED)
            return 0;
        if (ContainsNoCase(response.Header(L"Transfer-Encoding"), L"chunked"))
            return std::nullopt;
        const auto length = ParseInteger(response.Header(L"Content-Length"));
        return length ? std::optional(static_cast<size_t>(std::max(*length, 0LL))) : std::nullopt;
    }

    void ReadBody(HttpResponse& response)
    {
        const std::optional<size_t> announced = AnnouncedLength(response);
        const size_t expected = announced.value_or(0);
        if (expected > largest_)
            ThrowTooLarge();
        // In pieces, so that an answer refused at its bound has held no more than the bound.
        std::vector<Bytes> pieces;
        Bytes piece(expected ? std::min(expected, largestReservation) : smallestRead);
        paceStart_ = GetTickCount64();
        size_t length = 0;
        size_t filled = 0;
        // An answer whose announced length has come is whole: bytes beyond it would only keep the read waiting.
        for (DWORD count = 1; count > 0 && (!announced || length < *announced); length += count, filled += count)
        {
            if (length > largest_)
                ThrowTooLarge();
            CheckPace(length);
            // Together no larger than one byte past the bound, which tells an answer that is too large.
            if (filled == piece.size())
            {
                const size_t wanted = expected > length ? expected - length : std::max(length, smallestRead);
                pieces.push_back(
                    std::exchange(piece, Bytes(std::min({wanted, largestReservation, largest_ + 1 - length}))));
                filled = 0;
            }
            // Asking first what has come makes each read return with it, however slowly it trickles in.
            DWORD available = 0;
            Check(WinHttpQueryDataAvailable(handle_.get(), &available));
            const auto room = static_cast<DWORD>(std::min<size_t>(piece.size() - filled, MAXDWORD));
            count = 0;
            if (available > 0)
                Check(WinHttpReadData(handle_.get(), piece.data() + filled, std::min(available, room), &count));
        }
        if (length < expected)
            Throw(E_SERVICE_UNREACHABLE, L"the connection was cut before the answer was complete");
        piece.resize(filled);
        if (pieces.empty())
            response.body = std::move(piece);
        else
        {
            pieces.push_back(std::move(piece));
            response.body.reserve(length);
            for (Bytes& done : pieces)
                response.body.insert(response.body.end(), done.begin(), done.end()), done = {};
        }
    }

    // A body may take as long as it needs while it keeps its pace. A redirect's belongs to the chain's wait.
    void CheckPace(size_t length)
    {
        const ULONGLONG now = GetTickCount64();
        if (redirect_ && now - sent_ > headAllowance_)
            Throw(E_SERVICE_TIMEOUT, L"the server answers too slowly");
        if (now - paceStart_ < timeout_)
            return;
        if (length - paceLength_ < leastBytesPerTimeout)
            Throw(E_SERVICE_TIMEOUT, L"the server answers too slowly");
        paceStart_ = now;
        paceLength_ = length;
    }

    [[noreturn]] void ThrowTooLarge() const
    {
        Throw(E_SERVICE_BAD_ANSWER, Format(L"the answer is larger than the %s allowed for it", SizeText(largest_)));
    }

    void Check(bool succeeded)
    {
        const DWORD error = GetLastError();
        const ULONGLONG silence = GetTickCount64() - std::exchange(lastHeard_, GetTickCount64());
        if (watch_ && watch_->Overran())
            Throw(E_SERVICE_BAD_ANSWER, TransportFailureText(ERROR_WINHTTP_HEADER_SIZE_OVERFLOW, 0));
        if (watch_ && watch_->Passed())
            Throw(E_SERVICE_TIMEOUT, L"the server answers too slowly");
        if (succeeded)
            return;
        if (mayBeKept_ && !answered_ && IsStaleConnectionError(error))
            throw StaleConnection{Fail(E_SERVICE_UNREACHABLE,
                                       Format(L"%s: %s", request_.address.Shown(), TransportFailureText(error, 0))),
                                  error == ERROR_WINHTTP_INVALID_SERVER_RESPONSE};
        // Not every implementation reports a time-out as one.
        if (error == ERROR_WINHTTP_TIMEOUT || error == WSAETIMEDOUT || silence >= wait_ * 9ULL / 10)
            Throw(E_SERVICE_TIMEOUT,
                  wait_ < timeout_ ? L"the server answers too slowly" : L"the server did not answer in time");
        if (error == ERROR_WINHTTP_SECURE_CHANNEL_ERROR && !certificateProblems_ && RunsUnderWine())
            certificateProblems_ = CertificateProblemsUnderWine(session_, request_.address, wait_);
        Throw(TransportFailureCode(error, certificateProblems_), TransportFailureText(error, certificateProblems_));
    }

    [[noreturn]] void Throw(HRESULT code, TextView reason) const
    {
        throw ComFailure{Fail(code, Format(L"%s: %s", request_.address.Shown(), reason))};
    }

    const HINTERNET session_;
    const HttpRequest& request_;
    Deadline* const watch_;
    ClaimedSocket* const kept_;
    const DWORD timeout_;
    ULONGLONG headAllowance_ = 0;
    // The longest silence, shorter than the time-out when little is left of the chain's wait.
    DWORD wait_ = 0;
    const size_t largest_;
    const bool keep_;
    const bool mayBeKept_;
    bool connected_ = false;
    bool answered_ = false;
    bool redirect_ = false;
    DWORD certificateProblems_ = 0;
    const ULONGLONG start_ = GetTickCount64();
    ULONGLONG sent_ = 0;
    ULONGLONG lastHeard_ = start_;
    // Where the answer stood at the start of the time-out that it is in.
    ULONGLONG paceStart_ = start_;
    size_t paceLength_ = 0;
    HttpClient::Handle connection_;
    HttpClient::Handle handle_;
};

} // namespace

HttpClient::HttpClient() = default;
HttpClient::~HttpClient() = default;

void HttpClient::HandleCloser::operator()(void* handle) const noexcept
{
    WinHttpCloseHandle(handle);
}

HttpResponse HttpClient::Exchange(const HttpRequest& request)
{
    // The watch first: a session without it would send the next request unwatched.
    if (!session_)
    {
        if (RunsUnderWine())
            deadline_ = std::make_unique<Deadline>();
        session_ = OpenSession();
    }
    const String origin = OriginOf(request.address);
    bool mayBeKept = keptOpen_.erase(origin) > 0;
    ClaimedSocket* const socket = deadline_ ? &sockets_[origin] : nullptr;
    // A request that changes nothing is safe to send again over a new connection.
    for (bool again = request.content.empty();; again = false)
    {
        try
        {
            Transfer transfer(session_.get(), request, deadline_.get(), socket, !distrusted_.contains(origin),
                              mayBeKept);
            HttpResponse response = transfer.Run();
            if (transfer.KeptOpen(response))
                keptOpen_.insert(origin);
            else if (socket)
                *socket = {};
            return response;
        }
        catch (const ComFailure&)
        {
            // A connection shut down just as its answer ended may have been kept all the same.
            if (deadline_ && deadline_->Passed())
                keptOpen_.insert(origin);
            throw;
        }
        catch (const StaleConnection& stale)
        {
            // A server that has miscounted the length of one answer may do so again.
            if (stale.overrun)
                distrusted_.insert(origin);
            if (!again)
                throw ComFailure{stale.failure};
            mayBeKept = false;
        }
    }
}

String HttpResponse::Header(TextView name) const
{
    const size_t start = FindNoCase(headers, Concat(L'\n', name, L':'));
    if (start == TextView::npos)
        return {};
    const TextView rest = TextView(headers).substr(start + name.size() + 2);
    return Trim(rest.substr(0, rest.find(L'\n')));
}
