// The host's layer for a WMS 1.1.1 or 1.3.0 service. It describes the service; a tiled layer draws it.
#pragma once

#include "platform/Display.h"
#include "platform/Layer.h"

// Also answers IName, whose Open gives a connected map layer. Can be saved and loaded.
inline constexpr CLSID CLSID_WMSConnectionName = Guid("A8BDBA34-6120-402A-9DF6-52137DC07CC8");

struct COM_INTERFACE(IWMSConnectionName, IUnknown, "07C8FD52-5D97-4B1F-A6BF-4973C9BB4117")
{
    // The name's own set. "URL" is the service's address, whose query may ask for a version. "LAYERNAME" lists, with
    // commas, the layers or groups to show; without it the first layer is shown. "USER" and "PASSWORD" may be absent.
    virtual HRESULT get_ConnectionProperties(IPropertySet** properties) noexcept = 0;
};

// The codes that the layer's IServiceLayerImageFormat lists.
namespace WMSFormat
{
inline constexpr long Jpeg = 1;
inline constexpr long Png = 4;
inline constexpr long Png24 = 5;
inline constexpr long Png32 = 13;
} // namespace WMSFormat

// The map layer also answers ILayer, IGeoDataset, IDataLayer, IServiceLayerImageFormat, IWMSGroupLayer and
// IWMSRequestBuilder. It starts in Web Mercator, WGS 84 or else a system in which the service gives its extent;
// ILayer::putref_SpatialReference chooses another, and fails for one that the layers shown are not offered in.
struct COM_INTERFACE(IWMSMapLayer, IUnknown, "8C19B114-1168-41A3-9E14-FC30CA5A4E9D")
{
    virtual HRESULT get_BackgroundColor(IColor** color) noexcept = 0;
    virtual HRESULT putref_BackgroundColor(IColor* color) noexcept = 0;
    virtual HRESULT get_PrefersPng(VARIANT_BOOL* prefersPng) noexcept = 0;
    // Whether a background colour has been chosen.
    virtual HRESULT get_HasOwnBackgroundColor(VARIANT_BOOL* hasColor) noexcept = 0;
};

struct COM_INTERFACE(IWMSGroupLayer, ICompositeLayer, "D43D9A73-FF6C-4A19-B36A-D7ECBE61962A")
{
};

// Both are 0 for a layer that the service draws in any size.
struct COM_INTERFACE(IWMSLayerDescription, IUnknown, "5B7604CF-B01A-4588-AEFA-9A83DF81F42D")
{
    virtual HRESULT get_FixedWidth(double* width) noexcept = 0;
    virtual HRESULT get_FixedHeight(double* height) noexcept = 0;
};

// A layer of the service without layers of its own. Also answers ILayer and IGeoDataset.
struct COM_INTERFACE(IWMSSublayer, IUnknown, "005F592A-327B-44A4-AEEB-409D2F866F47")
{
    virtual HRESULT get_LayerDescription(IWMSLayerDescription** description) noexcept = 0;
};

struct COM_INTERFACE(IWMSRequestBuilder, IUnknown, "CE4F0F01-80B4-4635-9E36-FB17671F6B90")
{
    // The format is "png" or "jpeg". Empty when the service does not offer it, and when no layer is visible.
    virtual HRESULT GetMapURL(IEnvelope* envelope, long width, long height, BSTR format, BSTR* url) noexcept = 0;
};
