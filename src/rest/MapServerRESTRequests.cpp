#include "rest/MapServerREST.h"

namespace
{

std::optional<String> ETagIn(TextView headers)
{
    constexpr TextView name = L"ETag:";
    const size_t start = FindNoCase(headers, name);
    const size_t end = headers.find(L"\r\n", start);
    if (end == TextView::npos)
        return {};
    return Trim(headers.substr(0, end).substr(start + name.size()));
}

ComPtr<IWebRequest> NewRequest(TextView url, RequestKind kind, IUnknown* parameters)
{
    const auto request = Create<IWebRequestInit>(CLSID_WebRequest);
    ThrowIfFailed(request->Init(BString(url), kind, parameters));
    return Require<IWebRequest>(request);
}

void AddHeader(IWebRequest* request, TextView name, TextView value)
{
    const auto headers = Create<IWebHeaders>(CLSID_WebHeaders);
    BString header;
    ThrowIfFailed(headers->MakeHeader(BString(name), BString(value), &header));
    ThrowIfFailed(headers->AddHeader(header));
    ThrowIfFailed(request->putref_Headers(headers));
}

ComPtr<IPropertySet> PropertiesOrNew(IRequestHandler* handler)
{
    const auto properties = TryGet(handler, &IRequestHandler::get_ConnectionProperties);
    return properties ? properties : Create<IPropertySet>(CLSID_PropertySet);
}

} // namespace

ComPtr<IJSONObject> MapServerREST::NewParameters()
{
    auto parameters = Json::NewObject();
    Json::Set(parameters, L"f", L"json");
    return parameters;
}

void MapServerREST::CheckFederation() noexcept
{
    if (RestInfo server; SUCCEEDED(ServiceUtilities::GetRestInfoForService(serviceUrl_, server)))
        ServiceUtilities::IsFederatedWithCurrentPortal(server, federated_);
}

void MapServerREST::SetUpRequestHandler()
{
    if (!sender_)
    {
        if (!serverObject_)
            serverObject_ = As<IServerConnectionHandler>(TryGet(serverObjectName_, &IName::Open));
        sender_ = As<IRequestSender>(TryGet(serverObject_, &IServerConnectionHandler::get_RequestHandler));
    }
    if (!sender_)
        sender_ = Create<IRequestSender>(CLSID_ServiceConnection);

    const auto handler = As<IRequestHandler>(sender_);
    if (handler && std::exchange(federated_, false))
    {
        const auto properties = PropertiesOrNew(handler);
        SetProperty(properties, L"TOKENPROVIDERTYPE", L"VORN");
        tokenApplied_ = true;
        handler->put_ConnectionProperties(properties);
    }
}

String MapServerREST::ResourceUrl(TextView resource, TextView subresource) const
{
    String url = parsedUrl_.requestURL.empty() ? serviceUrl_ : parsedUrl_.requestURL;
    for (const TextView segment : {resource, subresource})
    {
        if (!segment.empty())
            url += Concat(L'/', segment);
    }
    return url;
}

HRESULT MapServerREST::SendResourceRequest(TextView resource, TextView subresource, RequestKind kind,
                                           IUnknown* parameters, String* etag, IJSONObject** answer)
{
    SetUpRequestHandler();
    const String url = ResourceUrl(resource, subresource);
    if (resource.empty() && subresource.empty())
        return SendWithETag(url, RequestKind::Resource, parameters, etag, answer);
    return SendWithETag(Concat(url, L'?'), kind, parameters, etag, answer);
}

// "etag", when given, holds the tag of the copy that the caller has, and receives that of the answer.
HRESULT MapServerREST::SendWithETag(TextView url, RequestKind kind, IUnknown* parameters, String* etag,
                                    IJSONObject** answer)
{
    if (url.empty())
        return E_INVALIDARG;
    if (!parameters)
        return E_POINTER;

    const auto request = NewRequest(url, kind, parameters);
    if (etag && !etag->empty())
        AddHeader(request, L"If-None-Match", *etag);
    ComPtr<IWebResponse> response;
    RETURN_IF_FAILED(sender_->Send(request, &response));

    if (Get(response, &IWebResponse::get_IsError))
    {
        ComPtr<IErrorInfo> error;
        HRESULT code = E_FAIL;
        RETURN_IF_FAILED(response->GetError(&error, &code));
        SetErrorInfo(0, error);
        return code;
    }
    if (etag)
    {
        const String headers = Get(Require<IWebResponseHeaders>(sender_), &IWebResponseHeaders::get_ResponseHeaders);
        *etag = ETagIn(headers).value_or(*etag);
    }
    return response->get_Result(answer);
}

HRESULT MapServerREST::SendJSONRequest(BSTR resource, BSTR subresource, IUnknown* parameters,
                                       IJSONObject** answer) noexcept
try
{
    RETURN_IF_FAILED(ClearOut(answer));
    return SendResourceRequest(resource, subresource, RequestKind::Resource, parameters, nullptr, answer);
}
CATCH_RETURN()

HRESULT MapServerREST::SendRequest(BSTR resource, BSTR subresource, IUnknown* parameters, IUnknown** body) noexcept
try
{
    RETURN_IF_FAILED(ClearOut(body));
    if (!parameters)
        return E_UNEXPECTED;

    const auto request =
        NewRequest(Concat(ResourceUrl(resource, subresource), L'?'), RequestKind::Operation, parameters);
    SetUpRequestHandler();
    ComPtr<IWebResponse> response;
    RETURN_IF_FAILED(sender_->Send(request, &response));
    return response ? response->get_Body(body) : E_FAIL;
}
CATCH_RETURN()

HRESULT MapServerREST::Download(BSTR url, IUnknown** body) noexcept
try
{
    RETURN_IF_FAILED(ClearOut(body));
    SetUpRequestHandler();
    return Require<IServiceDownload>(sender_)->Download(url, body);
}
CATCH_RETURN()

// A service that has once failed to describe itself is not asked again: the host asks many times in each draw.
HRESULT MapServerREST::GetServiceInfo() noexcept
try
{
    if (!reachable_)
        return Fail(E_FAIL, unreachableReason_);
    if (const HRESULT result = serviceDescription_ ? S_OK : FetchServiceInfo(); FAILED(result))
    {
        reachable_ = false;
        unreachableReason_ = CurrentErrorText();
        return result;
    }
    return serviceDescription_ ? Store(dirty_, true) : E_FAIL;
}
CATCH_RETURN()

HRESULT MapServerREST::FetchServiceInfo() noexcept
try
{
    const auto send = [this] {
        return SendResourceRequest({}, {}, RequestKind::Resource, NewParameters(), nullptr, &serviceDescription_);
    };
    HRESULT result = send();
    if ((result == E_SERVICE_ACCESS_DENIED || result == E_SERVICE_TOKEN_REQUIRED) && !tokenApplied_)
    {
        RETURN_IF_FAILED(RefreshCredentials());
        result = send();
    }
    RETURN_IF_FAILED(result);

    const std::vector<Variant> tileServers = Json::Values(Json::Array(serviceDescription_, L"tileServers"));
    if (!tileServers.empty() && !TextOf(tileServers.front()).empty())
        tileBaseUrl_ = TextOf(tileServers.front());
    return S_OK;
}
CATCH_RETURN()

// Opening a connection to the server gives the host its chance to sign in.
HRESULT MapServerREST::RefreshCredentials()
{
    if (parsedUrl_.serverURL.empty())
        return S_FALSE;

    const auto properties = PropertiesOrNew(As<IRequestHandler>(sender_));
    // Credentials that were meant for another server must not be turned to this one.
    if (const String owner = PropertyText(properties, L"URL"); !owner.empty() && !IsSameOrigin(owner, serviceUrl_))
        return S_FALSE;
    RETURN_IF_FAILED(SetProperty(properties, L"URL", parsedUrl_.serverURL));

    const auto name = Create<IServerConnectionName>(CLSID_ServerConnectionName);
    RETURN_IF_FAILED(name->put_ConnectionProperties(properties));
    serverObject_ = As<IServerConnectionHandler>(Get(Require<IName>(name), &IName::Open));
    sender_ = nullptr;
    SetUpRequestHandler();
    return S_OK;
}
