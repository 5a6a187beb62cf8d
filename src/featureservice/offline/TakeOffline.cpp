#include "TakeOffline.h"

#include "ClassCopy.h"
#include "LocalNames.h"
#include "LocalSchema.h"
#include "ReplicaNotes.h"
#include "platform/Files.h"
#include "platform/ReplicaClient.h"
#include "platform/ServerProxy.h"

namespace
{

constexpr TextView localReplicaName = L"replica";

ComPtr<IWorkspace> WorkspaceToFill(ILayer* groupLayer, IUnknown* given)
{
    if (!given)
        return CreateLocalCopyWorkspace(groupLayer);
    if (!As<IWorkspace>(given) || !As<IDataset>(given) || !As<IFeatureWorkspace>(given) || !As<IWorkspaceEdit>(given))
        Refuse(L"the workspace cannot hold a local copy");
    return As<IWorkspace>(given);
}

void KeepLocalCopy(ServiceState& state, IWorkspace* workspace, TextView replicaName, IReplica* replica)
{
    state.localWorkspaceName = Get(Require<IDataset>(workspace), &IDataset::get_FullName);
    state.localWorkspace = workspace;
    state.replicaName = replicaName;
    state.localReplica = replica;
}

ComPtr<IReplica> RegisterLocalReplica(IWorkspace* workspace, IEnumName* tables)
{
    const auto description = Create<IReplicaDescription>(CLSID_ReplicaDescription);
    ThrowIfFailed(description->Init(tables));
    ComPtr<IReplica> replica;
    ThrowIfFailed(GDBReplicationUtil::GenerateReplica(workspace, description, localReplicaName, &replica));
    String guid;
    ThrowIfFailed(GdbCoreUtil::CoCreateGuidNoBraces(guid));
    ThrowIfFailed(Require<IReplicaGuid>(replica)->put_Guid(BString(guid)));
    ThrowIfFailed(GDBReplicationUtil::RegisterChildReplica(replica, workspace));
    return replica;
}

// In a server replica a table keeps its own name, without a database's or an owner's before it.
String ReplicaTableName(const ServiceMember& table)
{
    BString database;
    BString owner;
    BString name;
    ThrowIfFailed(
        Create<INameParser>(CLSID_NameParser)->ParseTableName(BString(table.Name()), &database, &owner, &name));
    return name.Text();
}

ComPtr<IReplicaParameters> ReplicaParametersFor(std::span<const ServiceMember> members, IWorkspace* workspace)
{
    const auto options = Create<IReplicaLayerOptions>(CLSID_ReplicaLayerOptions);
    for (const ServiceMember& member : members)
    {
        const auto option = Create<IReplicaLayerOption>(CLSID_ReplicaLayerOption);
        const String name = member.IsLayer() ? MakeLocalClassName(member, workspace) : ReplicaTableName(member);
        ThrowIfFailed(option->put_LayerId(ParseLong(member.ServiceId()).value_or(0)));
        ThrowIfFailed(option->put_LocalName(BString(name)));
        ThrowIfFailed(option->putref_LayerExtension(member.Extension()));
        ThrowIfFailed(options->Add(option));
    }
    auto parameters = Create<IReplicaParameters>(CLSID_ReplicaParameters);
    ThrowIfFailed(parameters->putref_LayerOptions(options));
    return parameters;
}

ComPtr<IReplicaServerDescription> DescriptionOf(IServiceReplicas* server)
{
    const auto name = Get(Require<IZPNServerObject>(server), &IZPNServerObject::get_ServerObjectName);
    auto description = Create<IReplicaServerDescription>(CLSID_ReplicaServerDescription);
    ThrowIfFailed(
        description->put_ConnectionString(BString(MakeWorkspaceConnectionString(Require<IServerObjectName2>(name)))));
    return description;
}

std::vector<ServiceMember> LayersInFiles(TextView folder)
{
    std::vector<ServiceMember> layers;
    for (const String& entry : File::List(folder))
    {
        const String path = FileSystemPath::Append(folder, entry);
        if (FileSystemPath::IsDirectory(path))
            continue;
        const auto file = Create<ILayerFile>(CLSID_LayerFile);
        ThrowIfFailed(file->Open(BString(path)));
        layers.emplace_back(Get(file, &ILayerFile::get_Layer));
    }
    return layers;
}

// A layer that stayed on the service while the rest went offline could be neither edited nor synchronised.
ComPtr<ITable> OpenReplicaClass(const ServiceMember& member, std::span<const ServiceMember> files,
                                IWorkspace* workspace)
{
    const auto file = std::ranges::find_if(files, [&](const ServiceMember& layer) {
        return layer.Extension() ? layer.ServiceId() == member.ServiceId() : layer.Name() == member.Name();
    });
    if (member.IsLayer() && file == files.end())
        Refuse(Format(L"the replica lacks the layer %s", member.Name()));

    ComPtr<ITable> local;
    const BString name(member.IsLayer() ? DatasetNameOf(file->Shown()) : ReplicaTableName(member));
    ThrowIfFailed(Require<IFeatureWorkspace>(workspace)->OpenTable(name, &local));
    if (member.IsLayer())
    {
        BuildLocalSubtypes(member.Shown(), workspace, local);
        BuildLocalFieldDomains(member.Shown(), workspace, local);
    }
    return local;
}

// The replica client writes a layer file there for each layer of the replica. They are read once, and go with the take
// offline, whatever its outcome.
class LayerFilesFolder
{
public:
    explicit LayerFilesFolder(String path) : path_(std::move(path)) {}
    LayerFilesFolder(const LayerFilesFolder&) = delete;
    ~LayerFilesFolder()
    {
        for (const String& entry : File::List(path_))
            File::Delete(FileSystemPath::Append(path_, entry));
        File::Delete(path_);
    }

    const String& Path() const { return path_; }

private:
    String path_;
};

// After a failure, whose reason stays the one reported. True when the service has forgotten the replica. One that is
// silent or out of reach is not asked: its note lets a later take offline have it forget the replica.
bool AbandonReplica(IServiceReplicas* server, TextView name, HRESULT failure)
{
    const String reason = CurrentErrorText();
    if (IsOutOfReach(failure))
        return false;
    const auto admin = As<IServiceReplicasAdmin>(server);
    if (admin && SUCCEEDED(admin->UnregisterReplica(BString(name))))
        return true;
    Fail(E_FAIL, reason);
    return false;
}

bool CanOpenShown(const ServiceMember& member)
try
{
    member.Shown();
    return true;
}
catch (const ComFailure&)
{
    return false;
}

} // namespace

void TakeOfflineWithLocalReplica(ServiceState& state, ILayer* groupLayer, IWorkspace* given, IGeometry* area)
{
    const auto workspace = WorkspaceToFill(groupLayer, given);
    const auto members = MembersOf(state);
    const auto names = Create<INameListEdit>(CLSID_NameList);
    std::vector<ComPtr<ITable>> classes;

    EditSession session(workspace);
    for (const ServiceMember& member : members)
    {
        ClassCopy copy(state, member, workspace);
        copy.CopyForEditing(area);
        classes.push_back(copy.Local());
        for (IDataset* made : {Require<IDataset>(copy.Local()), copy.CopyServiceAttachments()})
            if (made)
                ThrowIfFailed(names->Add(Get(made, &IDataset::get_FullName)));
    }
    const auto replica = RegisterLocalReplica(workspace, Require<IEnumName>(names));
    session.Save();

    ShowClasses(members, classes);
    KeepLocalCopy(state, workspace, localReplicaName, replica);
}

void TakeOfflineWithServerReplica(ServiceState& state, ILayer* groupLayer, IWorkspace* given, IGeometry* area,
                                  long option)
{
    const auto server = OpenReplicaServer(state);
    const auto workspace = WorkspaceToFill(groupLayer, given);
    const auto members = MembersOf(state);
    const bool keepOffline = state.keepOfflineOnSync || As<ISharedWorkspace>(workspace);

    const auto parameters = ReplicaParametersFor(members, workspace);
    ThrowIfFailed(parameters->put_SingleUse(ToVariantBool(!keepOffline)));
    ThrowIfFailed(parameters->put_Option(option));
    ThrowIfFailed(parameters->putref_Area(area));
    const String browseName = Get(Require<IDataset>(workspace), &IDataset::get_BrowseName);
    const LayerFilesFolder folder(MakeUniqueFilePath(MakeTempFolderPath(), Concat(browseName, L"Layers")));
    const String name = MakeReplicaName();
    const String notes = given ? String() : LocalCopyFolder(groupLayer);
    ReplicaNote note(notes, state.serviceUrl, name);

    try
    {
        EditSession session(workspace);
        ThrowIfFailed(Create<IReplicaClient>(CLSID_ReplicaClient)
                          ->CreateReplica(server, workspace, BString(name), parameters, DescriptionOf(server),
                                          BString(folder.Path())));
        const auto files = LayersInFiles(folder.Path());
        std::vector<ComPtr<ITable>> classes;
        for (const ServiceMember& member : members)
            classes.push_back(OpenReplicaClass(member, files, workspace));
        session.Save();
        ShowClasses(members, classes);
    }
    catch (const ComFailure& failure)
    {
        if (AbandonReplica(server, name, failure.code))
            note.Drop();
        throw;
    }
    catch (...)
    {
        if (AbandonReplica(server, name, E_FAIL))
            note.Drop();
        throw;
    }
    note.Drop();

    // The synchronisation builds them again from the service's description.
    for (const ServiceMember& member : members)
        if (const auto sink = As<IRelationshipClassSink>(member.Object()))
            sink->RemoveAllRelationshipClasses();
    KeepLocalCopy(state, workspace, name, nullptr);
    state.keepOfflineOnSync = keepOffline;
    ReleaseAbandonedReplicas(notes, state.serviceUrl, server);
}

void RefillLocalCopy(const ServiceState& state, ILayer* groupLayer, IUnknown* given)
{
    const auto workspace = WorkspaceToFill(groupLayer, given);
    for (const ServiceMember& member : MembersOf(state))
    {
        EditSession session(workspace);
        ClassCopy(state, member, workspace).CopyPlain();
        session.Save();
    }
}

std::vector<LeftOffline> ForgetLocalCopy(ServiceState& state)
{
    // Every class first: one that cannot go back to the service now leaves the replica and its edits as they are. A
    // layer that the service no longer gives keeps its local class. The class of a copy that has gone from the disk
    // cannot be opened, and has no relationships to carry over.
    std::vector<ServiceMember> members, orphans;
    std::vector<ComPtr<ITable>> classes, orphanClasses;
    std::vector<LeftOffline> left;
    for (const ServiceMember& member : MembersOf(state))
    {
        ComPtr<ITable> serviceClass;
        try
        {
            serviceClass = member.OpenServiceClass();
        }
        catch (const ComFailure& failure)
        {
            if (IsOutOfReach(failure.code))
                throw;
            const String reason = CurrentErrorText();
            left.push_back({member.Name(), CanOpenShown(member) ? DatasetNameOf(member.Shown()) : String(), reason});
        }
        if (serviceClass && !CanOpenShown(member))
        {
            orphans.push_back(member);
            orphanClasses.push_back(std::move(serviceClass));
        }
        else
        {
            members.push_back(member);
            classes.push_back(std::move(serviceClass));
        }
    }

    if (state.syncEnabled && !state.replicaName.empty())
    {
        // The service first: when it fails, the local copy still knows its edits.
        const BString name(state.replicaName);
        ThrowIfFailed(Require<IServiceReplicasAdmin>(OpenReplicaServer(state))->UnregisterReplica(name));
        try
        {
            IWorkspace* const workspace = OpenLocalWorkspace(state);
            ThrowIfFailed(Require<IWorkspaceReplicas>(workspace)->get_ReplicaByName(name, &state.localReplica));
            if (state.localReplica)
                ThrowIfFailed(Require<IWorkspaceReplicasAdmin>(workspace)->UnregisterReplica(state.localReplica));
        }
        catch (const ComFailure&)
        {
            // A copy that has gone from the disk, or cannot be opened, is discarded all the same.
            Warn(Format(L"the replica of the local copy could not be ended there, which keeps its record of edits: %s",
                        CurrentErrorText()));
        }
    }

    for (size_t index = 0; index < orphans.size(); ++index)
        orphans[index].Show(orphanClasses[index]);
    ShowClasses(members, classes);
    // Taking a server replica offline left them out. A layer that stays on the local copy has none to the service's.
    if (state.syncEnabled)
        try
        {
            BuildServiceRelationships(state);
        }
        catch (const ComFailure&)
        {
            Warn(Concat(L"the relationships between the service's layers could not be built again: ",
                        CurrentErrorText()));
        }

    if (const auto dataset = As<IDataset>(state.localWorkspace))
        dataset->Close();
    state.isOffline = state.keepOfflineOnSync = false;
    state.localWorkspaceName = nullptr;
    state.localWorkspace = nullptr;
    state.localReplica = nullptr;
    state.replicaName.clear();
    return left;
}
