#include "core/NameText.h"

#include "platform/ServerNames.h"

namespace
{

class ServerConnection final : public Component<IServerConnectionHandler, IServerConnectionFullName,
                                                IServerObjectURLSource, IServerConnectionURLs>
{
public:
    ServerConnection(IName* name, IPropertySet* properties)
        : name_(name), properties_(properties), sender_(Create<IRequestHandler>(CLSID_ServiceConnection))
    {
        sender_->put_ConnectionProperties(properties);
    }

    HRESULT get_RequestHandler(IRequestHandler** handler) noexcept override { return Answer(handler, sender_); }
    HRESULT get_FullName(IName** name) noexcept override { return Answer(name, name_); }

    HRESULT GetServerObjectURL(IServerObjectName* name, BSTR* url) noexcept override
    try
    {
        RETURN_IF_FAILED(ClearOut(url));
        if (const String own = Get(name, &IServerObjectName::get_URL); !own.empty())
            return Answer(url, own);

        const String server = PropertyText(properties_, L"URL");
        if (server.empty())
            return Fail(E_FAIL, L"the server connection has no URL");
        return Answer(url, Format(L"%s/%s/%s", TrimEnd(server, L"/"),
                                  PercentEncode(Get(name, &IServerObjectName::get_Name), L"/"),
                                  Get(name, &IServerObjectName::get_Type)));
    }
    CATCH_RETURN()

    // These servers manage replicas at the service's own address.
    HRESULT GetServiceURL(ServiceEndpoint, IServerObjectName* name, BSTR* url) noexcept override
    {
        return GetServerObjectURL(name, url);
    }

private:
    const ComPtr<IName> name_;
    const ComPtr<IPropertySet> properties_;
    const ComPtr<IRequestHandler> sender_;
};

class ServerConnectionName final
    : public ValueObject<ServerConnectionName, CLSID_ServerConnectionName, NameText, IServerConnectionName,
                         IServerConnectionKind, IServerConnectionProgID>
{
public:
    HRESULT get_ProgID(BSTR* progId) noexcept override { return Answer(progId, L"tolmPlatform.ServerConnectionName"); }

    HRESULT get_ConnectionProperties(IPropertySet** properties) noexcept override
    {
        RETURN_IF_FAILED(properties_ ? S_OK : Create(CLSID_PropertySet, &properties_));
        return Answer(properties, properties_);
    }

    HRESULT put_ConnectionProperties(IPropertySet* properties) noexcept override
    {
        return Store(properties_, properties);
    }

    HRESULT get_ConnectionKind(ConnectionKind* kind) noexcept override
    try
    {
        return Answer(kind, Names(L"MACHINE") ? ConnectionKind::LocalNetwork : ConnectionKind::Internet);
    }
    CATCH_RETURN()

    HRESULT get_ConnectionType(ConnectionKind* type) noexcept override
    try
    {
        return Names(L"RESTURL") && !Names(L"URL") ? Answer(type, ConnectionKind::Rest) : get_ConnectionKind(type);
    }
    CATCH_RETURN()

    HRESULT Open(IUnknown** connection) noexcept override
    try
    {
        RETURN_IF_FAILED(ClearOut(connection));
        return Answer(connection, Make<ServerConnection>(this, properties_)->ControllingUnknown());
    }
    CATCH_RETURN()

    auto Values() noexcept { return std::tie(nameString_, properties_); }

private:
    bool Names(TextView property) const { return !PropertyText(properties_, property).empty(); }

    ComPtr<IPropertySet> properties_;
};

class ServerObjectName final
    : public ValueObject<ServerObjectName, CLSID_ServerObjectName, NameText, IServerObjectName2>
{
public:
    HRESULT put_Name(BSTR name) noexcept override { return Store(name_, name); }
    HRESULT get_Name(BSTR* name) noexcept override { return Answer(name, name_); }
    HRESULT put_Type(BSTR type) noexcept override { return Store(type_, type); }
    HRESULT get_Type(BSTR* type) noexcept override { return Answer(type, type_); }
    HRESULT put_URL(BSTR url) noexcept override { return Store(url_, url); }
    HRESULT get_URL(BSTR* url) noexcept override { return Answer(url, url_); }
    HRESULT get_ConnectionName(IServerConnectionName** name) noexcept override { return Answer(name, connection_); }
    HRESULT putref_ConnectionName(IServerConnectionName* name) noexcept override { return Store(connection_, name); }
    HRESULT put_Capabilities(BSTR capabilities) noexcept override { return Store(capabilities_, capabilities); }
    HRESULT get_Capabilities(BSTR* capabilities) noexcept override { return Answer(capabilities, capabilities_); }

    HRESULT Open(IUnknown** object) noexcept override
    try
    {
        RETURN_IF_FAILED(ClearOut(object));
        const auto connection = Get(Require<IName>(connection_), &IName::Open);
        if (type_ != L"MapServer" && type_ != L"FeatureServer")
            return Answer(object, connection);

        BString url;
        RETURN_IF_FAILED(Require<IServerObjectURLSource>(connection)->GetServerObjectURL(this, &url));
        const auto sender =
            Get(Require<IServerConnectionHandler>(connection), &IServerConnectionHandler::get_RequestHandler);
        const auto client =
            Create<IServerObjectClient>(type_ == L"MapServer" ? CLSID_MapServerClient : CLSID_FeatureServerClient);
        RETURN_IF_FAILED(client->Connect(this, url, As<IServiceRequest>(sender)));
        return Answer(object, client);
    }
    CATCH_RETURN()

    auto Values() noexcept { return std::tie(nameString_, name_, type_, url_, capabilities_, connection_); }

private:
    String name_;
    String type_;
    String url_;
    String capabilities_;
    ComPtr<IServerConnectionName> connection_;
};

const Served<ServerConnectionName> serverConnectionName(CLSID_ServerConnectionName);
const Served<ServerObjectName> serverObjectName(CLSID_ServerObjectName);

} // namespace

ComPtr<IServerObjectName2> MakeServerObjectName(TextView serviceUrl, TextView user, TextView password)
{
    ServiceURLInfo parsed;
    if (!IsHttpUrl(serviceUrl) || !parsed.ParseURLInfo(serviceUrl))
        throw ComFailure{Fail(E_INVALIDARG, L"the address is not of the form SERVER/rest/services/NAME/TYPE")};

    const auto connection = Make<ServerConnectionName>();
    const auto properties = Get(connection, &IServerConnectionName::get_ConnectionProperties);
    ThrowIfFailed(SetProperty(properties, L"URL", parsed.serverURL));
    if (!user.empty())
    {
        ThrowIfFailed(SetProperty(properties, L"USER", user));
        ThrowIfFailed(SetProperty(properties, L"PASSWORD", password));
    }

    const auto name = Make<ServerObjectName>();
    ThrowIfFailed(name->put_Name(BString(parsed.serviceName)));
    ThrowIfFailed(name->put_Type(BString(parsed.serviceType)));
    ThrowIfFailed(name->put_URL(BString(parsed.serviceURL)));
    ThrowIfFailed(name->putref_ConnectionName(connection));
    return name;
}

ComPtr<IPropertySet> ConnectionPropertiesOf(IServerObjectName* name)
{
    return TryGet(TryGet(name, &IServerObjectName::get_ConnectionName),
                  &IServerConnectionName::get_ConnectionProperties);
}
