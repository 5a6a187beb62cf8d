// The interfaces of the map-service layer that works through a server object, and of its sublayers.
#pragma once

#include "platform/MapServer.h"
#include "plexa/Rest.h"

struct COM_INTERFACE(IQuorvel, IUnknown, "E9B56157-7EB7-4DB3-9958-AFBF3B5E1470")
{
    // In both, an empty map name stands for the default map.
    virtual HRESULT ConnectToMapFile(BSTR path, BSTR mapName) noexcept = 0;
    // S_FALSE is a success too: the service has no map cache.
    virtual HRESULT ServerConnect(IServerObjectName* name, BSTR mapName) noexcept = 0;
    // Each out pointer may be null.
    virtual HRESULT GetConnectionInfo(IServerObjectName** name, BSTR* filePath, BSTR* mapName) noexcept = 0;
    virtual HRESULT ClearImageCache() noexcept = 0;
    virtual HRESULT get_MapBackgroundColor(IColor** color) noexcept = 0;
    virtual HRESULT get_TransparentColor(IColor** color) noexcept = 0;
    virtual HRESULT putref_TransparentColor(IColor* color) noexcept = 0;
};

// How the sublayers reach what their layer knows of the service.
struct COM_INTERFACE(IQuorvelImpl, IUnknown, "F59A5B3D-7F56-46C5-B9A3-BAFE61065553")
{
    virtual HRESULT get_ServerLegendInfos(IUnknown** infos) noexcept = 0;
    virtual HRESULT get_MapServerInfo(IUnknown** info) noexcept = 0;
    virtual HRESULT get_CacheInfo(IUnknown** tiling) noexcept = 0;
    virtual HRESULT get_HasMapCache(VARIANT_BOOL* hasCache) noexcept = 0;
    virtual HRESULT get_CacheRasterDataset(IUnknown** dataset) noexcept = 0;
    // Has the server draw the map as the sublayers describe it.
    virtual HRESULT SyncSublayers(IUnknown* mapDescription, IUnknown* imageDescription, IUnknown** answer) noexcept = 0;
    virtual HRESULT RefreshCache() noexcept = 0;
    virtual HRESULT get_CacheInfoItem(IUnknown** tileImages) noexcept = 0;
    virtual HRESULT get_TileCache(BSTR* folder) noexcept = 0;
    virtual HRESULT get_LocalCacheMode(long* mode) noexcept = 0;
    virtual HRESULT put_LocalCacheMode(long mode) noexcept = 0;
    virtual HRESULT get_HasMultiLayerCache(VARIANT_BOOL* hasCache) noexcept = 0;
    virtual HRESULT get_ClientCachingAllowed(VARIANT_BOOL* allowed) noexcept = 0;
};

struct COM_INTERFACE(IQuorvelImpl2, IQuorvelImpl, "95D0CAF8-F839-4200-8FE0-B3C1F62EE183")
{
    virtual HRESULT get_TileCacheInfo(IUnknown** info) noexcept = 0;
    virtual HRESULT put_CheckCachedInfo(VARIANT_BOOL check) noexcept = 0;
    virtual HRESULT get_CheckCachedInfo(VARIANT_BOOL* check) noexcept = 0;
    // To a local map server. Besides that server's own, the properties may be "HideSubLayers" and "ImageFormat".
    virtual HRESULT ConnectWithProperties(IPropertySet* properties) noexcept = 0;
    // The current image format.
    virtual HRESULT QueryRequestSetting(long* format) noexcept = 0;
    virtual HRESULT put_MapName(BSTR name) noexcept = 0;
    virtual HRESULT putref_MapBackgroundColor(IColor* color) noexcept = 0;
    virtual HRESULT put_CacheFolder(BSTR folder) noexcept = 0;
};

struct COM_INTERFACE(IMapServerGroupLayer, IUnknown, "C2BB4D11-0DFD-4E0F-BEDC-3091E6D6D11E")
{
    // Takes the children with these layer ids out of the tree, or brings them back.
    virtual HRESULT SetVisibleSublayers(VARIANT_BOOL show, ILongArray* ids) noexcept = 0;
    virtual HRESULT get_Count(long* count) noexcept = 0;
    virtual HRESULT get_Layer(long index, ILayer** layer) noexcept = 0;
};

struct COM_INTERFACE(IMapServerSublayer, IUnknown, "B059B902-5C7A-4287-982E-EF0BC77C6AAB")
{
    virtual HRESULT get_SupportsOption1(VARIANT_BOOL* supported) noexcept = 0;
    virtual HRESULT get_Option1(VARIANT_BOOL* option) noexcept = 0;
    virtual HRESULT put_Option1(VARIANT_BOOL option) noexcept = 0;
    virtual HRESULT get_Option2(VARIANT_BOOL* option) noexcept = 0;
    virtual HRESULT put_Option2(VARIANT_BOOL option) noexcept = 0;
    virtual HRESULT get_ServerLayerDescription(IServerLayerDescription** description) noexcept = 0;
};

// It cannot extend IMapServerSublayer, as its own operations come first.
struct COM_INTERFACE(IMapServerSublayer2, IUnknown, "C044E0DE-B4FB-471F-B0FD-7DFDC56991F1")
{
    virtual HRESULT get_DefinitionExpression(BSTR* expression) noexcept = 0;
    virtual HRESULT put_DefinitionExpression(BSTR expression) noexcept = 0;
    virtual HRESULT get_SupportsOption1(VARIANT_BOOL* supported) noexcept = 0;
    virtual HRESULT get_Option1(VARIANT_BOOL* option) noexcept = 0;
    virtual HRESULT put_Option1(VARIANT_BOOL option) noexcept = 0;
    virtual HRESULT get_Option2(VARIANT_BOOL* option) noexcept = 0;
    virtual HRESULT put_Option2(VARIANT_BOOL option) noexcept = 0;
    virtual HRESULT get_ServerLayerDescription(IServerLayerDescription** description) noexcept = 0;
};

// How a layer or a group binds a sublayer to its service.
struct COM_INTERFACE(IMapServerSublayerImpl, IUnknown, "D07D22F5-9507-4990-978F-9834D3130501")
{
    virtual HRESULT Init(IArray* layerInfos, long layerId, IMapServer* server, BSTR mapName) noexcept = 0;
    virtual HRESULT SetDescriptionObjects(IMapRequestDescription* map, IImageRequestDisplay* display) noexcept = 0;
    virtual HRESULT putref_MapServer(IMapServer* server) noexcept = 0;
    // The parent is not counted; it passes null before it ends.
    virtual HRESULT put_ParentLayer(IQuorvel* parent) noexcept = 0;
    // Flag 1: the layer lies in a group that has a cache of its own. Flag 2: it has such a cache itself.
    virtual HRESULT put_StateFlag1(VARIANT_BOOL flag) noexcept = 0;
    virtual HRESULT get_StateFlag1(VARIANT_BOOL* flag) noexcept = 0;
    virtual HRESULT get_StateFlag2(VARIANT_BOOL* flag) noexcept = 0;
    virtual HRESULT putref_Extent(IEnvelope* extent) noexcept = 0;
    virtual HRESULT put_StateFlag2(VARIANT_BOOL flag) noexcept = 0;
    virtual HRESULT Disconnect() noexcept = 0;
    virtual HRESULT get_LayerInfo(IServerLayerInfo** info) noexcept = 0;
};
