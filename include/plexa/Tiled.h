// Internet tiled layers, their tile readers, and the contract of the providers that know the tile services.
#pragma once

#include "platform/TileCache.h"

struct IColor;
struct ILayer;

// What becomes of the tiles that a layer fetches.
enum class CacheMode : long
{
    Permanent = 0,
    // The folder is deleted when the process ends.
    Temporary = 1,
    None = 2,
};

// The layer id that stands for none.
inline constexpr long noProviderLayer = -1;

// An id that the provider does not serve gives E_INVALIDARG.
struct COM_INTERFACE(IInternetLayerProvider, IUnknown, "6F17E118-4E2F-4436-AFE9-0778C17BD28C")
{
    virtual HRESULT get_Name(BSTR* name) noexcept = 0;
    // With the layer name, decides which cache folder a layer gets.
    virtual HRESULT get_ServerURL(BSTR* url) noexcept = 0;
    virtual HRESULT get_Description(BSTR* text) noexcept = 0;
    virtual HRESULT get_LayerIDs(ILongArray** ids) noexcept = 0;
    virtual HRESULT get_LayerName(long id, BSTR* name) noexcept = 0;
    // S_FALSE leaves the caller's value in place.
    virtual HRESULT get_ResamplingType(long id, long* type) noexcept = 0;
    virtual HRESULT get_TilingScheme(long id, ITilingScheme** scheme) noexcept = 0;
    virtual HRESULT get_FullExtent(long id, IEnvelope** extent) noexcept = 0;
    // Null stands for the full extent.
    virtual HRESULT get_InitialExtent(long id, IEnvelope** extent) noexcept = 0;
    // The background colour, if there is one.
    virtual HRESULT get_LayerObject(long id, IColor** color) noexcept = 0;
    virtual HRESULT get_CopyrightText(long id, BSTR* text) noexcept = 0;
    virtual HRESULT get_User(BSTR* user) noexcept = 0;
    virtual HRESULT put_User(BSTR user) noexcept = 0;
    virtual HRESULT put_Password(BSTR password) noexcept = 0;
    // A provider that needs a sign-in or a token gets it here.
    virtual HRESULT get_IsAccessible(long id, VARIANT_BOOL* accessible) noexcept = 0;
};

struct COM_INTERFACE(IInternetLayerProviderImpl, IUnknown, "4EEC3EF8-ADF2-4783-AB91-88D4E11A4649")
{
    virtual HRESULT get_IsTransparent(long id, VARIANT_BOOL* transparent) noexcept = 0;
    virtual HRESULT GetTileClip(long id, long* left, long* top, long* right, long* bottom,
                                VARIANT_BOOL* use) noexcept = 0;
    virtual HRESULT get_Password(BSTR* password) noexcept = 0;
    virtual HRESULT get_AllowPermanentCache(VARIANT_BOOL* allow) noexcept = 0;
    virtual HRESULT put_AllowPermanentCache(VARIANT_BOOL allow) noexcept = 0;
    virtual HRESULT ClearCredentials() noexcept = 0;
    virtual HRESULT get_IsSecure(VARIANT_BOOL* secure) noexcept = 0;
    virtual HRESULT put_Description(BSTR text) noexcept = 0;
    virtual HRESULT put_CopyrightText(BSTR text) noexcept = 0;
    virtual HRESULT get_CacheFolderName(BSTR* name) noexcept = 0;
    virtual HRESULT put_ServiceName(BSTR name) noexcept = 0;
    virtual HRESULT put_CustomURL(BSTR url) noexcept = 0;
    virtual HRESULT get_Culture(BSTR* culture) noexcept = 0;
    virtual HRESULT put_Culture(BSTR culture) noexcept = 0;
    virtual HRESULT put_SaveCulture(VARIANT_BOOL save) noexcept = 0;
    // TRUE makes the layer set itself up again.
    virtual HRESULT get_HasChanged(VARIANT_BOOL* changed) noexcept = 0;
    virtual HRESULT put_HasChanged(VARIANT_BOOL changed) noexcept = 0;
    virtual HRESULT put_Key(BSTR key) noexcept = 0;
    virtual HRESULT put_URLTemplate(BSTR urlTemplate) noexcept = 0;
};

struct COM_INTERFACE(IInternetURLParser, IUnknown, "FC89CF39-5A9A-474B-B479-E978259A98C4")
{
    // An empty text means that there is no such tile.
    virtual HRESULT GetTileURL(long row, long column, long level, long id, BSTR* url) noexcept = 0;
    // Sent as the referrer of the tile requests.
    virtual HRESULT get_BaseURL(BSTR* url) noexcept = 0;
};

// The layers of OpenStreetMapProvider, which differ in how they read its custom URL.
namespace OpenStreetMapLayer
{
// As the base of level/column/row.png.
inline constexpr long Street = 0;
// As a template with {level}, {col} and {row}. Its tiles may be transparent.
inline constexpr long Template = 1;
} // namespace OpenStreetMapLayer

struct COM_INTERFACE(IWebTiledLayerProviderImpl, IUnknown, "05172463-15F1-4EF7-AA83-94DF2157AEC0")
{
    virtual HRESULT putref_TilingScheme(ITilingScheme* scheme) noexcept = 0;
};

// A provider that cuts a map layer's service into tiles. The tile requests carry its user and password.
struct COM_INTERFACE(IQVRInternetProviderAdmin, IUnknown, "B2B25816-8FFB-45C7-91F1-E04C93A5220A")
{
    virtual HRESULT SetupFromLayer(ILayer* source) noexcept = 0;
    virtual HRESULT get_SourceLayer(ILayer** source) noexcept = 0;
};

struct COM_INTERFACE(IInternetTiledLayer, IUnknown, "3397EAED-AA6F-4E64-AA43-B83175ADB59E")
{
    virtual HRESULT Connect(IInternetLayerProvider* provider, long id) noexcept = 0;
    virtual HRESULT get_LayerID(long* id) noexcept = 0;
    virtual HRESULT get_Provider(IInternetLayerProvider** provider) noexcept = 0;
};

struct COM_INTERFACE(IInternetTiledLayerImpl, IUnknown, "8491A461-A6F6-4DEC-9167-019B5A3D9218")
{
    virtual HRESULT get_Raster(IUnknown** raster) noexcept = 0;
    virtual HRESULT get_Renderer(IUnknown** renderer) noexcept = 0;
    virtual HRESULT get_TileImageInfo(IUnknown** info) noexcept = 0;
    virtual HRESULT get_TileCacheInfo(IUnknown** info) noexcept = 0;
    virtual HRESULT ResetTileCache() noexcept = 0;
    // When set, the provider is not asked whether it is accessible.
    virtual HRESULT put_AccessChecked(VARIANT_BOOL checked) noexcept = 0;
    virtual HRESULT get_AccessChecked(VARIANT_BOOL* checked) noexcept = 0;
    virtual HRESULT QueryTileCache(BSTR* folder) noexcept = 0;
    virtual HRESULT get_CacheMode(CacheMode* mode) noexcept = 0;
    virtual HRESULT put_CacheMode(CacheMode mode) noexcept = 0;
    virtual HRESULT put_AccessOption(VARIANT_BOOL option) noexcept = 0;
    virtual HRESULT get_AccessOption(VARIANT_BOOL* option) noexcept = 0;
};

struct COM_INTERFACE(IInternetTiledLayerName, IUnknown, "26DE6E6C-1FDA-4BAB-9BA6-477F897C4971")
{
    virtual HRESULT get_Provider(IInternetLayerProvider** provider) noexcept = 0;
    virtual HRESULT get_LayerID(long* id) noexcept = 0;
    virtual HRESULT SetProviderAndLayer(long id, IInternetLayerProvider* provider) noexcept = 0;
};

// A reader that can tell the grid of its cache.
struct COM_INTERFACE(ITileReaderImpl, IUnknown, "AEED21DE-04D1-4603-B524-078759F3B677")
{
    virtual HRESULT OpenCache(BSTR folder, BSTR name) noexcept = 0;
    virtual HRESULT get_Origin(IPoint** origin) noexcept = 0;
    virtual HRESULT get_SpatialReference(ISpatialReference** reference) noexcept = 0;
    virtual HRESULT get_TileRows(long* height) noexcept = 0;
    virtual HRESULT get_TileCols(long* width) noexcept = 0;
    virtual HRESULT ReservedOp() noexcept = 0;
    virtual HRESULT get_DPI(double* dpi) noexcept = 0;
};

struct COM_INTERFACE(IInternetTileReader, IUnknown, "FE9828E3-5DF4-4530-868A-FD4025DB9024")
{
    virtual HRESULT Init(BSTR cacheKey, ITileCacheSetup* tileCache, IInternetURLParser* parser, long layerId,
                         VARIANT_BOOL useCache) noexcept = 0;
};

struct COM_INTERFACE(IMapTileReader, IUnknown, "DB2B9B96-35C6-476E-B777-63E1CC38757C")
{
    virtual HRESULT get_TileCache(ITileCacheSetup** tileCache) noexcept = 0;
};

struct COM_INTERFACE(ICacheRasterDatasetName, IUnknown, "F96C1C04-2E81-4D0B-B3DB-2E7F0F954B2C")
{
    virtual HRESULT get_TileReader(ITileReader** reader) noexcept = 0;
    virtual HRESULT putref_TileReader(ITileReader* reader) noexcept = 0;
    virtual HRESULT get_Extent(IEnvelope** extent) noexcept = 0;
    virtual HRESULT putref_Extent(IEnvelope* extent) noexcept = 0;
};
