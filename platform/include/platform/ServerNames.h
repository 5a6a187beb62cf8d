// The names of servers and of their services. Both kinds answer IName and IClone, and can be saved and loaded.
#pragma once

#include "platform/Net.h"

enum class ConnectionKind : long
{
    LocalNetwork = 1,
    Internet = 2,
    Rest = 3,
};

// Its properties are the sender's, with "URL" = "SERVER/rest/services". Opening it sends nothing, and gives a
// connection that answers IServerConnectionHandler, IServerConnectionFullName and IServerObjectURLSource.
inline constexpr CLSID CLSID_ServerConnectionName = Guid("CBA35C3F-EDEF-408F-8B51-510784C78EB9");

struct COM_INTERFACE(IServerConnectionName, IUnknown, "298CCE6A-4D86-40EE-8F4A-BEBC419B9A4D")
{
    // The set itself, not a copy; never null.
    virtual HRESULT get_ConnectionProperties(IPropertySet** properties) noexcept = 0;
    virtual HRESULT put_ConnectionProperties(IPropertySet* properties) noexcept = 0;
    // LocalNetwork when the properties name a "MACHINE", else Internet.
    virtual HRESULT get_ConnectionKind(ConnectionKind* kind) noexcept = 0;
};

struct COM_INTERFACE(IServerConnectionKind, IUnknown, "9FE30BFC-AA29-4763-BCC4-D9C1256427EA")
{
    // Rest when the properties name a "RESTURL" and no "URL", else the connection kind.
    virtual HRESULT get_ConnectionType(ConnectionKind* type) noexcept = 0;
};

struct COM_INTERFACE(IServerConnectionProgID, IUnknown, "C65DC76B-B454-4B35-83EC-E9082B57A56F")
{
    // Of the class that makes such connections.
    virtual HRESULT get_ProgID(BSTR* progId) noexcept = 0;
};

// Opening it gives a new object of the class that serves its type, connected through IServerObjectClient.
inline constexpr CLSID CLSID_ServerObjectName = Guid("6C22971C-D450-4B4D-9422-EE96A40FACC5");

struct COM_INTERFACE(IServerObjectName, IUnknown, "436BD37C-FE61-4A2E-9D74-1AE6FC8D654D")
{
    virtual HRESULT put_Name(BSTR name) noexcept = 0;
    virtual HRESULT get_Name(BSTR* name) noexcept = 0;
    virtual HRESULT put_Type(BSTR type) noexcept = 0;
    virtual HRESULT get_Type(BSTR* type) noexcept = 0;
    virtual HRESULT put_URL(BSTR url) noexcept = 0;
    virtual HRESULT get_URL(BSTR* url) noexcept = 0;
    virtual HRESULT get_ConnectionName(IServerConnectionName** name) noexcept = 0;
    virtual HRESULT putref_ConnectionName(IServerConnectionName* name) noexcept = 0;
};

struct COM_INTERFACE(IServerObjectName2, IServerObjectName, "2F311F9A-50F9-45D4-9553-D781A08445E8")
{
    virtual HRESULT put_Capabilities(BSTR capabilities) noexcept = 0;
    virtual HRESULT get_Capabilities(BSTR* capabilities) noexcept = 0;
};

struct COM_INTERFACE(IServerConnectionHandler, IUnknown, "78DADF02-5A2B-4AF8-A960-A3DF3B95A5FB")
{
    // The connection's ServiceConnection.
    virtual HRESULT get_RequestHandler(IRequestHandler** handler) noexcept = 0;
};

struct COM_INTERFACE(IServerConnectionFullName, IUnknown, "E6CCE86A-7D7E-4597-A433-DBEDBA88AB39")
{
    virtual HRESULT get_FullName(IName** name) noexcept = 0;
};

struct COM_INTERFACE(IServerObjectURLSource, IUnknown, "B291FD85-B247-4AB0-85D0-2244688936FD")
{
    // The service's REST address: the name's own URL, or else the one made of the connection's.
    virtual HRESULT GetServerObjectURL(IServerObjectName* name, BSTR* url) noexcept = 0;
};

enum class ServiceEndpoint : long
{
    Replicas = 0,
    Rest = 1,
};

struct COM_INTERFACE(IServerConnectionURLs, IUnknown, "70E3C5A9-1B84-4DF6-9A27-C4F860B2D53E")
{
    virtual HRESULT GetServiceURL(ServiceEndpoint endpoint, IServerObjectName* name, BSTR* url) noexcept = 0;
};

// The classes that names of type "MapServer" and "FeatureServer" open as. Any other opens as its connection.
inline constexpr CLSID CLSID_FeatureServerClient = Guid("A5D0487E-C329-4B16-8F7B-3E92D6A1C084");
inline constexpr CLSID CLSID_MapServerClient = Guid("1B7F5EF9-B860-4FB1-AFFB-407B92B9821D");

struct COM_INTERFACE(IServerObjectClient, IUnknown, "8EA6D1BF-6B7C-4321-8181-B5F8F0C77503")
{
    // Fails when the service cannot be reached. It gives the name the service's capabilities.
    virtual HRESULT Connect(IServerObjectName2* name, BSTR serviceUrl, IServiceRequest* sender) noexcept = 0;
};

struct COM_INTERFACE(IFeatureServerInfo, IUnknown, "2B68F1D4-95A7-4C30-BE52-08D7A34C9F61")
{
    virtual HRESULT get_SyncEnabled(VARIANT_BOOL* enabled) noexcept = 0;
};

struct COM_INTERFACE(IFeatureServerFlags, IUnknown, "E19C4B70-6AD3-4825-A7F4-5B3C80E6D2A9")
{
    virtual HRESULT get_ServerInfo(IFeatureServerInfo** info) noexcept = 0;
};

// The name of the service at a REST address, on a connection with these credentials. Throws, with the reason as the
// thread's error text, for an address of another form.
PLATFORM_API ComPtr<IServerObjectName2> MakeServerObjectName(TextView serviceUrl, TextView user = {},
                                                             TextView password = {});

// The properties of the name's connection; null when a link is missing.
PLATFORM_API ComPtr<IPropertySet> ConnectionPropertiesOf(IServerObjectName* name);
