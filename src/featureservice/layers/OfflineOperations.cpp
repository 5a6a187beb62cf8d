// The edit extension's operations on the local copy.
#include "featureservice/layers/FeatureServiceEditExtension.h"
#include "featureservice/offline/TakeOffline.h"
#include "featureservice/sync/LocalChanges.h"
#include "featureservice/sync/Synchronize.h"
#include "platform/FileGeodatabase.h"

namespace
{

bool IsBeingEdited(IUnknown* workspace)
{
    const auto edit = As<IWorkspaceEdit2>(workspace);
    return edit && TryGet(edit, &IWorkspaceEdit2::IsBeingEdited) == VARIANT_TRUE;
}

// A layer whose class could not be opened shows none.
ComPtr<IWorkspace> WorkspaceShownBy(const ServiceMember& member)
try
{
    return Get(Require<IDataset>(member.Shown()), &IDataset::get_Workspace);
}
catch (const ComFailure&)
{
    return nullptr;
}

// The edits of an open edit session are not saved yet: sent, they would stay on the service when the session ends
// without saving, and the local copy would not know that they had been sent.
void RefuseWhileEdited(const ServiceState& state, IUnknown* givenWorkspace = nullptr)
{
    bool edited = IsBeingEdited(givenWorkspace) || IsBeingEdited(state.localWorkspace);
    for (const ServiceMember& member : MembersOf(state))
        edited = edited || IsBeingEdited(WorkspaceShownBy(member));
    if (edited)
        Refuse(L"the local copy is being edited: save the edits or stop editing first");
}

} // namespace

// The base name does not enter a replica's name, which must be unique on the server.
HRESULT FeatureServiceEditExtension::TakeOffline(ILayer* groupLayer, IWorkspace* localWorkspace, IGeometry* area, BSTR,
                                                 long replicaOption) noexcept
try
{
    if (state_.isOffline)
        return Fail(E_FAIL, L"the service is offline already, and its edits would be lost");
    RefuseWhileEdited(state_, localWorkspace);
    if (state_.syncEnabled)
        TakeOfflineWithServerReplica(state_, groupLayer, localWorkspace, area, replicaOption);
    else
        TakeOfflineWithLocalReplica(state_, groupLayer, localWorkspace, area);
    state_.isOffline = true;
    return S_OK;
}
CATCH_RETURN()

HRESULT FeatureServiceEditExtension::SynchronizeEdits(IUnknown* context) noexcept
try
{
    if (!context)
        return E_FAIL;
    RefuseWhileEdited(state_);
    if (state_.syncEnabled)
        SyncServerReplica(state_);
    else
        ApplyEditsToService(state_);
    if (!state_.keepOfflineOnSync)
        state_.isOffline = false;
    return S_OK;
}
CATCH_RETURN()

// The layers and tables keep their ids in the service, so that the service can be taken offline again.
HRESULT FeatureServiceEditExtension::DiscardLocalCopy(IUnknown* serviceLayer) noexcept
try
{
    if (!As<ICompositeLayer>(serviceLayer))
        return E_FAIL;
    if (!state_.isOffline)
        return Fail(E_FAIL, L"the service is not offline, so there is no local copy to discard");
    RefuseWhileEdited(state_);
    const UnsentEdits unsent = ReadUnsentEdits(state_);
    const auto left = ForgetLocalCopy(state_);
    if (!unsent.unreadable.empty())
        Warn(Concat(L"the local copy could not be read, so neither its unsent edits nor the adds that the service may "
                    L"hold can be named: ",
                    unsent.unreadable));
    for (const String& warning : unsent.unanswered)
        Warn(warning);
    for (const LeftOffline& member : left)
    {
        const auto count = unsent.counts.find(member.localClass);
        const long edits = count == unsent.counts.end() ? 0 : count->second;
        Warn(Format(edits == 1 ? L"the service no longer gives %s, which stays on the local copy with its %d unsent "
                                 L"edit: %s"
                               : L"the service no longer gives %s, which stays on the local copy with its %d unsent "
                                 L"edits: %s",
                    member.name, edits, member.reason));
    }
    return S_OK;
}
CATCH_RETURN()

HRESULT FeatureServiceEditExtension::RefreshLocalCopy(ILayer* groupLayer, IUnknown* workspace) noexcept
try
{
    if (state_.isOffline)
        return Fail(E_FAIL, L"the service is offline: synchronise or discard its local copy before refilling one");
    RefuseWhileEdited(state_, workspace);
    RefillLocalCopy(state_, groupLayer, workspace);
    return S_OK;
}
CATCH_RETURN()
