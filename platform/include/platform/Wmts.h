// The client of WMTS 1.0.0 services: a connection name, and the capabilities that opening it gives.
// An index outside its list gives E_INVALIDARG.
#pragma once

#include "platform/Geometry.h"

// Also answers IName, whose Open gives an IWMTSServer, and IWMTSConnectionUser. Can be saved and loaded.
inline constexpr CLSID CLSID_WMTSConnectionName = Guid("C00F6EDD-4374-4C3C-BA9B-1B4E07856E9A");

struct COM_INTERFACE(IWMTSConnectionName, IUnknown, "0A014545-E32C-43C2-AA97-243F43294492")
{
    // The name's own set. "URL" is the service's address or that of its capabilities; "LAYERNAME", "USER" and
    // "PASSWORD" may be absent.
    virtual HRESULT get_ConnectionProperties(IPropertySet** properties) noexcept = 0;
};

struct COM_INTERFACE(IWMTSConnectionUser, IUnknown, "945DB547-BC99-4954-AE09-5F68BD805802")
{
    virtual HRESULT get_User(BSTR* user) noexcept = 0;
};

struct COM_INTERFACE(IWMTSStyleInfo, IUnknown, "B2B6A71D-359A-422B-A147-E78C40345909")
{
    virtual HRESULT get_Identifier(BSTR* identifier) noexcept = 0;
};

struct COM_INTERFACE(IWMTSDimensionInfo, IUnknown, "21BDBA2A-5398-461F-A6DB-23BACBF3140A")
{
    virtual HRESULT get_Identifier(BSTR* identifier) noexcept = 0;
    // The first value, where the service names no default.
    virtual HRESULT get_DefaultValue(BSTR* value) noexcept = 0;
};

struct COM_INTERFACE(IWMTSTileMatrixSetLink, IUnknown, "567EA3C1-3386-485E-97A6-481E080D63A4")
{
    // That of the tile matrix set.
    virtual HRESULT get_Identifier(BSTR* identifier) noexcept = 0;
    virtual HRESULT get_LimitsCount(long* count) noexcept = 0;
    // Those of "MinTileRow", "MaxTileRow", "MinTileCol" and "MaxTileCol" that the entry gives as integers.
    virtual HRESULT get_Limits(long index, IPropertySet** limits) noexcept = 0;
};

struct COM_INTERFACE(IWMTSLayerInfo, IUnknown, "44909AAF-23B8-4B78-BD8B-B2DAC92D7F41")
{
    virtual HRESULT get_Identifier(BSTR* identifier) noexcept = 0;
    // The identifier, where the service gives no title.
    virtual HRESULT get_Title(BSTR* title) noexcept = 0;
    // A new envelope in WGS 84, or null.
    virtual HRESULT get_Extent(IEnvelope** extent) noexcept = 0;
    virtual HRESULT get_StyleCount(long* count) noexcept = 0;
    virtual HRESULT get_Style(long index, IWMTSStyleInfo** style) noexcept = 0;
    virtual HRESULT get_FormatCount(long* count) noexcept = 0;
    virtual HRESULT get_Format(long index, BSTR* format) noexcept = 0;
    virtual HRESULT get_DimensionCount(long* count) noexcept = 0;
    virtual HRESULT get_Dimension(long index, IWMTSDimensionInfo** dimension) noexcept = 0;
    virtual HRESULT get_LinkCount(long* count) noexcept = 0;
    virtual HRESULT get_Link(long index, IWMTSTileMatrixSetLink** link) noexcept = 0;
    // Both are empty without a resource of that type in an image format.
    virtual HRESULT GetResourceURL(BSTR resourceType, BSTR* urlTemplate, BSTR* format) noexcept = 0;
};

// A value that the document lacks, or that is no number, is a failure.
struct COM_INTERFACE(IWMTSTileMatrix, IUnknown, "7E700F2B-70D9-4D9F-89DE-C7BF66F0689A")
{
    virtual HRESULT get_Identifier(BSTR* identifier) noexcept = 0;
    virtual HRESULT get_ScaleDenominator(double* scale) noexcept = 0;
    // In the order of the document.
    virtual HRESULT GetTopLeftCorner(double* first, double* second) noexcept = 0;
    virtual HRESULT get_TileWidth(long* pixels) noexcept = 0;
    virtual HRESULT get_TileHeight(long* pixels) noexcept = 0;
    virtual HRESULT get_MatrixWidth(long* tiles) noexcept = 0;
    virtual HRESULT get_MatrixHeight(long* tiles) noexcept = 0;
};

struct COM_INTERFACE(IWMTSTileMatrixSet, IUnknown, "2A77CBEA-77ED-431E-8AF1-1733B3EC524B")
{
    virtual HRESULT get_Identifier(BSTR* identifier) noexcept = 0;
    virtual HRESULT get_Title(BSTR* title) noexcept = 0;
    virtual HRESULT get_SupportedCRS(BSTR* crs) noexcept = 0;
    virtual HRESULT get_BoundingBoxCRS(BSTR* crs) noexcept = 0;
    // With its coordinates in the order of the document, or null.
    virtual HRESULT get_BoundingBox(IEnvelope** box) noexcept = 0;
    virtual HRESULT get_TileMatrixCount(long* count) noexcept = 0;
    virtual HRESULT get_TileMatrix(long index, IWMTSTileMatrix** matrix) noexcept = 0;
};

// Also answers IWMTSServiceDescription.
struct COM_INTERFACE(IWMTSServer, IUnknown, "525ADE39-E2E6-418A-BB56-04EAB6FEBBB3")
{
};

inline constexpr TextView wmtsServiceType = L"WMTS";

struct COM_INTERFACE(IWMTSServiceDescription, IUnknown, "B5543B2A-65EF-410C-9819-80ED5BD7E669")
{
    // The abstract, or else the title.
    virtual HRESULT get_Description(BSTR* description) noexcept = 0;
    // wmtsServiceType, however the service spells it.
    virtual HRESULT get_ServiceType(BSTR* type) noexcept = 0;
    virtual HRESULT get_Version(BSTR* version) noexcept = 0;
    virtual HRESULT get_LayerCount(long* count) noexcept = 0;
    virtual HRESULT get_Layer(long index, IWMTSLayerInfo** layer) noexcept = 0;
    virtual HRESULT get_TileMatrixSetCount(long* count) noexcept = 0;
    virtual HRESULT get_TileMatrixSet(long index, IWMTSTileMatrixSet** set) noexcept = 0;
    // Where the operation takes key-value requests; empty when it takes none.
    virtual HRESULT GetOperationURL(BSTR operation, BSTR* url) noexcept = 0;
};

// One of the lists above. A null owner has an empty one.
template <class Owner, class Item>
std::vector<ComPtr<Item>> ListOf(std::type_identity_t<Owner>* owner, HRESULT (Owner::*getCount)(long*) noexcept,
                                 HRESULT (Owner::*getItem)(long, Item**) noexcept)
{
    std::vector<ComPtr<Item>> items(TryGet(owner, getCount));
    for (long index = 0; index < std::ssize(items); ++index)
        ThrowIfFailed((owner->*getItem)(index, &items[index]));
    return items;
}

// The first with that identifier, case ignored, or null. An empty identifier matches nothing.
template <class Item>
ComPtr<Item> FindByIdentifier(const std::vector<ComPtr<Item>>& items, TextView identifier)
{
    for (const ComPtr<Item>& item : items)
        if (!identifier.empty() && EqualsNoCase(Get(item, &Item::get_Identifier), identifier))
            return item;
    return nullptr;
}

inline std::vector<ComPtr<IWMTSLayerInfo>> LayersOf(IWMTSServiceDescription* service)
{
    return ListOf(service, &IWMTSServiceDescription::get_LayerCount, &IWMTSServiceDescription::get_Layer);
}

inline std::vector<ComPtr<IWMTSTileMatrixSet>> TileMatrixSetsOf(IWMTSServiceDescription* service)
{
    return ListOf(service, &IWMTSServiceDescription::get_TileMatrixSetCount,
                  &IWMTSServiceDescription::get_TileMatrixSet);
}

inline std::vector<ComPtr<IWMTSTileMatrixSetLink>> LinksOf(IWMTSLayerInfo* layer)
{
    return ListOf(layer, &IWMTSLayerInfo::get_LinkCount, &IWMTSLayerInfo::get_Link);
}

namespace WMSClientHelpers
{
// Reads "EPSG:4326", "CRS:84" and their spellings as URNs and addresses. S_FALSE and null for any other text.
PLATFORM_API HRESULT CreateSpatialReferenceFromOWSUrn(TextView crs, ISpatialReference** reference) noexcept;
// Whether the EPSG system with that code gives its coordinates northing first.
PLATFORM_API bool SwapAxis(long factoryCode) noexcept;
} // namespace WMSClientHelpers

namespace MapServiceHelpers
{
// A scale denominator times this is a resolution in map units. The standard pixel is exactly 0.28 mm, whatever the DPI.
PLATFORM_API double ResolutionToScaleFactorForWMTS(ISpatialReference* reference, double dpi,
                                                   bool standardPixel) noexcept;
} // namespace MapServiceHelpers
