/*
 * Carries out requests to map and feature services for COM callers, signing in where needed. The
 * public methods differ mainly in the fill function that they pass to SendWithToken, which writes
 * parameters and token into a new request. From there control goes through SendFollowingRedirects
 * and SendAuthorized to HttpClient, and the answer comes back through Succeeded to be turned into
 * JSON, a stream or a response object. The sign-in, the home address and the last response headers
 * are kept between calls, and UpdateSignIn must refresh the first two before anything is sent. The
 * functions at the end use a connection of their own to ask a server which portal owns it.
 */
#include "core/Component.h"
#include "net/Messages.h"

#include "platform/Files.h"
#include "platform/Settings.h"

#include <wincrypt.h>

namespace
{

constexpr size_t longestGet = 2000;
// Eight redirects are followed; a ninth fails the request.
constexpr int mostRedirects = 8;
constexpr TextView formType = L"application/x-www-form-urlencoded";
constexpr TextView noCacheHeader = L"Cache-Control: no-cache\r\n";

Address AddressOf(TextView url)
{
    const auto address = Address::Parse(url);
    if (!address)
        throw ComFailure{
            // The query and the user info are cut from the message, as they can hold a token or a
            // password.
            Fail(E_INVALIDARG, Format(L"\"%s\" is not an http or https address", WithoutUserInfo(WithoutQuery(url))))};
    return *address;
}

bool ChangesData(const Address& address)
{
    // Compared with the end of the path, ignoring case. "Replica" has no slash so that it matches
    // createReplica and synchronizeReplica alike.
    constexpr TextView operations[] = {L"/applyEdits", L"/addFeatures", L"/deleteAttachments", L"Replica"};
    const String path = WithoutQuery(address.target);
    return std::ranges::any_of(operations, [&](TextView operation) { return EndsWithNoCase(path, operation); });
}

// Puts form-encoded parameters where they belong: in the query or, for an edit or a long request, in the content.
void AddParameters(HttpRequest& request, TextView form)
{
    // The limit counts the target and the form, without the host: 1,900 and 100 characters still
    // go into the query, while one more moves the form to the content. An empty form never makes a
    // POST.
    if (!ChangesData(request.address) && request.address.target.size() + form.size() <= longestGet)
        request.address.target = AppendQuery(request.address.target, form);
    else if (!form.empty())
    {
        request.contentType = formType;
        request.content = ToUtf8(form);
    }
}

AnswerKind KindByAddress(const Address& address, bool json)
{
    using enum AnswerKind;
    // The first match wins, so the order matters. With SendJSON, a path ending in
    // "/MapServer/tile/3/2/1" is a Tile, and a plain "/MapServer" is a Document; the same plain
    // path through Download is an Image.
    const String path = WithoutQuery(address.target);
    const TextView query = TextView(address.target).substr(path.size());
    if (ContainsNoCase(path, L"/attachments") || EndsWithNoCase(path, L"Replica"))
        return File;
    if (EndsWithNoCase(path, L"/query") || EndsWithNoCase(path, L"/queryRelatedRecords"))
        return Features;
    if (ContainsNoCase(path, L"/tile/") || ContainsNoCase(query, L"request=GetTile"))
        return Tile;
    if (EndsWithNoCase(path, L"/export") || EndsWithNoCase(path, L"/exportImage") ||
        ContainsNoCase(query, L"request=GetMap"))
        return Image;
    return json || ContainsNoCase(query, L"request=GetCapabilities") || EndsWithNoCase(path, L".xml") ? Document
                                                                                                      : Image;
}

size_t LargestAnswer(AnswerKind kind) noexcept
{
    // Sizes in bytes: 16 << 20 is 16,777,216. The shifts are done in int, which 2048 << 20 would
    // no longer fit.
    switch (kind)
    {
    case AnswerKind::Tile: return 16 << 20;
    case AnswerKind::Document: return 32 << 20;
    case AnswerKind::Features:
    case AnswerKind::File: return 256 << 20;
    default: return 64 << 20;
    }
}

String BasicAuthorization(TextView userAndPassword)
{
    const std::string clear = ToUtf8(userAndPassword);
    // Base64 takes four characters for every three bytes begun, plus the final zero. Twice the
    // length plus 8 covers that: 10 bytes need 17 characters and get 28.
    std::wstring encoded(clear.size() * 2 + 8, L'\0');
    auto length = static_cast<DWORD>(encoded.size());
    // Without CRYPT_STRING_NOCRLF a long password would bring line breaks into the text and end
    // the header early.
    CryptBinaryToStringW(AsBytes(clear).data(), static_cast<DWORD>(clear.size()),
                         CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF, encoded.data(), &length);
    // c_str() makes the text stop at the final zero and leaves out the unused rest of the buffer.
    return Format(L"Authorization: Basic %s\r\n", encoded.c_str());
}

class ServiceConnection final
    : public Component<IServiceConnection, IRequestHandler, IServiceDownload, IWebResponseHeaders, IServiceRequest,
                       IServiceRequestOptions, IServiceRequestOptions2, IRequestSender, IServiceRequestTimeout>
{
public:
    HRESULT get_ConnectionProperties(IPropertySet** properties) noexcept override
    {
        return Answer(properties, properties_);
    }

    HRESULT put_ConnectionProperties(IPropertySet* properties) noexcept override
    {
        return Store(properties_, properties);
    }

    HRESULT putref_ConnectionProperties(IUnknown* properties) noexcept override
    {
        return Store(properties_, As<IPropertySet>(properties));
    }

    HRESULT get_ResponseHeaders(BSTR* headers) noexcept override { return Answer(headers, responseHeaders_); }
    HRESULT put_BypassCaches(VARIANT_BOOL bypass) noexcept override { return Store(bypassCaches_, bypass); }
    HRESULT put_AnswerKind(AnswerKind kind) noexcept override { return Store(answerKind_, kind); }
    HRESULT put_Timeout(long seconds) noexcept override
    {
        // Zero or a negative number brings back the user's setting, read anew at this moment.
        return Store(timeout_, seconds > 0 ? seconds : UsualTimeout());
    }
    HRESULT get_Timeout(long* seconds) noexcept override { return Answer(seconds, timeout_); }

    HRESULT Download(BSTR url, IUnknown** body) noexcept override { return Post(url, nullptr, nullptr, body); }

    HRESULT Post(BSTR url, BSTR contentType, IUnknown* content, IUnknown** body) noexcept override
    try
    {
        RETURN_IF_FAILED(ClearOut(body));
        const Address address = AddressOf(url);
        const auto fill = [&](HttpRequest& request, TextView token) {
            // The content belongs to the caller and may have any format, so the token can only go
            // into the query.
            request.address.target = AppendQuery(request.address.target, TokenParameter(token));
            request.contentType = contentType;
            request.content = AsChars(BytesOf(content));
        };
        // With false, an address that matches no other rule is taken for an image rather than a
        // document, which sets the size limit.
        return Answer(body, BodyOf(SendWithToken(address, fill, false), address));
    }
    CATCH_RETURN()

    HRESULT SendJSON(BSTR url, IUnknown* parameters, IJSONObject** answer) noexcept override
    try
    {
        RETURN_IF_FAILED(ClearOut(answer));
        const Address address = AddressOf(url);
        return Answer(answer, JsonOf(SendForm(address, parameters, {}), address));
    }
    CATCH_RETURN()

    HRESULT SendMultipart(BSTR url, IMultipartRequest* parts, IJSONObject** answer) noexcept override
    try
    {
        RETURN_IF_FAILED(ClearOut(answer));
        const Address address = AddressOf(url);
        const auto fill = [&](HttpRequest& request, TextView token) { EncodeMultipart(parts, token, request); };
        return Answer(answer, JsonOf(SendWithToken(address, fill, true), address));
    }
    CATCH_RETURN()

    HRESULT Send(IWebRequest* request, IWebResponse** response) noexcept override
    try
    {
        RETURN_IF_FAILED(ClearOut(response));
        PreparedRequest prepared = ContentOf(request);
        // Only operations ask caches along the way for a fresh answer; other kinds may be served
        // from them.
        if (prepared.kind == RequestKind::Operation)
            prepared.headers += noCacheHeader;
        const Address address = AddressOf(prepared.url);
        return Answer(response, MakeWebResponse(SendForm(address, prepared.parameters, prepared.headers), address));
    }
    CATCH_RETURN()

private:
    // The user's one setting of how long a server may stay silent, which the tiled layers share.
    static long UsualTimeout()
    {
        constexpr long defaultSeconds = 30;
        const auto seconds =
            RegistryKey::Open(HKEY_CURRENT_USER, L"Software\\TOLM\\InternetTiledLayer").ReadNumber(L"HttpTimeout");
        // Accepts 1 second to 86,400, which is one day. A missing value, 0 or 100,000 gives 30.
        return seconds && *seconds > 0 && *seconds <= 86'400 ? static_cast<long>(*seconds) : defaultSeconds;
    }

    using Fill = std::function<void(HttpRequest& request, TextView token)>;

    // What the user's credentials have led to so far. Other credentials start anew.
    struct SignIn
    {
        String user;
        String password;
        String token;
        // Set once a server has asked for Basic authorization, so that later requests carry it
        // from the start.
        bool basic = false;
    };

    static String TokenParameter(TextView token)
    {
        return token.empty() ? String() : Concat(L"token=", PercentEncode(token));
    }

    HttpResponse SendForm(const Address& address, IUnknown* parameters, TextView headers)
    {
        // Encoded once, outside fill, because fill runs again when the request is repeated with a
        // token.
        const String form = FormEncode(parameters);
        const auto fill = [&](HttpRequest& request, TextView token) {
            request.headers = headers;
            // The "&" is added only between two non-empty texts: "f=json" and the token "abc" give
            // "f=json&token=abc".
            AddParameters(request, Concat(form, form.empty() || token.empty() ? L"" : L"&", TokenParameter(token)));
        };
        return SendWithToken(address, fill, true);
    }

    // A service that turns a request down for want of a token has not carried it out, so it is safe to repeat.
    HttpResponse SendWithToken(const Address& address, const Fill& fill, bool json)
    {
        // Must come first: MaySignIn and the token below rely on the home and the credentials that
        // it sets.
        UpdateSignIn(address);
        const AnswerKind kind = answerKind_ == AnswerKind::ByAddress ? KindByAddress(address, json) : answerKind_;
        // Builds a new request on each call, because fill appends to it, and reads the token at
        // that moment, so the second call sends the one just obtained.
        const auto send = [&] {
            HttpRequest request{.address = address, .largestAnswer = LargestAnswer(kind)};
            fill(request, MaySignIn(address) ? signIn_.token : String());
            return SendFollowingRedirects(std::move(request));
        };

        HttpResponse response = send();
        const auto error = ServiceError::In(response);
        // A code in the body outranks the HTTP status, as a service may answer 200 and still
        // report 498 in its JSON.
        const long status = error ? error->code : static_cast<long>(response.status);
        // Repeats at most once. If no token can be had, the first answer stands; if the token
        // request itself is refused, its error goes to the caller instead.
        if (ResultOfStatus(status) == E_SERVICE_TOKEN_REQUIRED && MaySignIn(address) && ObtainToken(address))
            response = send();
        return Succeeded(std::move(response), address);
    }

    static HttpResponse Succeeded(HttpResponse response, const Address& address)
    {
        // A JSON error passes whatever its status, so that JsonOf, BodyOf or the response object
        // can report the service's own message and not just a number.
        if (response.status / 100 == 2 || ServiceError::In(response))
            return response;
        const String reason = Format(L"%s: the server answered with status %d", address.Shown(), response.status);
        throw ComFailure{Fail(ResultOfStatus(static_cast<long>(response.status)), reason)};
    }

    void UpdateSignIn(const Address& address)
    {
        // The URL property decides the home when it is a valid address. Otherwise the first
        // address requested becomes the home and stays it for later calls.
        if (const auto own = Address::Parse(PropertyText(properties_, L"URL")); own || !home_)
            home_ = own.value_or(address);
        const String user = PropertyText(properties_, L"USER");
        const String password = PasswordOf(properties_);
        // A changed user, password or home drops the token and the Basic flag with the old
        // sign-in, so a token got from one server is not sent to another. tokenHome_ may change
        // only after this comparison.
        if (user != signIn_.user || password != signIn_.password || !tokenHome_.Trusts(*home_))
            signIn_ = {user, password};
        tokenHome_ = *home_;
    }

    bool MaySignIn(const Address& address) const noexcept
    {
        // Every use of the stored credentials depends on this test: a user name must be set and
        // the address must be one that the home's Trusts accepts.
        return !signIn_.user.empty() && home_ && home_->Trusts(address);
    }

    bool ObtainToken(const Address& service)
    {
        // The token page is a sibling of "/rest/": for "/arcgis/rest/services/Roads" it is
        // "/arcgis/tokens/generateToken". The query is ignored, as it could contain "/rest/" too.
        const size_t rest = FindNoCase(WithoutQuery(service.target), L"/rest/");
        if (rest == TextView::npos)
            return false;

        HttpRequest request{
            .address = service, .contentType = formType, .largestAnswer = LargestAnswer(AnswerKind::Document)};
        request.address.target = service.target.substr(0, rest) + L"/tokens/generateToken";
        // The password goes into the content, which keeps it out of the address and under the
        // redirect rule for content.
        request.content = ToUtf8(
            Format(L"username=%s&password=%s&f=json", PercentEncode(signIn_.user), PercentEncode(signIn_.password)));
        // Both Succeeded and JsonOf throw when the server refuses, so false is returned only for
        // an answer without a token.
        const auto answer = JsonOf(Succeeded(SendFollowingRedirects(request), request.address), request.address);
        signIn_.token = Json::Text(answer, L"token").value_or(String());
        return !signIn_.token.empty();
    }

    HttpResponse SendFollowingRedirects(HttpRequest request)
    {
        request.timeoutSeconds = timeout_;
        if (bypassCaches_)
            request.headers += noCacheHeader;
        if (const String referer = PropertyText(properties_, L"REFERER"); !referer.empty())
            request.headers += Format(L"Referer: %s\r\n", PercentEncode(referer, L"%/?:@!$&'()*+,;=[]"));

        for (int redirects = 0;; ++redirects)
        {
            HttpResponse response = SendAuthorized(request);
            // Overwritten at each hop, so get_ResponseHeaders shows the last answer, which may be
            // that of a token request.
            responseHeaders_ = response.headers;
            const String location = response.Header(L"Location");
            // A 3xx answer without a Location, such as 304, is returned as it is, and Succeeded
            // then refuses it.
            if (response.status / 100 != 3 || location.empty())
                return response;

            // Content can hold a password, a token or the user's edits.
            const auto next = request.address.Resolve(location);
            // Requests without content may move to another origin. SendAuthorized decides for each
            // new address whether credentials go along.
            if (!next || redirects == mostRedirects || (!request.content.empty() && !request.address.Trusts(*next)))
                throw ComFailure{
                    Fail(E_SERVICE_FAILED, request.address.Shown() + L": the redirect cannot be followed")};
            request.address = *next;
        }
    }

    HttpResponse SendAuthorized(const HttpRequest& request)
    {
        const auto sendAs = [&](TextView userAndPassword) {
            // Works on a copy, so the authorization header does not stay in the request and travel
            // on with a redirect.
            HttpRequest authorized = request;
            authorized.headers += BasicAuthorization(userAndPassword);
            return client_.Exchange(authorized);
        };
        // If the exchange throws, no headers of an earlier answer are left to be mistaken for this
        // one's.
        responseHeaders_.clear();
        // Credentials written into the address itself take precedence over those of the connection
        // properties.
        if (!request.address.userInfo.empty())
            return sendAs(PercentDecode(request.address.userInfo));

        // The first request goes out without credentials. Only a 401 that asks for Basic sets the
        // flag and repeats it with them; from then on one exchange is enough, until UpdateSignIn
        // starts anew.
        if (!signIn_.basic || !MaySignIn(request.address))
        {
            HttpResponse response = client_.Exchange(request);
            if (response.status != 401 || !MaySignIn(request.address) ||
                !ContainsNoCase(response.headers, L"WWW-Authenticate: Basic"))
                return response;
            signIn_.basic = true;
        }
        return sendAs(Concat(signIn_.user, L':', signIn_.password));
    }

    ComPtr<IPropertySet> properties_;
    HttpClient client_;
    // The one origin that credentials go to, and the one that the sign-in was made with.
    std::optional<Address> home_;
    Address tokenHome_;
    SignIn signIn_;
    String responseHeaders_;
    long timeout_ = UsualTimeout();
    bool bypassCaches_ = false;
    AnswerKind answerKind_ = AnswerKind::ByAddress;
};

const Served<ServiceConnection> serviceConnection(CLSID_ServiceConnection);

String CurrentPortal()
{
    return EnvironmentVariable(L"PLEXA_PORTAL");
}

} // namespace

HRESULT ServiceUtilities::GetRestInfoForService(TextView serviceUrl, RestInfo& info) noexcept
try
{
    // Cleared first, so that the caller finds empty information, not old, when S_FALSE or a
    // failure is returned.
    info = {};
    const size_t rest = FindNoCase(serviceUrl, L"/rest/");
    // Without a portal to compare with, the answer would be of no use, so no request is made.
    if (CurrentPortal().empty() || rest == TextView::npos)
        return S_FALSE;

    ComPtr<IJSONObject> answer;
    const BString url(Concat(serviceUrl.substr(0, rest), L"/rest/info?f=json"));
    // The new connection has no properties set, so the request uses none of the credentials of
    // other connections.
    RETURN_IF_FAILED(Make<ServiceConnection>()->SendJSON(url, nullptr, &answer));
    info.owningSystemUrl = Json::Text(answer, L"owningSystemUrl").value_or(String());
    return S_OK;
}
CATCH_RETURN()

HRESULT ServiceUtilities::IsFederatedWithCurrentPortal(const RestInfo& info, bool& federated) noexcept
try
{
    // Expects information filled by GetRestInfoForService, whose owningSystemUrl is empty when the
    // server names no owner.
    federated = IsSameOrigin(info.owningSystemUrl, CurrentPortal());
    return S_OK;
}
CATCH_RETURN()
