// What identify and find hand to the host.
#pragma once

#include "platform/Layer.h"

struct IFeature;

// One feature that a server identified.
inline constexpr CLSID CLSID_IdentifyResultRow = Guid("8AEC469A-6795-454A-9C0B-E47D6DCC6C95");

struct COM_INTERFACE(IIdentifyResultRow, IUnknown, "3A32D97F-C6E6-4387-8489-BD19708D0B19")
{
    virtual HRESULT put_LayerId(long id) noexcept = 0;
    virtual HRESULT putref_Shape(IGeometry* shape) noexcept = 0;
    virtual HRESULT putref_Attributes(IPropertySet* attributes) noexcept = 0;
    virtual HRESULT put_Value(BSTR value) noexcept = 0;
};

struct COM_INTERFACE(IIdentifyResult, IUnknown, "6FA7FC12-C195-4F24-A0D6-7FC0CC84EB01")
{
    // The row's value.
    virtual HRESULT get_Name(BSTR* name) noexcept = 0;
    virtual HRESULT get_Attributes(IPropertySet** attributes) noexcept = 0;
    virtual HRESULT get_Shape(IGeometry** shape) noexcept = 0;
};

struct COM_INTERFACE(IIdentifyResultPopup, IUnknown, "D1EC29D0-F8EC-4F6E-8D6C-34101FAB98DE")
{
    virtual HRESULT get_HTML(BSTR* html) noexcept = 0;
    virtual HRESULT put_HTML(BSTR html) noexcept = 0;
};

struct COM_INTERFACE(IIdentifyObj, IUnknown, "3947C520-D34A-11D2-8CD0-00C04F5B951E")
{
    virtual HRESULT AcceptLayer(ILayer* layer, VARIANT_BOOL* accepted) noexcept = 0;
    virtual HRESULT get_Window(OLE_HANDLE* window) noexcept = 0;
    virtual HRESULT get_Name(BSTR* name) noexcept = 0;
    virtual HRESULT get_Layer(ILayer** layer) noexcept = 0;
    virtual HRESULT Flash(IDisplay* display) noexcept = 0;
    virtual HRESULT ShowMenu(long x, long y) noexcept = 0;
};

struct COM_INTERFACE(IIdentifyObject, IUnknown, "EF0720EE-761E-4BED-A548-61596690E714")
{
    virtual HRESULT get_Name(BSTR* name) noexcept = 0;
    virtual HRESULT put_Name(BSTR name) noexcept = 0;
    virtual HRESULT get_Fields(IPropertySet** fields) noexcept = 0;
    virtual HRESULT putref_Fields(IPropertySet* fields) noexcept = 0;
};

struct COM_INTERFACE(IFind, IUnknown, "9FE681E6-BA4E-4729-8301-8F15A1544140")
{
    virtual HRESULT Find(BSTR text, VARIANT_BOOL contains, VARIANT fields, ITrackCancel* cancel,
                         IArray** results) noexcept = 0;
    virtual HRESULT get_SearchFields(VARIANT* fields) noexcept = 0;
    virtual HRESULT get_DisplayField(BSTR* field) noexcept = 0;
};

inline constexpr CLSID CLSID_FindResult = Guid("FB8FF070-5CA5-11D3-9F6C-00C04F6BC886");

struct COM_INTERFACE(IFindResult, IUnknown, "FA4D443A-DE20-4C9F-A576-7F466A85C961")
{
    virtual HRESULT get_Value(BSTR* value) noexcept = 0;
    virtual HRESULT put_Value(BSTR value) noexcept = 0;
    virtual HRESULT put_FoundFieldName(BSTR name) noexcept = 0;
    virtual HRESULT get_LayerName(BSTR* name) noexcept = 0;
    virtual HRESULT put_LayerName(BSTR name) noexcept = 0;
};

struct COM_INTERFACE(IFindResult2, IFindResult, "66C47E6A-EB84-42E6-AEB9-686108F49C1C")
{
    virtual HRESULT get_ObjectId(long* id) noexcept = 0;
    virtual HRESULT put_ObjectId(long id) noexcept = 0;
};

struct COM_INTERFACE(IFindResultFeature, IUnknown, "35467434-9D21-4DF8-833E-9AF2E66241BA")
{
    virtual HRESULT get_Feature(IFeature** feature) noexcept = 0;
    virtual HRESULT putref_Feature(IFeature* feature) noexcept = 0;
    virtual HRESULT putref_Layer(ILayer* layer) noexcept = 0;
};
