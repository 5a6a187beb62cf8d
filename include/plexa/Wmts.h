// The layer for one layer of a WMTS service, and its tile provider.
#pragma once

#include "platform/Wmts.h"

// Changing a setting makes the layer set itself up again at its next draw. Texts are compared without regard to case.
struct COM_INTERFACE(IWMTSLayerProvider, IUnknown, "1C2420A4-4CA8-4EF6-A4C8-D428D1139EAD")
{
    // Succeeds also when the service lacks the layer; the provider then has no tiling scheme.
    virtual HRESULT Connect(IWMTSConnectionName* name) noexcept = 0;
    // Connects when it must; null when the service does not answer.
    virtual HRESULT get_ServiceDescription(IUnknown** description) noexcept = 0;
    virtual HRESULT get_ConnectionName(IWMTSConnectionName** name) noexcept = 0;
    virtual HRESULT get_LayerIdentifier(BSTR* identifier) noexcept = 0;
    // Dimensions that the set does not name keep their values.
    virtual HRESULT put_Dimensions(IPropertySet* dimensions) noexcept = 0;
    virtual HRESULT get_Dimensions(IPropertySet** dimensions) noexcept = 0;
    // An empty text stands for the first set that can be used.
    virtual HRESULT put_TileMatrixSet(BSTR identifier) noexcept = 0;
    virtual HRESULT get_TileMatrixSet(BSTR* identifier) noexcept = 0;
    // The owner's own text. It takes part in the name of the cache, and in no request.
    virtual HRESULT get_Option(BSTR* option) noexcept = 0;
    virtual HRESULT put_Option(BSTR option) noexcept = 0;
    virtual HRESULT put_Style(BSTR style) noexcept = 0;
    virtual HRESULT get_Style(BSTR* style) noexcept = 0;
};

// From get_ServiceDescription on, the operations are those of the layer's provider.
struct COM_INTERFACE(IWMTSLayer, IUnknown, "E817A24C-BA3E-4D03-892A-7B6EAA2A3128")
{
    // No dry run: it connects.
    virtual HRESULT CanConnect(IName* name, VARIANT_BOOL* connected) noexcept = 0;
    virtual HRESULT get_ConnectionName(IName** name) noexcept = 0;
    virtual HRESULT Connect(IName* name) noexcept = 0;
    virtual HRESULT get_ServiceDescription(IUnknown** description) noexcept = 0;
    virtual HRESULT get_LayerIdentifier(BSTR* identifier) noexcept = 0;
    virtual HRESULT put_Dimensions(IPropertySet* dimensions) noexcept = 0;
    virtual HRESULT get_Dimensions(IPropertySet** dimensions) noexcept = 0;
    virtual HRESULT put_TileMatrixSet(BSTR identifier) noexcept = 0;
    virtual HRESULT get_TileMatrixSet(BSTR* identifier) noexcept = 0;
    virtual HRESULT get_Option(BSTR* option) noexcept = 0;
    virtual HRESULT put_Option(BSTR option) noexcept = 0;
    virtual HRESULT put_Style(BSTR style) noexcept = 0;
    virtual HRESULT get_Style(BSTR* style) noexcept = 0;
};
