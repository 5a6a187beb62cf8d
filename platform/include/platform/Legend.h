// What the table of contents shows under a layer. All classes here can be cloned, saved and loaded.
#pragma once

#include "platform/Core.h"

struct IColor;

struct COM_INTERFACE(ISymbol, IUnknown, "F3435802-5779-11D0-98BF-00805F7CED21")
{
};

inline constexpr CLSID CLSID_SimpleFillSymbol = Guid("7914E603-C892-11D0-8BB6-080009EE4E41");

struct COM_INTERFACE(IFillSymbol, IUnknown, "E6BDAA7E-4D35-11D0-98BE-00805F7CED21")
{
    virtual HRESULT get_Color(IColor** color) noexcept = 0;
    virtual HRESULT put_Color(IColor* color) noexcept = 0;
};

inline constexpr CLSID CLSID_PictureSymbol = Guid("7914E602-C892-11D0-8BB6-080009EE4E41");

struct COM_INTERFACE(IPictureSymbol, IUnknown, "7914E5E9-C892-11D0-8BB6-080009EE4E41")
{
    // In points.
    virtual HRESULT get_Size(double* size) noexcept = 0;
    virtual HRESULT put_Size(double size) noexcept = 0;
    virtual HRESULT get_Picture(IPictureDisp** picture) noexcept = 0;
    virtual HRESULT putref_Picture(IPictureDisp* picture) noexcept = 0;
    virtual HRESULT putref_TransparentColor(IColor* color) noexcept = 0;
};

struct COM_INTERFACE(IPictureSymbolURL, IUnknown, "CA65066B-C9A8-42E7-816C-E97D1BFC5F1F")
{
    // Takes "data:TYPE;base64,BYTES" and no other kind of address.
    virtual HRESULT LoadFromURL(BSTR url) noexcept = 0;
};

// The picture in the bytes of an image file.
PLATFORM_API HRESULT PictureFromBytes(ByteView bytes, IPicture** picture) noexcept;

inline constexpr CLSID CLSID_LegendClass = Guid("167C5EA3-AF20-11D1-8817-080009EC732A");

struct COM_INTERFACE(ILegendClass, IUnknown, "167C5E9E-AF20-11D1-8817-080009EC732A")
{
    virtual HRESULT get_Symbol(ISymbol** symbol) noexcept = 0;
    virtual HRESULT putref_Symbol(ISymbol* symbol) noexcept = 0;
    virtual HRESULT get_Label(BSTR* label) noexcept = 0;
    virtual HRESULT put_Label(BSTR label) noexcept = 0;
    virtual HRESULT put_Description(BSTR description) noexcept = 0;
};

inline constexpr CLSID CLSID_LegendGroup = Guid("167C5EA2-AF20-11D1-8817-080009EC732A");

struct COM_INTERFACE(ILegendGroup, IUnknown, "167C5E9F-AF20-11D1-8817-080009EC732A")
{
    virtual HRESULT get_Visible(VARIANT_BOOL* visible) noexcept = 0;
    virtual HRESULT put_Visible(VARIANT_BOOL visible) noexcept = 0;
    virtual HRESULT put_Editable(VARIANT_BOOL editable) noexcept = 0;
    virtual HRESULT put_Heading(BSTR heading) noexcept = 0;
    virtual HRESULT get_ClassCount(long* count) noexcept = 0;
    virtual HRESULT get_Class(long index, ILegendClass** legendClass) noexcept = 0;
    virtual HRESULT AddClass(ILegendClass* legendClass) noexcept = 0;
};

inline constexpr CLSID CLSID_LegendGroupCollection = Guid("93942EB3-2CD2-4BFE-9937-380EC7D06E1F");

struct COM_INTERFACE(ILegendGroupCollection, IUnknown, "5115C4F3-E87B-45F3-9E11-0CDE2AEF2BEF")
{
    virtual HRESULT get_Count(long* count) noexcept = 0;
    virtual HRESULT get_Item(long index, ILegendGroup** group) noexcept = 0;
    virtual HRESULT RemoveAll() noexcept = 0;
    virtual HRESULT Add(ILegendGroup* group) noexcept = 0;
};

struct COM_INTERFACE(ILegendInfo, IUnknown, "167C5EA1-AF20-11D1-8817-080009EC732A")
{
    virtual HRESULT get_LegendGroupCount(long* count) noexcept = 0;
    virtual HRESULT get_LegendGroup(long index, ILegendGroup** group) noexcept = 0;
    virtual HRESULT get_LegendItem(IUnknown** item) noexcept = 0;
    virtual HRESULT get_LegendFlag(VARIANT_BOOL* flag) noexcept = 0;
    virtual HRESULT put_LegendFlag(VARIANT_BOOL flag) noexcept = 0;
};
