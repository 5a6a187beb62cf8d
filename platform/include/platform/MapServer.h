// Map servers: a map service that a server-object name opens, or a local map file.
#pragma once

#include "platform/MapServerInfo.h"

struct IGeometry;

enum class IdentifyOption : long
{
    AllFeatures = -1,
    TopmostWithPopups = -4,
    AllWithPopups = -5,
};

enum class FindOption : long
{
    AllFeatures = -1,
};

struct COM_INTERFACE(IServerFindResult, IUnknown, "F902E136-1974-4501-AE29-892555360729")
{
    virtual HRESULT get_Value(BSTR* value) noexcept = 0;
    virtual HRESULT get_ObjectId(long* id) noexcept = 0;
    virtual HRESULT get_FoundFieldName(BSTR* name) noexcept = 0;
    virtual HRESULT get_Shape(IGeometry** shape) noexcept = 0;
    virtual HRESULT get_Attributes(IPropertySet** attributes) noexcept = 0;
};

// That of a service also answers IMapServerProperties and ITiledMapServer2.
struct COM_INTERFACE(IMapServer, IUnknown, "12353E37-AB79-48F7-9CB1-56EC9D7EB800")
{
    virtual HRESULT get_DefaultMapName(BSTR* name) noexcept = 0;
    // Asks the server anew at every call.
    virtual HRESULT GetMapInfo(BSTR mapName, IMapServerInfo** info) noexcept = 0;
    // An image beyond the server's limit comes back smaller than asked, showing the same extent.
    virtual HRESULT DrawMapImage(IMapRequestDescription* map, IImageRequestDescription* image,
                                 IServerImage** answer) noexcept = 0;
    // Each result is an IServerFindResult. In both operations a group stands for its visible layers.
    virtual HRESULT Find(IMapRequestDescription* map, IImageRequestDisplay* display, BSTR text, VARIANT_BOOL contains,
                         BSTR fields, FindOption option, ILongArray* layerIds, IArray** results) noexcept = 0;
    // Each result is an IdentifyResultRow. The tolerance is in pixels.
    virtual HRESULT Identify(IMapRequestDescription* map, IImageRequestDisplay* display, IGeometry* geometry,
                             long tolerance, IdentifyOption option, ILongArray* layerIds,
                             IArray** results) noexcept = 0;
    // The settings and the type are wishes: the stand-in's servers draw swatches in a size and format of their own.
    virtual HRESULT GetMapLegend(BSTR mapName, ILegendPatchSettings* settings, IImageRequestType* type,
                                 IServerLegendInfos** legend) noexcept = 0;
};

struct COM_INTERFACE(IMapServerProperties, IUnknown, "A96FC7C0-57F7-4FC1-993A-4913B2CED0ED")
{
    virtual HRESULT get_Properties(IPropertySet** properties) noexcept = 0;
};

// Both classes read one kind of map file: JSON that describes each map as a map service describes its own, every layer
// being an image file in the same folder.
//
//     {"maps": [{"mapName": "Plan", "spatialReference": {...}, "fullExtent": {...},
//                "layers": [{"id": 0, "name": "Site", "image": "site.png", "extent": {...}}]}]}
inline constexpr CLSID CLSID_MapServerDefinitionFile = Guid("84336D19-721E-44F6-8A6C-B8320C486679");
inline constexpr CLSID CLSID_MapServerDocumentFile = Guid("43E4F6B6-7B17-4536-B7CF-C0454EBB0F5A");

struct COM_INTERFACE(IMapServerInit, IUnknown, "30FA4757-A2F3-4D11-B944-059AAD5C3991")
{
    // Opens "FilePath".
    virtual HRESULT Init(IPropertySet* properties) noexcept = 0;
};

struct COM_INTERFACE(IMapServerDocument, IUnknown, "56E179E3-974E-41A7-836B-C9A60EF6301B")
{
    virtual HRESULT Open(BSTR path) noexcept = 0;
};

inline constexpr CLSID CLSID_ServerObjectFactory = Guid("3B903EF4-E5FD-4216-95A1-3C10BDA4D0D3");

struct COM_INTERFACE(IServerObjectFactory, IUnknown, "A91AEF79-C383-45C0-9621-66BC27DCCDB0")
{
    // A local map server, still to be initialised, for properties that name a "FilePath"; otherwise null.
    virtual HRESULT CreateServerObject(IPropertySet* properties, IUnknown** object) noexcept = 0;
};
