#include "featureservice/layers/FeatureServiceEditExtension.h"

#include "framework/Enumerators.h"

namespace
{

constexpr short currentVersion = 1;
constexpr short saveVersions[] = {notSaved, notSaved, notSaved, notSaved, notSaved, currentVersion};

// An object that an older document could not hold was saved as null.
template <class Item>
void ReadAndAppend(StreamReader& in, std::vector<ComPtr<Item>>& items)
{
    for (const ComPtr<Item>& item : in.Read<std::vector<ComPtr<Item>>>())
        if (item)
            items.push_back(item);
}

} // namespace

HRESULT FeatureServiceEditExtension::IsFeatureServer(IUnknown* serverObjectName, VARIANT_BOOL* isFeatureServer) noexcept
try
{
    RETURN_IF_FAILED(ClearOut(isFeatureServer));
    // Not kept: a question about another name must not unbind the extension from its own service.
    const auto name = As<IServerObjectName2>(serverObjectName);
    return name ? Answer(isFeatureServer, TryGet(name, &IServerObjectName::get_Type) == L"FeatureServer") : S_FALSE;
}
CATCH_RETURN()

HRESULT FeatureServiceEditExtension::CreateServiceLayers(IUnknown* serverObjectName, IGroupLayer* groupLayer,
                                                         IEnumTable** tables) noexcept
try
{
    if (!tables)
        return E_POINTER;
    const String serviceName = BindToService(state_, serverObjectName);
    if (!groupLayer)
        return E_FAIL;
    RETURN_IF_FAILED(groupLayer->put_Name(BString(ReplaceAll(serviceName, L"/", L"\\"))));

    OpenServiceWorkspace(state_);
    BuildServiceLayers(state_, groupLayer);
    if (const auto built = BuildServiceTables(state_); !built.empty())
        Answer(tables, Make<SimpleEnumerator<IEnumTable, ITable>>(built));
    BuildServiceRelationships(state_);

    if (!state_.capabilitiesUnread)
        return S_OK;
    return Fail(E_FAIL, state_.layers.empty() && state_.tables.empty() ? L"the service has no such layer or table"
                                                                       : L"the service does not tell its capabilities");
}
CATCH_RETURN()

HRESULT FeatureServiceEditExtension::CreateServiceLayersForId(IUnknown* serverObjectName, BSTR serviceLayerId,
                                                              IGroupLayer* groupLayer, IEnumTable** tables) noexcept
{
    RETURN_IF_FAILED(Store(state_.layerIdFilter, serviceLayerId));
    return CreateServiceLayers(serverObjectName, groupLayer, tables);
}

HRESULT FeatureServiceEditExtension::get_CanTakeOffline(VARIANT_BOOL* can) noexcept
{
    return Answer(can, !state_.isOffline && state_.capabilities.AllowsChanges());
}

HRESULT FeatureServiceEditExtension::Save(IStream* stream, BOOL clearDirty) noexcept
{
    const ServiceCapabilities& allowed = state_.capabilities;
    StreamWriter out(stream, clearDirty);
    if (!out.WriteVersion(saveVersions))
        return out.Result();
    out << state_.serverObjectName << state_.serviceUrl << state_.replicaServiceUrl << state_.syncEnabled;
    out << state_.keepOfflineOnSync << state_.layers << state_.tables;
    out << allowed.canQuery << allowed.canCreate << allowed.canUpdate << allowed.canDelete << allowed.canEdit;
    out << state_.isOffline << state_.localWorkspaceName << state_.replicaName;
    return out.Result();
}

HRESULT FeatureServiceEditExtension::Load(IStream* stream) noexcept
try
{
    ServiceCapabilities& allowed = state_.capabilities;
    StreamReader in(stream);
    if (in.ReadVersion(currentVersion) != currentVersion)
        in.Check(E_FAIL);
    in >> state_.serverObjectName >> state_.serviceUrl >> state_.replicaServiceUrl >> state_.syncEnabled;
    in >> state_.keepOfflineOnSync;
    ReadAndAppend(in, state_.layers);
    ReadAndAppend(in, state_.tables);
    in >> allowed.canQuery >> allowed.canCreate >> allowed.canUpdate >> allowed.canDelete >> allowed.canEdit;
    in >> state_.isOffline >> state_.localWorkspaceName >> state_.replicaName;
    RETURN_IF_FAILED(in.Result());

    // A service that cannot be reached leaves the layers as they were saved.
    if (TryBindAgain())
        ReattachServiceClasses(state_);
    return S_OK;
}
CATCH_RETURN()

bool FeatureServiceEditExtension::TryBindAgain() noexcept
try
{
    if (!state_.serverObjectName)
        return false;
    // A local copy is synchronised the way it was made, whatever the service has learnt since.
    const bool savedSyncEnabled = state_.syncEnabled;
    BindToService(state_, ComPtr<IUnknown>(state_.serverObjectName));
    if (state_.isOffline)
        state_.syncEnabled = savedSyncEnabled;
    OpenServiceWorkspace(state_);
    return true;
}
catch (...)
{
    return false;
}
