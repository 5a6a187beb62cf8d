// What the edit extension knows of its service, and the steps that work on it. The steps throw their failures.
#pragma once

#include "platform/ReplicaClient.h"
#include "plexa/FeatureService.h"

struct ServiceCapabilities
{
    bool canQuery = false;
    bool canCreate = false;
    bool canUpdate = false;
    bool canDelete = false;
    bool canEdit = false;

    bool AllowsChanges() const noexcept { return canCreate || canUpdate || canDelete; }
};

struct ServiceState
{
    ComPtr<IServerObjectName2> serverObjectName;
    // Adds the user's credentials to every request.
    ComPtr<IServiceConnection> connection;
    String serviceUrl;
    String replicaServiceUrl;
    // The server keeps the replica; otherwise the local copy tracks its own changes.
    bool syncEnabled = false;
    bool keepOfflineOnSync = false;
    std::vector<ComPtr<IFeatureLayer>> layers;
    std::vector<ComPtr<IStandaloneTable>> tables;
    ComPtr<IWorkspace> serviceWorkspace;
    ServiceCapabilities capabilities;
    bool capabilitiesUnread = true;
    // When not empty, only the layer or table with this id is built.
    String layerIdFilter;

    bool isOffline = false;
    ComPtr<IName> localWorkspaceName;
    ComPtr<IWorkspace> localWorkspace;
    String replicaName;
    // Both are found when first needed.
    ComPtr<IReplica> localReplica;
    ComPtr<IServiceReplicas> replicaServer;
};

// Finds the service's address, its sender and whether it is sync-enabled. Gives the service's name.
String BindToService(ServiceState& state, IUnknown* serverObjectName);
void OpenServiceWorkspace(ServiceState& state);
// After a load: gives the service's classes the connection and, unless offline, shows them again.
void ReattachServiceClasses(const ServiceState& state);

// The service's class with that id, reading through the state's connection.
ComPtr<IFeatureClass> OpenServiceFeatureClass(const ServiceState& state, TextView id);
ComPtr<ITable> OpenServiceTable(const ServiceState& state, TextView id);
// The helper behind a class of the service; E_FAIL for any other class.
ComPtr<IFeatureServiceDatasetHelperImpl> DatasetHelperOf(IUnknown* serviceClass);
// What the field checker made of the service's name of a field.
String LocalFieldName(IUnknown* serviceClass, TextView serviceName);
// The id that a layer or standalone table has in its service; E_FAIL when it carries none.
String GetServiceClassId(IUnknown* layerOrTable);

void BuildServiceLayers(ServiceState& state, IGroupLayer* groupLayer);
// Gives the tables that this call has built.
std::vector<ComPtr<ITable>> BuildServiceTables(ServiceState& state);
void BuildServiceRelationships(const ServiceState& state);
