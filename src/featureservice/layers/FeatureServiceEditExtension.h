#pragma once

#include "featureservice/layers/FeatureServiceLayerEditExtension.h"
#include "featureservice/layers/ServiceState.h"

// Stands behind one feature service in a map, as an extension of the service's group layer.
class FeatureServiceEditExtension final
    : public Object<IFeatureServiceEditExtension, AlwaysDirtyPersistStream, EditExtensionVersionSupport>
{
public:
    static constexpr ClassInfo info{L"FeatureServiceEditExtension", CLSID_FeatureServiceEditExtension};
    FeatureServiceEditExtension() : Object(info) {}

    HRESULT IsFeatureServer(IUnknown* serverObjectName, VARIANT_BOOL* isFeatureServer) noexcept override;
    HRESULT CreateServiceLayers(IUnknown* serverObjectName, IGroupLayer* groupLayer,
                                IEnumTable** tables) noexcept override;
    HRESULT CreateServiceLayersForId(IUnknown* serverObjectName, BSTR serviceLayerId, IGroupLayer* groupLayer,
                                     IEnumTable** tables) noexcept override;
    HRESULT get_CanTakeOffline(VARIANT_BOOL* can) noexcept override;
    HRESULT get_IsSyncEnabled(VARIANT_BOOL* enabled) noexcept override { return Answer(enabled, state_.syncEnabled); }
    HRESULT get_IsOffline(VARIANT_BOOL* offline) noexcept override { return Answer(offline, state_.isOffline); }

    HRESULT TakeOffline(ILayer* groupLayer, IWorkspace* localWorkspace, IGeometry* area, BSTR replicaBaseName,
                        long replicaOption) noexcept override;
    HRESULT SynchronizeEdits(IUnknown* context) noexcept override;
    HRESULT DiscardLocalCopy(IUnknown* serviceLayer) noexcept override;
    HRESULT RefreshLocalCopy(ILayer* groupLayer, IUnknown* workspace) noexcept override;

    HRESULT Save(IStream* stream, BOOL clearDirty) noexcept override;
    HRESULT Load(IStream* stream) noexcept override;

private:
    bool TryBindAgain() noexcept;

    ServiceState state_;
};
