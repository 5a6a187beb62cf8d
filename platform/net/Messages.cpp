/*
 * Turns callers' parameters, parts and headers into the bytes of a request, and a server's raw
 * answer into a JSON object, a stream or an error. The COM classes here only collect; their
 * contents are read back through Implementation<> when the request is built, so objects of another
 * implementation are refused with E_INVALIDARG. On the way back each answer passes
 * ServiceError::In first, because a service can report a failure inside a JSON body whatever the
 * HTTP status says. Only then is the body parsed or handed out.
 */
#include "net/Messages.h"

#include "core/Component.h"
#include "platform/Xml.h"
#include "json/JsonValue.h"

namespace
{

// 65,536 bytes. A longer body is taken for data and not searched for an error.
constexpr size_t largestErrorAnswer = 64 << 10;

// A text from outside must not end the header that it stands in.
String OnOneLine(TextView text)
{
    // Each control character becomes one space, so "a\r\nb" turns into "a", two spaces and "b",
    // and the length stays the same.
    String line = text;
    std::ranges::replace_if(
        line, [](wchar_t c) { return c < L' '; }, L' ');
    return line;
}

String QuotedInHeader(TextView name)
{
    // The percent sign must be replaced first. A quote becomes %22; were percent signs replaced
    // after it, the same quote would end as %2522.
    return ReplaceAll(ReplaceAll(ReplaceAll(OnOneLine(name), L"%", L"%25"), L"\"", L"%22"), L"\\", L"%5C");
}

class MultipartRequest final : public Component<IMultipartRequest>
{
public:
    HRESULT AddPart(IPropertySet* part) noexcept override
    try
    {
        // Holds a reference to the part. Its properties are read only in EncodeMultipart, so
        // changes made to it until then still count.
        parts.emplace_back(part);
        return S_OK;
    }
    CATCH_RETURN()

    std::vector<ComPtr<IPropertySet>> parts;
};

class WebHeaders final : public Component<IWebHeaders>
{
public:
    HRESULT AddHeader(BSTR header) noexcept override
    try
    {
        // Supplies the line end itself, and any line end inside the given text becomes spaces, so
        // one call adds exactly one line.
        lines += OnOneLine(header) + L"\r\n";
        return S_OK;
    }
    CATCH_RETURN()

    HRESULT MakeHeader(BSTR name, BSTR value, BSTR* header) noexcept override
    try
    {
        // Only composes the text. The caller passes it to AddHeader to have it sent.
        return Answer(header, Format(L"%s: %s", name, value));
    }
    CATCH_RETURN()

    String lines;
};

class WebRequest final : public Component<IWebRequestInit, IWebRequest>
{
public:
    HRESULT Init(BSTR url, RequestKind kind, IUnknown* parameters) noexcept override
    {
        content.kind = kind;
        content.parameters = parameters;
        return Store(content.url, url);
    }

    HRESULT putref_Headers(IWebHeaders* headers) noexcept override
    {
        // The collected lines are not reachable through the interface, so the object must be the
        // WebHeaders of this file.
        const auto* given = Implementation<WebHeaders>(headers);
        return given ? Store(content.headers, given->lines) : E_INVALIDARG;
    }

    PreparedRequest content;
};

class WebResponse final : public Component<IWebResponse>
{
public:
    WebResponse(HttpResponse response, Address address)
        : response_(std::move(response)), address_(std::move(address)), error_(ServiceError::In(response_))
    {
    }

    HRESULT get_IsError(VARIANT_BOOL* isError) noexcept override { return Answer(isError, error_.has_value()); }

    HRESULT GetError(IErrorInfo** error, HRESULT* code) noexcept override
    try
    {
        RETURN_IF_FAILED(ClearOut(error));
        // Report leaves the error text on the thread, and GetErrorInfo then takes it from there,
        // so the two must run in this order. Without an error the code is S_OK and the method
        // returns S_FALSE.
        RETURN_IF_FAILED(Answer(code, error_ ? error_->Report(address_) : S_OK));
        return error_ ? GetErrorInfo(0, error) : S_FALSE;
    }
    CATCH_RETURN()

    HRESULT get_Result(IJSONObject** result) noexcept override
    try
    {
        RETURN_IF_FAILED(ClearOut(result));
        return Answer(result, JsonOf(response_, address_));
    }
    CATCH_RETURN()

    HRESULT get_Body(IUnknown** body) noexcept override
    try
    {
        RETURN_IF_FAILED(ClearOut(body));
        // BodyOf takes the response by value, so it gets a copy of the constant member and the
        // body can be asked for again.
        return Answer(body, BodyOf(response_, address_));
    }
    CATCH_RETURN()

private:
    // The order of these members matters: error_ is computed from response_, which must be
    // initialised before it, since the constructor's parameter has been moved from by then.
    const HttpResponse response_;
    const Address address_;
    const std::optional<ServiceError> error_;
};

const Served<MultipartRequest> multipartRequest(CLSID_MultipartRequest);
const Served<WebHeaders> webHeaders(CLSID_WebHeaders);
const Served<WebRequest> webRequest(CLSID_WebRequest);

std::optional<JsonValue> TryParse(ByteView bytes)
{
    try
    {
        return ParseJson(AsChars(bytes));
    }
    catch (const ComFailure&)
    {
        // A failed parse is an ordinary outcome here, so no error text may stay on the thread for
        // a later caller to pick up.
        SetErrorInfo(0, nullptr);
        return std::nullopt;
    }
}

void ThrowIfError(const HttpResponse& response, const Address& address)
{
    if (const auto error = ServiceError::In(response))
        throw ComFailure{error->Report(address)};
}

} // namespace

String FormEncode(IUnknown* parameters)
{
    std::vector<String> pairs;
    if (const JsonValue tree = JsonValueOf(parameters); tree.Members())
    {
        for (const auto& [name, value] : *tree.Members())
        {
            // Text goes in without JSON quotes, null as nothing, and the rest as JSON:
            // {"f":"json","n":5,"x":null} gives "f=json&n=5&x=".
            const std::string text = value.Text() ? *value.Text() : value.IsNull() ? "" : WriteJson(value);
            pairs.push_back(Concat(PercentEncode(FromUtf8(name)), L'=', PercentEncode(FromUtf8(text))));
        }
    }
    return Join(pairs, L"&");
}

void EncodeMultipart(IMultipartRequest* parts, TextView token, HttpRequest& request)
{
    const auto* multipart = Implementation<MultipartRequest>(parts);
    if (!multipart)
        throw ComFailure{E_INVALIDARG};

    // One boundary serves the whole content: it opens each part, closes the last one and is
    // announced in the content type.
    const String boundary = NewUniqueText();
    const auto add = [&](TextView name, TextView fileHeaders, std::string_view content) {
        constexpr TextView head = L"--%s\r\nContent-Disposition: form-data; name=\"%s\"%s\r\n\r\n";
        // Only the head is formatted and converted to UTF-8. The content is appended byte for
        // byte, so binary files and zero bytes survive.
        request.content.append(ToUtf8(Format(head, boundary, QuotedInHeader(name), fileHeaders))).append(content);
        request.content.append("\r\n");
    };
    for (const auto& part : multipart->parts)
    {
        const String name = PropertyText(part, L"partName");
        // A part whose bytesToPost holds an object is sent as a file; otherwise its partValue is
        // sent as a plain field.
        if (const Variant bytes = PropertyOf(part, L"bytesToPost"); bytes.vt == VT_UNKNOWN)
        {
            const String type = OnOneLine(PropertyText(part, L"contentType"));
            add(name,
                Format(L"; filename=\"%s\"\r\nContent-Type: %s", QuotedInHeader(PropertyText(part, L"bytesFileName")),
                       type.empty() ? L"application/octet-stream" : type),
                AsChars(BytesOf(ObjectOf(bytes))));
        }
        else
            add(name, {}, ToUtf8(ToText(PropertyOf(part, L"partValue"))));
    }
    if (!token.empty())
        add(L"token", {}, ToUtf8(token));
    request.content += ToUtf8(Format(L"--%s--\r\n", boundary));
    request.contentType = L"multipart/form-data; boundary=" + boundary;
}

PreparedRequest ContentOf(IWebRequest* request)
{
    const auto* prepared = Implementation<WebRequest>(request);
    if (!prepared)
        throw ComFailure{E_INVALIDARG};
    return prepared->content;
}

std::optional<ServiceError> ServiceError::In(const HttpResponse& response)
{
    // A file that a user attached is no answer of the service, whatever it holds.
    const std::string_view body = AsChars(response.body);
    // These cheap tests spare large or plainly different answers a full parse. Finding "error"
    // somewhere in the text proves nothing yet; the member lookup below decides.
    const size_t start = body.find_first_not_of(" \t\r\n");
    if (body.size() > largestErrorAnswer || start == body.npos || body[start] != '{' ||
        body.find("\"error\"") == body.npos || !response.Header(L"Content-Disposition").empty())
        return std::nullopt;

    const JsonValue error = TryParse(response.body).value_or(JsonValue())["error"];
    if (error.IsNull())
        return std::nullopt;
    // The error may be a plain text or an object: {"error":{"code":498,"message":"Expired"}} gives
    // code 498 and "Expired". A missing code counts as 0.
    const std::string* message = error.Text() ? error.Text() : error["message"].Text();
    return ServiceError{error["code"].Long().value_or(0), message ? OnOneLine(FromUtf8(*message)) : String()};
}

HRESULT ServiceError::Report(const Address& address) const
{
    return Fail(ResultOfStatus(code), Format(L"%s: %s (service error %d)", address.Shown(), message, code));
}

HRESULT ResultOfStatus(long status) noexcept
{
    // Takes HTTP statuses and the codes inside JSON errors alike. Only 498 and 499 lead
    // SendWithToken to fetch a token; a 401 does not.
    switch (status)
    {
    case 401:
    case 403: return E_SERVICE_ACCESS_DENIED;
    case 404:
    case 410: return E_SERVICE_NOT_FOUND;
    case ServiceError::invalidToken:
    case ServiceError::tokenRequired: return E_SERVICE_TOKEN_REQUIRED;
    default: return E_SERVICE_FAILED;
    }
}

String RefusalOf(const HttpResponse& response, const Address& address)
{
    const std::string_view body = AsChars(response.body);
    // The set also holds the three bytes of a UTF-8 byte order mark, which may stand before the
    // '<'.
    const size_t start = body.find_first_not_of(" \t\r\n\xEF\xBB\xBF");
    XmlElement root;
    if (body.size() <= largestErrorAnswer && start != body.npos && body[start] == '<' &&
        SUCCEEDED(ParseXml(response.body, root)))
        if (const auto report = ExceptionReportText(root); report && !report->empty())
            return Format(L"%s: the server refused the request with status %d: %s", address.Shown(), response.status,
                          OnOneLine(*report));
    return Format(L"%s: the server answered with status %d", address.Shown(), response.status);
}

ComPtr<IJSONObject> JsonOf(const HttpResponse& response, const Address& address)
{
    ThrowIfError(response, address);
    // A server may send far more features than it says it would, in an answer small enough to come.
    if (const size_t tree = JsonTreeBytes(AsChars(response.body)); !TreeFitsInMemory(response.body.size(), tree))
        throw ComFailure{
            Fail(E_SERVICE_BAD_ANSWER,
                 Format(L"%s: the answer of %d MB is too large to be read at once; it would take %d MB. "
                        L"Ask for less of it.",
                        address.Shown(), static_cast<int>(response.body.size() >> 20), static_cast<int>(tree >> 20)))};
    // Text that does not parse becomes a null value, so it ends in the same failure as JSON that
    // is not an object.
    const auto answer = AsJsonObject(TryParse(response.body).value_or(JsonValue()));
    if (!answer)
        throw ComFailure{Fail(E_SERVICE_BAD_ANSWER, address.Shown() + L": the answer is not a valid JSON object")};
    return answer;
}

ComPtr<IStream> BodyOf(HttpResponse response, const Address& address)
{
    // Must come before the move below, which empties the body that the check reads.
    ThrowIfError(response, address);
    return CreateMemoryStream(std::move(response.body));
}

ComPtr<IWebResponse> MakeWebResponse(HttpResponse response, Address address)
{
    return Make<WebResponse>(std::move(response), std::move(address));
}
