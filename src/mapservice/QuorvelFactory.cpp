#include "mapservice/QuorvelFactory.h"

#include "framework/Enumerators.h"
#include "plexa/MapService.h"

namespace
{

bool IsRestConnection(IServerObjectName* name)
{
    const auto kind = As<IServerConnectionKind>(TryGet(name, &IServerObjectName::get_ConnectionName));
    return TryGet(kind, &IServerConnectionKind::get_ConnectionType) == ConnectionKind::Rest;
}

String ServiceUrlUnder(TextView restUrl, TextView serviceName)
{
    const TextView services = L"/services";
    String url = TrimEnd(restUrl, L"/");
    const size_t slash = url.rfind(L'/');
    if (slash != String::npos && slash > 0 && !EndsWithNoCase(url, services))
        url += services;
    return Concat(url, L'/', serviceName, L"/MapServer");
}

// Empty when the connection cannot tell. A "RESTURL" is used up: from then on the name has the address.
String TakeServiceUrl(IServerObjectName* name, IServerConnectionName* connection, IPropertySet* properties)
{
    if (const Variant restUrl = PropertyOf(properties, L"RESTURL"); restUrl.vt == VT_BSTR)
    {
        properties->RemoveProperty(BString(L"RESTURL"));
        return ServiceUrlUnder(TextOf(restUrl), Get(name, &IServerObjectName::get_Name));
    }
    BString url;
    if (const auto source = As<IServerObjectURLSource>(TryGet(As<IName>(connection), &IName::Open)))
        source->GetServerObjectURL(name, &url);
    return url.Text();
}

// Null when it cannot connect.
ComPtr<ILayer> CreateRESTLayer(IServerObjectName* name)
{
    const auto connection = TryGet(name, &IServerObjectName::get_ConnectionName);
    ComPtr<IDataLayer> layer;
    if (!connection || FAILED(Create(CLSID_MapServerRESTLayer, &layer)))
        return nullptr;
    const auto properties = TryGet(connection, &IServerConnectionName::get_ConnectionProperties);
    Require<IRESTServiceLayerImpl>(layer)->putref_ConnectionProperties(properties);
    if (const String url = TakeServiceUrl(name, connection, properties); !url.empty())
        name->put_URL(BString(url));

    VARIANT_BOOL connected = VARIANT_FALSE;
    return SUCCEEDED(layer->Connect(As<IName>(name), &connected)) ? As<ILayer>(layer) : nullptr;
}

} // namespace

HRESULT QuorvelFactory::CanCreate(IUnknown* object, VARIANT_BOOL* canCreate) noexcept
try
{
    RETURN_IF_FAILED(ClearOut(canCreate));
    const auto name = As<IServerObjectName>(object);
    return name ? Answer(canCreate, TryGet(name, &IServerObjectName::get_Type) == L"MapServer") : S_FALSE;
}
CATCH_RETURN()

HRESULT QuorvelFactory::Create(IUnknown* object, IEnumLayer** layers) noexcept
try
{
    RETURN_IF_FAILED(ClearOut(layers));
    const auto name = As<IServerObjectName>(object);
    if (!name)
        return S_FALSE;

    ComPtr<ILayer> layer = IsRestConnection(name) ? CreateRESTLayer(name) : nullptr;
    if (!layer)
    {
        const auto quorvel = ::Create<IQuorvel>(CLSID_Quorvel);
        const HRESULT result = quorvel->ServerConnect(name, BString(L""));
        layer = SUCCEEDED(result) ? As<ILayer>(quorvel) : CreateRESTLayer(name);
        if (!layer)
            return Fail(result, LoadText(IDS_COULD_NOT_CONNECT));
    }
    return Answer(layers, Make<SimpleEnumerator<IEnumLayer, ILayer>>(std::array{layer}));
}
CATCH_RETURN()
