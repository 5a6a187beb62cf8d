#include "net/Http.h"

#include "net/Deadline.h"
#include "net/NoDelay.h"
#include "net/Sockets.h"

#include "platform/Files.h"
#include "platform/Net.h"

#include <winhttp.h>

namespace
{

constexpr size_t usualLargestAnswer = 64 << 20;
// An announced length is believed up to here; beyond it, memory follows the bytes that really come.
constexpr size_t largestReservation = 4 << 20;
constexpr size_t smallestRead = 64 << 10;
// The time-out bounds each silence. An answer that brings less than this in a time-out has stalled as surely as a
// silent one, and however fast it comes, it may take this many time-outs in all.
constexpr size_t leastBytesPerTimeout = 4 << 10;
constexpr int timeoutsPerAnswer = 10;
// A head is small: a server that thinks for up to a time-out has half as long again to send it.
constexpr int halfTimeoutsPerHead = 3;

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

// In words where the system has a name for it; the number, for those who look further, in any case.
String ConnectionFailureText(DWORD error)
{
    switch (error)
    {
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:
        return Format(L"the server closed the connection without a valid answer (error %d)", error);
    case ERROR_WINHTTP_CONNECTION_ERROR:
    case WSAECONNRESET:
    case WSAECONNABORTED: return Format(L"the server closed the connection (error %d)", error);
    default: return Format(L"the connection failed (error %d)", error);
    }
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

class Transfer
{
public:
    // "keepConnection" false closes the connection after the answer; "mayBeKept" says that a connection kept from an
    // earlier answer may carry the request.
    Transfer(HINTERNET session, const HttpRequest& request, Deadline& deadline, bool keepConnection, bool mayBeKept)
        : request_(request), deadline_(deadline), timeout_(std::clamp(request.timeoutSeconds, 1L, 86'400L) * 1000),
          largest_(request.largestAnswer ? request.largestAnswer : usualLargestAnswer), keep_(keepConnection),
          mayBeKept_(mayBeKept)
    {
        deadline_.Forget();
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

        const auto wait = static_cast<int>(timeout_);
        Check(WinHttpSetTimeouts(handle_.get(), wait, wait, wait, wait));
        SetOption(WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, timeout_);
        SetOption(WINHTTP_OPTION_DISABLE_FEATURE, WINHTTP_DISABLE_REDIRECTS | WINHTTP_DISABLE_AUTHENTICATION |
                                                      (keep_ ? 0 : WINHTTP_DISABLE_KEEP_ALIVE));
    }

    ~Transfer() { deadline_.Disarm(); }

    HttpResponse Run()
    {
        String headers = request_.headers;
        if (!request_.contentType.empty())
            headers += Format(L"Content-Type: %s\r\n", request_.contentType);
        const auto length = static_cast<DWORD>(request_.content.size());
        WinHttpSetStatusCallback(handle_.get(), OnStatus,
                                 WINHTTP_CALLBACK_FLAG_CONNECT_TO_SERVER | WINHTTP_CALLBACK_FLAG_SEND_REQUEST, 0);
        Check(WinHttpSendRequest(handle_.get(), headers.empty() ? nullptr : headers.c_str(),
                                 static_cast<DWORD>(headers.size()), const_cast<char*>(request_.content.data()), length,
                                 length, reinterpret_cast<DWORD_PTR>(this)));
        Check(WinHttpReceiveResponse(handle_.get(), nullptr));
        answered_ = true;
        WatchUntil(start_ + ULONGLONG{timeout_} * timeoutsPerAnswer);

        HttpResponse response;
        ReadHead(response);
        ReadBody(response);
        deadline_.Disarm();
        if (deadline_.Passed())
            Throw(E_SERVICE_TIMEOUT, L"the server answers too slowly");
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
    static void CALLBACK OnStatus(HINTERNET handle, DWORD_PTR context, DWORD status, void*, DWORD) noexcept
    {
        if (!context)
            return;
        auto& transfer = *reinterpret_cast<Transfer*>(context);
        if (status == WINHTTP_CALLBACK_STATUS_CONNECTED_TO_SERVER)
        {
            transfer.socket_ = SocketOf(handle, true);
            if (transfer.socket_ != INVALID_SOCKET)
                SendWithoutDelay(transfer.socket_);
        }
        else if (status == WINHTTP_CALLBACK_STATUS_REQUEST_SENT)
        {
            // A kept connection was not connected again.
            if (transfer.socket_ == INVALID_SOCKET)
                transfer.socket_ = SocketOf(handle, false);
            transfer.WatchUntil(GetTickCount64() + ULONGLONG{transfer.timeout_} * halfTimeoutsPerHead / 2);
        }
    }

    // A call that blocks past this time is ended by shutting the connection down. Without its socket, the time-outs
    // and the pace of the body still bound the answer, but not a head that trickles in.
    void WatchUntil(ULONGLONG time)
    {
        if (socket_ != INVALID_SOCKET)
            deadline_.Arm(socket_, time - std::min(time, GetTickCount64()));
    }

    void SetOption(DWORD option, DWORD value) { Check(WinHttpSetOption(handle_.get(), option, &value, sizeof value)); }

    void ReadHead(HttpResponse& response)
    {
        DWORD size = sizeof response.status;
        Check(WinHttpQueryHeaders(handle_.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, nullptr,
                                  &response.status, &size, nullptr));
        size = 0;
        WinHttpQueryHeaders(handle_.get(), WINHTTP_QUERY_RAW_HEADERS_CRLF, nullptr, nullptr, &size, nullptr);
        std::wstring headers(size / sizeof(wchar_t), L'\0');
        Check(WinHttpQueryHeaders(handle_.get(), WINHTTP_QUERY_RAW_HEADERS_CRLF, nullptr, headers.data(), &size,
                                  nullptr));
        response.headers = headers.c_str();
    }

    void ReadBody(HttpResponse& response)
    {
        const bool bodiless = response.status == HTTP_STATUS_NO_CONTENT || response.status == HTTP_STATUS_NOT_MODIFIED;
        const auto announced = static_cast<size_t>(
            bodiless ? 0 : std::max(ParseInteger(response.Header(L"Content-Length")).value_or(0), 0LL));
        if (announced > largest_)
            ThrowTooLarge();
        // In pieces, so that an answer refused at its bound has held no more than the bound.
        std::vector<Bytes> pieces;
        Bytes piece(announced ? std::min(announced + 1, largestReservation) : smallestRead);
        paceStart_ = GetTickCount64();
        size_t length = 0;
        size_t filled = 0;
        for (DWORD count = 1; count > 0; length += count, filled += count)
        {
            if (length > largest_)
                ThrowTooLarge();
            CheckPace(length);
            // Together no larger than one byte past the bound, which tells an answer that is too large.
            if (filled == piece.size())
            {
                const size_t wanted = announced > length ? announced + 1 - length : std::max(length, smallestRead);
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
        if (length < announced)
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

    void CheckPace(size_t length)
    {
        const ULONGLONG now = GetTickCount64();
        if (now - start_ > ULONGLONG{timeout_} * timeoutsPerAnswer)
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
        if (deadline_.Passed())
            Throw(E_SERVICE_TIMEOUT, L"the server answers too slowly");
        if (succeeded)
            return;
        if (mayBeKept_ && !answered_ && IsStaleConnectionError(error))
            throw StaleConnection{
                Fail(E_SERVICE_UNREACHABLE, Format(L"%s: %s", request_.address.Shown(), ConnectionFailureText(error))),
                error == ERROR_WINHTTP_INVALID_SERVER_RESPONSE};
        // Not every implementation reports a time-out as one.
        if (error == ERROR_WINHTTP_TIMEOUT || error == WSAETIMEDOUT || silence >= timeout_ * 9ULL / 10)
            Throw(E_SERVICE_TIMEOUT, L"the server did not answer in time");
        switch (error)
        {
        case ERROR_WINHTTP_NAME_NOT_RESOLVED: Throw(E_SERVICE_NOT_SENT, L"the server's name is not known");
        case ERROR_WINHTTP_CANNOT_CONNECT: Throw(E_SERVICE_NOT_SENT, L"the server cannot be reached");
        case ERROR_WINHTTP_SECURE_FAILURE: Throw(E_SERVICE_UNREACHABLE, L"the server's certificate is not trusted");
        default: Throw(E_SERVICE_UNREACHABLE, ConnectionFailureText(error));
        }
    }

    [[noreturn]] void Throw(HRESULT code, TextView reason) const
    {
        throw ComFailure{Fail(code, Format(L"%s: %s", request_.address.Shown(), reason))};
    }

    const HttpRequest& request_;
    Deadline& deadline_;
    SOCKET socket_ = INVALID_SOCKET;
    const DWORD timeout_;
    const size_t largest_;
    const bool keep_;
    const bool mayBeKept_;
    bool answered_ = false;
    const ULONGLONG start_ = GetTickCount64();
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
    if (!session_)
        session_ = OpenSession(), deadline_ = std::make_unique<Deadline>();
    const String origin = OriginOf(request.address);
    bool mayBeKept = keptOpen_.erase(origin) > 0;
    // A request that changes nothing is safe to send again over a new connection.
    for (bool again = request.content.empty();; again = false)
    {
        try
        {
            Transfer transfer(session_.get(), request, *deadline_, !distrusted_.contains(origin), mayBeKept);
            HttpResponse response = transfer.Run();
            if (transfer.KeptOpen(response))
                keptOpen_.insert(origin);
            return response;
        }
        catch (const ComFailure&)
        {
            // A connection shut down just as its answer ended may have been kept all the same.
            if (deadline_->Passed())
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
