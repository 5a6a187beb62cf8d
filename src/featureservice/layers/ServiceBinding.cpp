/*
 * Connects a ServiceState to its service and opens the service's classes through it. BindToService
 * has to come first, since it finds the address and the connection without which
 * OpenServiceWorkspace fails; the workspace in turn is what classes are opened from by id. A class
 * opened here gets the state's connection through its dataset helper before it is handed out.
 * ReattachServiceClasses goes through the same opening functions after a load, with the ids kept
 * in the edit extensions of the layers and tables.
 */
#include "featureservice/layers/ServiceState.h"

#include "featureservice/offline/ServiceMembers.h"

namespace
{

// Opening the service object asks the service for its description. One that is silent, or cannot be reached, would
// have every later request of the bind wait out its time-out too.
bool QueryServiceConnectionFlag(const ServiceState& state, IServerObjectName2* name)
{
    ComPtr<IUnknown> service;
    try
    {
        service = SendWithinReach(state.connection, state.serviceUrl,
                                  [&] { return Get(Require<IName>(name), &IName::Open); });
    }
    catch (const ComFailure& failure)
    {
        // Other failures are swallowed: service stays null and the bind goes on.
        if (IsOutOfReach(failure.code))
            throw;
    }
    const auto info = TryGet(As<IFeatureServerFlags>(service), &IFeatureServerFlags::get_ServerInfo);
    return TryGet(info, &IFeatureServerInfo::get_SyncEnabled) == VARIANT_TRUE;
}

bool IsFederated(TextView serviceUrl)
{
    // A service whose information cannot be read counts as not federated.
    RestInfo info;
    bool federated = false;
    if (SUCCEEDED(ServiceUtilities::GetRestInfoForService(serviceUrl, info)))
        ServiceUtilities::IsFederatedWithCurrentPortal(info, federated);
    return federated;
}

// A user without credentials of their own signs in to a federated service through the portal.
void SetupServiceCredentials(const ServiceState& state)
{
    auto properties = TryGet(state.connection, &IServiceConnection::get_ConnectionProperties);
    if (!properties)
        properties = Create<IPropertySet>(CLSID_PropertySet);

    const Variant user = PropertyOf(properties, L"USER");
    // An empty USER still counts as credentials when PASSWORD is a string. An empty USER without
    // one, or no USER at all, does not.
    const bool hasCredentials =
        user.vt == VT_BSTR && (!TextOf(user).empty() || PropertyOf(properties, L"PASSWORD").vt == VT_BSTR);
    // The service is asked whether it is federated only when the user has no credentials, which
    // spares the others a request.
    if (!hasCredentials && IsFederated(state.serviceUrl))
        SetProperty(properties, L"TOKENPROVIDERTYPE", L"VORN");
    // Needed even when nothing was added, since a set created above is not yet attached to the
    // connection.
    state.connection->put_ConnectionProperties(properties);
}

// For interfaces that the step cannot do without: a missing one becomes E_FAIL.
template <class Interface>
ComPtr<Interface> Expect(IUnknown* object)
{
    auto answer = As<Interface>(object);
    if (!answer)
        throw ComFailure{E_FAIL};
    return answer;
}

// The member pointer picks the opening method, so that feature classes and tables share the same
// steps.
template <class Class>
ComPtr<Class> OpenServiceClass(const ServiceState& state, TextView id,
                               HRESULT (IFeatureWorkspace::*open)(BSTR, Class**) noexcept)
{
    ComPtr<Class> serviceClass;
    ThrowIfFailed((Expect<IFeatureWorkspace>(state.serviceWorkspace).Get()->*open)(BString(id), &serviceClass));
    ThrowIfFailed(DatasetHelperOf(serviceClass)->putref_Connection(state.connection));
    return serviceClass;
}

// Leaves the meaning of an empty id to the caller: ReattachServiceClasses skips such a member,
// GetServiceClassId throws.
String ServiceClassIdOrEmpty(IUnknown* layerOrTable)
{
    return TryGet(FindExtension<IFeatureServiceLayerEditExtension>(layerOrTable),
                  &IFeatureServiceLayerEditExtension::get_ServiceLayerId);
}

} // namespace

// Fills the state step by step, so a throw leaves behind what was set before it. The connection
// and serviceUrl must be in place before QueryServiceConnectionFlag, which sends through both.
String BindToService(ServiceState& state, IUnknown* serverObjectName)
{
    state.serverObjectName = As<IServerObjectName2>(serverObjectName);
    const auto name = Expect<IServerObjectName2>(serverObjectName);
    const auto server = Get(Expect<IName>(Get(name, &IServerObjectName::get_ConnectionName)), &IName::Open);

    const auto urls = Expect<IServerConnectionURLs>(server);
    // The server's own request handler is preferred; a new connection is made only when it offers
    // none that can be used.
    if (const auto sender = As<IServerConnectionHandler>(server))
        state.connection = As<IServiceConnection>(TryGet(sender, &IServerConnectionHandler::get_RequestHandler));
    if (!state.connection)
        state.connection = Create<IServiceConnection>(CLSID_ServiceConnection);

    BString replicaUrl;
    BString restUrl;
    // The result is not checked, because a service may do without this endpoint: an empty address
    // means no sync. The REST address is required.
    urls->GetServiceURL(ServiceEndpoint::Replicas, name, &replicaUrl);
    ThrowIfFailed(urls->GetServiceURL(ServiceEndpoint::Rest, name, &restUrl));
    if (restUrl.empty())
        throw ComFailure{E_FAIL};

    state.serviceUrl = restUrl.Text();
    // Without a replica address the service is not asked at all, and syncEnabled keeps its value.
    if (!replicaUrl.empty() && QueryServiceConnectionFlag(state, name))
    {
        state.syncEnabled = true;
        state.replicaServiceUrl = replicaUrl.Text();
    }
    SetupServiceCredentials(state);
    return Get(name, &IServerObjectName::get_Name);
}

void OpenServiceWorkspace(ServiceState& state)
{
    if (state.serviceUrl.empty() || !state.connection)
        throw ComFailure{E_FAIL};
    ComPtr<IWorkspace> workspace;
    ThrowIfFailed(Create<IWorkspaceFactory2>(CLSID_FeatureServiceWorkspaceFactory)
                      ->OpenFromString(BString(Concat(L"DATABASE=", state.serviceUrl)), nullptr, &workspace));
    state.serviceWorkspace = workspace;

    const auto helper = Get(Expect<IPlugInWorkspaceAccess>(workspace), &IPlugInWorkspaceAccess::get_WorkspaceHelper);
    ThrowIfFailed(Expect<IFeatureServiceWorkspaceHelperImpl>(helper)->SetConnection(state.connection));
}

// A discard by an older version took the ids off the layers. Those stay as they were saved, and the document still
// loads. So does a class that the service cannot give now: it keeps what it was saved with, its local class when
// offline and else none, as when the whole service cannot be reached. The user is told why an online one shows
// nothing.
void ReattachServiceClasses(const ServiceState& state)
{
    const auto reattach = [&](IUnknown* member, auto open, auto show) {
        try
        {
            // The class is opened even when offline, because opening is what gives it the
            // connection; only showing it depends on isOffline. The try surrounds one member, so a
            // failure does not keep the next from being reattached.
            if (const String id = ServiceClassIdOrEmpty(member); !id.empty())
                if (const auto serviceClass = open(state, id); !state.isOffline)
                    ThrowIfFailed(show(serviceClass.Get()));
        }
        catch (const ComFailure&)
        {
            if (!state.isOffline)
                Warn(Format(L"%s shows nothing, since the service cannot give it: %s", ServiceMember(member).Name(),
                            CurrentErrorText()));
        }
    };
    for (IFeatureLayer* layer : state.layers)
        reattach(layer, OpenServiceFeatureClass, [&](IFeatureClass* open) { return layer->putref_FeatureClass(open); });
    for (IStandaloneTable* table : state.tables)
        reattach(table, OpenServiceTable, [&](ITable* open) { return table->putref_Table(open); });
}

ComPtr<IFeatureClass> OpenServiceFeatureClass(const ServiceState& state, TextView id)
{
    return OpenServiceClass(state, id, &IFeatureWorkspace::OpenFeatureClass);
}

ComPtr<ITable> OpenServiceTable(const ServiceState& state, TextView id)
{
    return OpenServiceClass(state, id, &IFeatureWorkspace::OpenTable);
}

ComPtr<IFeatureServiceDatasetHelperImpl> DatasetHelperOf(IUnknown* serviceClass)
{
    return Expect<IFeatureServiceDatasetHelperImpl>(
        Get(Expect<IPlugInClassAccess>(serviceClass), &IPlugInClassAccess::get_DatasetHelper));
}

String LocalFieldName(IUnknown* serviceClass, TextView serviceName)
{
    BString localName;
    ThrowIfFailed(DatasetHelperOf(serviceClass)->GetValidatedFieldName(BString(serviceName), &localName));
    return localName.Text();
}

String GetServiceClassId(IUnknown* layerOrTable)
{
    // A null argument gives E_INVALIDARG, which tells it apart from a member without an id.
    if (!layerOrTable)
        throw ComFailure{E_INVALIDARG};
    String id = ServiceClassIdOrEmpty(layerOrTable);
    if (id.empty())
        throw ComFailure{E_FAIL};
    return id;
}
