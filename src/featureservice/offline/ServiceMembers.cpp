#include "ServiceMembers.h"

#include "platform/PlugIn.h"
#include "platform/ReplicaClient.h"

namespace
{

// By the name of the class that was shown before.
using Successors = std::map<String, ComPtr<IObjectClass>, LessNoCase>;

ComPtr<IRelationshipClass> Rebuilt(IRelationshipClass* old, IObjectClass* origin, const Successors& successors)
{
    const auto destination = successors.find(DatasetNameOf(Get(old, &IRelationshipClass::get_DestinationClass)));
    if (destination == successors.end())
        throw ComFailure{E_FAIL};

    const auto text = [&](auto getter) { return BString(Get(old, getter)); };
    ComPtr<IRelationshipClass> rebuilt;
    ThrowIfFailed(Create<IRelationshipClassFactory>(CLSID_RelationshipClassFactory)
                      ->Open(BString(DatasetNameOf(old)), origin, text(&IRelationshipClass::get_OriginPrimaryKey),
                             destination->second, text(&IRelationshipClass::get_DestinationPrimaryKey),
                             text(&IRelationshipClass::get_ForwardLabel), text(&IRelationshipClass::get_BackwardLabel),
                             Get(old, &IRelationshipClass::get_Cardinality), &rebuilt));
    return rebuilt;
}

void SetupLocalRelationships(const ServiceMember& member, const Successors& successors)
{
    const auto sink = As<IRelationshipClassSink>(member.Object());
    const auto classes =
        TryGet(As<IRelationshipCollection>(member.Object()), &IRelationshipCollection::get_RelationshipClasses);
    for (IRelationshipClass* old : Remaining<IRelationshipClass>(sink ? classes : nullptr))
    {
        try
        {
            ThrowIfFailed(sink->AddRelationshipClass(Rebuilt(old, Require<IObjectClass>(member.Shown()), successors)));
            sink->RemoveRelationshipClass(old);
        }
        catch (const ComFailure&)
        {
            // One that leads out of the service keeps its place.
        }
    }
}

template <class Interface>
ComPtr<Interface> OpenName(IUnknown* name, TextView what)
{
    const auto opened = name ? As<Interface>(Get(Require<IName>(name), &IName::Open)) : nullptr;
    if (!opened)
        Refuse(Concat(L"there is no ", what));
    return opened;
}

} // namespace

ServiceMember::ServiceMember(IUnknown* layerOrTable) : object_(layerOrTable), layer_(As<IFeatureLayer>(layerOrTable))
{
    if (!layer_)
        table_ = Require<IStandaloneTable>(layerOrTable);
}

String ServiceMember::Name() const
{
    return layer_ ? Get(layer_, &ILayer::get_Name) : Get(table_, &IStandaloneTable::get_Name);
}

ComPtr<IFeatureServiceLayerEditExtension> ServiceMember::Extension() const
{
    return FindExtension<IFeatureServiceLayerEditExtension>(object_);
}

String ServiceMember::ServiceId() const
{
    if (!Extension())
        Refuse(Format(L"%s no longer belongs to the service", Name()));
    return GetServiceClassId(object_);
}

ComPtr<ITable> ServiceMember::Shown() const
{
    return layer_ ? Require<ITable>(Get(layer_, &IFeatureLayer::get_FeatureClass))
                  : Require<ITable>(Get(table_, &IStandaloneTable::get_Table));
}

void ServiceMember::Show(ITable* table) const
{
    ThrowIfFailed(layer_ ? layer_->putref_FeatureClass(Require<IFeatureClass>(table)) : table_->putref_Table(table));
}

ComPtr<ITable> ServiceMember::OpenServiceClass() const
{
    const auto extension = Extension();
    const auto name = !extension ? nullptr
                      : layer_   ? Get(extension, &IFeatureServiceLayerEditExtension::get_FeatureClassName)
                                 : Get(extension, &IFeatureServiceLayerEditExtension::get_TableName);
    try
    {
        return name ? OpenName<ITable>(name, L"such class in the service") : nullptr;
    }
    catch (const ComFailure& failure)
    {
        Refuse(Format(L"the service cannot give %s: %s", Name(), CurrentErrorText()), failure.code);
    }
}

std::vector<ServiceMember> MembersOf(const ServiceState& state)
{
    std::vector<ServiceMember> members;
    for (ILayer* layer : state.layers)
        members.emplace_back(layer);
    for (IStandaloneTable* table : state.tables)
        members.emplace_back(table);
    return members;
}

void ShowClasses(std::span<const ServiceMember> members, std::span<const ComPtr<ITable>> classes)
{
    std::vector<ComPtr<ITable>> before;
    Successors successors;
    try
    {
        for (size_t index = 0; index < members.size(); ++index)
        {
            before.push_back(members[index].Shown());
            ITable* const next = classes[index] ? classes[index] : before.back();
            successors[DatasetNameOf(before.back())] = Require<IObjectClass>(next);
            members[index].Show(next);
        }
    }
    catch (...)
    {
        for (size_t index = 0; index < before.size(); ++index)
            members[index].Show(before[index]);
        throw;
    }
    for (const ServiceMember& member : members)
        SetupLocalRelationships(member, successors);
}

String DatasetNameOf(IUnknown* dataset)
{
    return Get(Require<IDataset>(dataset), &IDataset::get_Name);
}

ComPtr<IAttachment> LoadAttachment(IAttachmentManager* manager, long id)
{
    ComPtr<IEnumAttachment> found;
    ThrowIfFailed(manager->GetAttachmentsByAttachmentIds(MakeLongArray({&id, 1}), VARIANT_FALSE, &found));
    auto attachment = Get(found, &IEnumAttachment::Next);
    if (!attachment)
        Refuse(Format(L"there is no attachment %d", id));
    return attachment;
}

IWorkspace* OpenLocalWorkspace(ServiceState& state)
{
    if (!state.localWorkspace)
        state.localWorkspace = OpenName<IWorkspace>(state.localWorkspaceName, L"local copy");
    return state.localWorkspace;
}

ComPtr<IServiceReplicas> OpenReplicaServer(ServiceState& state)
{
    // Opening it asks the service for its description.
    if (!state.replicaServer)
        state.replicaServer = SendWithinReach(state.connection, state.serviceUrl, [&] {
            return OpenName<IServiceReplicas>(state.serverObjectName, L"service that keeps replicas");
        });
    return state.replicaServer;
}

ComPtr<IJSONObject> AskService(const ServiceState& state, TextView resource, IJSONObject* parameters)
{
    return RequestJson(state.connection, Concat(state.serviceUrl, L"/", resource), parameters);
}

void Refuse(TextView reason, HRESULT code)
{
    throw ComFailure{Fail(code, reason)};
}

void Warn(TextView text)
{
    // A reporter that takes no text cannot word these warnings, and none of its own codes says as much.
    if (const auto reporter = As<IWarningReporter2>(Create<IWarningReporter>(CLSID_WarningReporter)))
        ThrowIfFailed(reporter->ReportWarningText(BString(text)));
}
