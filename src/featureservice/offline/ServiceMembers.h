// The layers and standalone tables of a service, treated alike. All of this throws its failure.
#pragma once

#include "featureservice/datasource/ServiceRequests.h"
#include "featureservice/layers/ServiceState.h"

class ServiceMember
{
public:
    explicit ServiceMember(IUnknown* layerOrTable);

    IUnknown* Object() const noexcept { return object_; }
    bool IsLayer() const noexcept { return layer_ != nullptr; }
    String Name() const;
    String ServiceId() const;
    ComPtr<IFeatureServiceLayerEditExtension> Extension() const;

    // The class that it shows now, local or the service's.
    ComPtr<ITable> Shown() const;
    void Show(ITable* table) const;
    // The class that it was built from; null without an extension that names one.
    ComPtr<ITable> OpenServiceClass() const;

private:
    ComPtr<IUnknown> object_;
    ComPtr<IFeatureLayer> layer_;
    ComPtr<IStandaloneTable> table_;
};

// The layers, then the tables.
std::vector<ServiceMember> MembersOf(const ServiceState& state);

// Points each member at the class in its place, or none of them, and has their relationship classes follow. A member
// whose class is null stays as it is.
void ShowClasses(std::span<const ServiceMember> members, std::span<const ComPtr<ITable>> classes);

String DatasetNameOf(IUnknown* dataset);
// With its bytes.
ComPtr<IAttachment> LoadAttachment(IAttachmentManager* manager, long id);

// What a loaded document has only the names of. Both are kept in the state.
IWorkspace* OpenLocalWorkspace(ServiceState& state);
ComPtr<IServiceReplicas> OpenReplicaServer(ServiceState& state);

// The answer of a resource below the service.
ComPtr<IJSONObject> AskService(const ServiceState& state, TextView resource, IJSONObject* parameters);

[[noreturn]] void Refuse(TextView reason, HRESULT code = E_FAIL);

// For the user to see once the operation is over, whatever its outcome.
void Warn(TextView text);
