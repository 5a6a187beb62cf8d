// The edit extension's operations on the local copy.
#include "featureservice/layers/FeatureServiceEditExtension.h"
#include "featureservice/offline/TakeOffline.h"
#include "featureservice/sync/Synchronize.h"

// The base name does not enter a replica's name, which must be unique on the server.
HRESULT FeatureServiceEditExtension::TakeOffline(ILayer* groupLayer, IWorkspace* localWorkspace, IGeometry* area, BSTR,
                                                 long replicaOption) noexcept
try
{
    if (state_.isOffline)
        return Fail(E_FAIL, L"the service is offline already, and its edits would be lost");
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
    if (state_.syncEnabled)
        SyncServerReplica(state_);
    else
        ApplyEditsToService(state_);
    if (!state_.keepOfflineOnSync)
        state_.isOffline = false;
    return S_OK;
}
CATCH_RETURN()

HRESULT FeatureServiceEditExtension::DiscardLocalCopy(IUnknown* serviceLayer) noexcept
try
{
    if (!As<ICompositeLayer>(serviceLayer))
        return E_FAIL;
    if (state_.syncEnabled)
        UnregisterServerReplica(state_);

    for (ILayer* layer : ChildrenOf(serviceLayer))
    {
        const auto extensions = ExtensionsOf(layer);
        const auto found = std::ranges::find_if(extensions, As<IFeatureServiceLayerEditExtension>);
        if (found != extensions.end())
            RETURN_IF_FAILED(
                Require<ILayerExtensions>(layer)->RemoveExtension(static_cast<long>(found - extensions.begin())));
    }
    return S_OK;
}
CATCH_RETURN()

HRESULT FeatureServiceEditExtension::RefreshLocalCopy(ILayer* groupLayer, IUnknown* workspace) noexcept
try
{
    RefillLocalCopy(state_, groupLayer, workspace);
    return S_OK;
}
CATCH_RETURN()
