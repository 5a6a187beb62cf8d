// The interfaces of the REST layers and their proxy, and those that they share with the server-object layer.
#pragma once

#include "platform/Identify.h"
#include "platform/ServerNames.h"
#include "platform/TiledServer.h"

struct IColor;
struct ITileCacheSetup;

// A layer's view of the tile cache that it draws from.
struct COM_INTERFACE(ICachedQuorvel, IUnknown, "F64A03A5-590D-4C83-B845-B5AEDF951983")
{
    virtual HRESULT get_CacheInfo(IUnknown** tiling) noexcept = 0;
    virtual HRESULT get_HasMapCache(VARIANT_BOOL* hasCache) noexcept = 0;
    virtual HRESULT get_CacheRasterDataset(IUnknown** dataset) noexcept = 0;
    virtual HRESULT RefreshCache() noexcept = 0;
    virtual HRESULT get_CacheInfoItem(IUnknown** tileImages) noexcept = 0;
    virtual HRESULT get_TileCache(BSTR* folder) noexcept = 0;
    virtual HRESULT get_LocalCacheMode(long* mode) noexcept = 0;
    virtual HRESULT put_LocalCacheMode(long mode) noexcept = 0;
    virtual HRESULT get_HasMultiLayerCache(VARIANT_BOOL* hasCache) noexcept = 0;
    virtual HRESULT get_ClientCachingAllowed(VARIANT_BOOL* allowed) noexcept = 0;
    virtual HRESULT put_CheckCachedInfo(VARIANT_BOOL check) noexcept = 0;
    virtual HRESULT get_CheckCachedInfo(VARIANT_BOOL* check) noexcept = 0;
    virtual HRESULT ClearImageCache() noexcept = 0;
    virtual HRESULT get_CacheTiledMapServer(IUnknown** server) noexcept = 0;
};

struct COM_INTERFACE(IMapServerTileReader, IUnknown, "0B51BFB7-5686-46BD-B4B2-24BA42A1B3F8")
{
    // The service is opened when the first tile is missing from the cache.
    virtual HRESULT Init(IServerObjectName* name, ITileCacheSetup* cache, IColor* transparentColor,
                         VARIANT_BOOL useLocalCache) noexcept = 0;
    virtual HRESULT get_TileCache(ITileCacheSetup** cache) noexcept = 0;
    virtual HRESULT get_TransparentColor(IColor** color) noexcept = 0;
};

struct COM_INTERFACE(IMapServerTileReader2, IMapServerTileReader, "0BC631E6-1045-4B24-B6AA-95A086E34177")
{
    virtual HRESULT Init2(ITiledMapServer* server, ITileCacheSetup* cache, IColor* transparentColor,
                          VARIANT_BOOL useLocalCache) noexcept = 0;
    // While it is set, a tile that the server fails to give is only missing.
    virtual HRESULT put_ServerTileFlag(VARIANT_BOOL flag) noexcept = 0;
    virtual HRESULT get_ServerTileFlag(VARIANT_BOOL* flag) noexcept = 0;
};

struct COM_INTERFACE(IMapServerIdentifyObject, IUnknown, "A25A8796-8463-490C-B007-127D2E494805")
{
    virtual HRESULT putref_Row(IUnknown* row) noexcept = 0;
    virtual HRESULT get_Row(IUnknown** row) noexcept = 0;
};

// The proxy of one map service.
struct COM_INTERFACE(IMapServerRESTImpl, IUnknown, "124B234E-D92F-4AE4-A9CE-40919557DAB5")
{
    virtual HRESULT get_ServiceName(BSTR* name) noexcept = 0;
    virtual HRESULT get_ServerURL(BSTR* url) noexcept = 0;
    virtual HRESULT get_FullExtent(IEnvelope** extent) noexcept = 0;
    virtual HRESULT get_InitialExtent(IEnvelope** extent) noexcept = 0;
    virtual HRESULT get_SpatialReference(ISpatialReference** spatialReference) noexcept = 0;
    virtual HRESULT get_ServiceJSON(IJSONObject** description) noexcept = 0;
    // These three give null for an id that the service does not know.
    virtual HRESULT get_LayerJSON(long id, IJSONObject** description) noexcept = 0;
    virtual HRESULT get_ServiceLayerJSON(long id, IJSONObject** item) noexcept = 0;
    virtual HRESULT get_LegendJSON(long id, IJSONObject** legend) noexcept = 0;
    // The parameters are a JSON object, through either of its interfaces.
    virtual HRESULT SendJSONRequest(BSTR resource, BSTR subresource, IUnknown* parameters,
                                    IJSONObject** answer) noexcept = 0;
    virtual HRESULT SendRequest(BSTR resource, BSTR subresource, IUnknown* parameters, IUnknown** body) noexcept = 0;
    virtual HRESULT Download(BSTR url, IUnknown** body) noexcept = 0;
    // With keepJSON the proxy loads without asking the service anything.
    virtual HRESULT Save(IStream* stream, VARIANT_BOOL keepJSON) noexcept = 0;
    virtual HRESULT AddDynamicLayers(IJSONArray* layers) noexcept = 0;
};

struct COM_INTERFACE(IRESTServiceLayerImpl, IUnknown, "2299E53E-5612-496E-B577-CE0849C744B5")
{
    virtual HRESULT InitFromJSON(IJSONObject* webMapLayer, BSTR* warnings) noexcept = 0;
    virtual HRESULT putref_ConnectionProperties(IUnknown* properties) noexcept = 0;
};

struct COM_INTERFACE(IMapServerRESTLayer, IUnknown, "086DE767-1216-4EF6-813F-2D01AE4D9360")
{
    virtual HRESULT Connect(BSTR url) noexcept = 0;
    virtual HRESULT get_Transparent(VARIANT_BOOL* transparent) noexcept = 0;
};

struct COM_INTERFACE(IMapServerRESTLayerImpl, IUnknown, "C1B917E7-0E6B-483C-8555-BD42C2A8B437")
{
    virtual HRESULT put_Transparent(VARIANT_BOOL transparent) noexcept = 0;
    virtual HRESULT put_MapScale(double scale) noexcept = 0;
};

struct COM_INTERFACE(IMapServerRESTSubLayerImpl, IUnknown, "CD982CD9-AFFD-4182-AE1B-82761306F6C2")
{
    virtual HRESULT get_ClientSubLayerId(long* id) noexcept = 0;
    virtual HRESULT putref_ParentLayer(IMapServerRESTLayer* parent) noexcept = 0;
    virtual HRESULT get_LayerJSON(IJSONObject** description) noexcept = 0;
};

// Marks an object that the host leaves out of its map documents.
struct COM_INTERFACE(INoPersistInKestroDocument, IUnknown, "4BF42172-9DCE-4E03-A974-6C161F94293A")
{
};
