// Feature services: the data source's own interfaces, and those of editing.
#pragma once

#include "platform/Attachments.h"
#include "platform/FeatureLayer.h"
#include "platform/Net.h"
#include "platform/PlugIn.h"
#include "plexa/ClassIds.h"

struct COM_INTERFACE(IFeatureServiceWorkspaceHelperImpl, IUnknown, "D71077B9-6A46-49C2-A226-2C913EFA2157")
{
    // Also reads the service's description, unless the workspace has it already.
    virtual HRESULT SetConnection(IServiceConnection* connection) noexcept = 0;
    virtual HRESULT get_ServiceJson(IJSONObject** json) noexcept = 0;
};

struct COM_INTERFACE(IFeatureServiceDatasetHelperImpl, IUnknown, "03EFED20-A061-4183-86B0-837F50DFB1C5")
{
    // From the service's name of a field to the local one, and back.
    virtual HRESULT GetValidatedFieldName(BSTR serviceName, BSTR* localName) noexcept = 0;
    virtual HRESULT GetOriginalFieldName(BSTR localName, BSTR* serviceName) noexcept = 0;
    // As the service spells it; empty for a layer without GlobalIDs.
    virtual HRESULT get_GlobalIdFieldName(BSTR* name) noexcept = 0;
    virtual HRESULT putref_Connection(IServiceConnection* connection) noexcept = 0;
    virtual HRESULT get_Connection(IServiceConnection** connection) noexcept = 0;
    // 1, not VARIANT_TRUE, for versioned data.
    virtual HRESULT get_IsDataVersioned(VARIANT_BOOL* versioned) noexcept = 0;
    // Parameters that travel with every query.
    virtual HRESULT putref_QueryParameters(IPropertySet* parameters) noexcept = 0;
    virtual HRESULT get_LayerJson(IJSONObject** json) noexcept = 0;
    virtual HRESULT SetIdMapping(long key, long a, long b) noexcept = 0;
    virtual HRESULT GetIdMappingB(long key, long* b) noexcept = 0;
    virtual HRESULT GetIdMappingA(long key, long* a) noexcept = 0;
};

struct COM_INTERFACE(IFeatureServiceAttachmentManagerImpl, IUnknown, "37BCCEEB-D955-4C5B-8E80-9C919D865FD7")
{
    virtual HRESULT Init(IServiceConnection* connection, BSTR layerUrl) noexcept = 0;
    virtual HRESULT ClearCache() noexcept = 0;
};

// The extension of a service's group layer.
struct COM_INTERFACE(IFeatureServiceEditExtension, IUnknown, "A1F6F4FE-0E7E-46F9-B70A-F25E785BA693")
{
    virtual HRESULT IsFeatureServer(IUnknown* serverObjectName, VARIANT_BOOL* isFeatureServer) noexcept = 0;
    // "tables" is written only when the service has any.
    virtual HRESULT CreateServiceLayers(IUnknown* serverObjectName, IGroupLayer* groupLayer,
                                        IEnumTable** tables) noexcept = 0;
    virtual HRESULT CreateServiceLayersForId(IUnknown* serverObjectName, BSTR serviceLayerId, IGroupLayer* groupLayer,
                                             IEnumTable** tables) noexcept = 0;
    virtual HRESULT get_CanTakeOffline(VARIANT_BOOL* can) noexcept = 0;
    virtual HRESULT get_IsSyncEnabled(VARIANT_BOOL* enabled) noexcept = 0;
    virtual HRESULT get_IsOffline(VARIANT_BOOL* offline) noexcept = 0;
    // Without a workspace a new file geodatabase is made. The last two are for a sync-enabled service's replica.
    virtual HRESULT TakeOffline(ILayer* groupLayer, IWorkspace* localWorkspace, IGeometry* area, BSTR replicaBaseName,
                                long replicaOption) noexcept = 0;
    virtual HRESULT SynchronizeEdits(IUnknown* context) noexcept = 0;
    virtual HRESULT DiscardLocalCopy(IUnknown* serviceLayer) noexcept = 0;
    virtual HRESULT RefreshLocalCopy(ILayer* groupLayer, IUnknown* workspace) noexcept = 0;
};

// The extension of each layer and table of a service: where in the service it came from.
struct COM_INTERFACE(IFeatureServiceLayerEditExtension, IUnknown, "436A366E-57B0-4D08-9A9E-A4495A3B6ACF")
{
    virtual HRESULT putref_FeatureClassName(IUnknown* name) noexcept = 0;
    virtual HRESULT get_FeatureClassName(IUnknown** name) noexcept = 0;
    virtual HRESULT putref_TableName(IUnknown* name) noexcept = 0;
    virtual HRESULT get_TableName(IUnknown** name) noexcept = 0;
    virtual HRESULT put_ServiceLayerId(BSTR id) noexcept = 0;
    virtual HRESULT get_ServiceLayerId(BSTR* id) noexcept = 0;
};

struct COM_INTERFACE(IFeatureServiceLayerFactory, IUnknown, "A27A6B0C-6F1F-45BD-B91F-8E878939764F")
{
    virtual HRESULT CreateLayers(IUnknown* serverObjectName, IEnumTable** tables, IEnumLayer** layers) noexcept = 0;
    virtual HRESULT CreateLayersForId(IUnknown* serverObjectName, BSTR serviceLayerId, IEnumTable** tables,
                                      IEnumLayer** layers) noexcept = 0;
};
