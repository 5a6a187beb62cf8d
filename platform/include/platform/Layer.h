// The interfaces through which the host drives a layer.
#pragma once

#include "platform/Stream.h"

struct IDisplay;
struct IEnvelope;
struct IGeometry;
struct ISpatialReference;
struct ITimeExtent;
struct ITrackCancel;

// The one phase in which the library's layers draw.
inline constexpr long geographyPhase = 1;

struct COM_INTERFACE(ILayer, IUnknown, "34C20002-4D3C-11D0-92D8-00805F7C28B0")
{
    virtual HRESULT get_Name(BSTR* name) noexcept = 0;
    virtual HRESULT put_Name(BSTR name) noexcept = 0;
    virtual HRESULT get_Valid(VARIANT_BOOL* valid) noexcept = 0;
    virtual HRESULT get_LayerExtent(IEnvelope** extent) noexcept = 0;
    virtual HRESULT get_MinimumScale(double* scale) noexcept = 0;
    virtual HRESULT put_MinimumScale(double scale) noexcept = 0;
    virtual HRESULT get_MaximumScale(double* scale) noexcept = 0;
    virtual HRESULT put_MaximumScale(double scale) noexcept = 0;
    virtual HRESULT get_Visible(VARIANT_BOOL* visible) noexcept = 0;
    virtual HRESULT put_Visible(VARIANT_BOOL visible) noexcept = 0;
    virtual HRESULT get_ShowPointText(VARIANT_BOOL* show) noexcept = 0;
    virtual HRESULT put_ShowPointText(VARIANT_BOOL show) noexcept = 0;
    virtual HRESULT get_PointText(double x, double y, double tolerance, BSTR* text) noexcept = 0;
    virtual HRESULT get_CacheFlag(VARIANT_BOOL* flag) noexcept = 0;
    virtual HRESULT put_CacheFlag(VARIANT_BOOL flag) noexcept = 0;
    virtual HRESULT get_DrawPhases(long* phases) noexcept = 0;
    virtual HRESULT putref_SpatialReference(ISpatialReference* spatialReference) noexcept = 0;
    virtual HRESULT Draw(long phase, IDisplay* display, ITrackCancel* cancel) noexcept = 0;
};

struct COM_INTERFACE(ILayer2, ILayer, "599DEE2E-2182-4E54-8A86-725145C9D989")
{
    virtual HRESULT get_ScaleRangeReadOnly(VARIANT_BOOL* readOnly) noexcept = 0;
    virtual HRESULT putref_LayerExtent(IEnvelope* extent) noexcept = 0;
};

struct COM_INTERFACE(ILayerEvents, IUnknown, "BDA426B2-A692-11D2-A300-080009B6F22B")
{
    // May throw: it is the listener's code.
    virtual HRESULT VisibilityChanged(VARIANT_BOOL visible) = 0;
};

struct COM_INTERFACE(IEnumLayer, IUnknown, "95D967B0-4EEA-11D0-98BE-00805F7CED21")
{
    virtual HRESULT Next(ILayer** layer) noexcept = 0;
    virtual HRESULT Reset() noexcept = 0;
};

struct COM_INTERFACE(ILayerFactory, IUnknown, "CC6D3D71-48B4-11D0-92D7-00805F7C28B0")
{
    virtual HRESULT get_Name(BSTR* name) noexcept = 0;
    virtual HRESULT get_Description(BSTR* description) noexcept = 0;
    virtual HRESULT Reserved() noexcept = 0;
    virtual HRESULT CanCreate(IUnknown* object, VARIANT_BOOL* canCreate) noexcept = 0;
    virtual HRESULT Create(IUnknown* object, IEnumLayer** layers) noexcept = 0;
};

struct COM_INTERFACE(IGeoDataset, IUnknown, "34C20004-4D3C-11D0-92D8-00805F7C28B0")
{
    virtual HRESULT get_SpatialReference(ISpatialReference** spatialReference) noexcept = 0;
    virtual HRESULT get_Extent(IEnvelope** extent) noexcept = 0;
};

struct COM_INTERFACE(ICompositeLayer, IUnknown, "BA119BC4-939A-11D2-A2F4-080009B6F22B")
{
    virtual HRESULT get_Count(long* count) noexcept = 0;
    virtual HRESULT get_Layer(long index, ILayer** layer) noexcept = 0;
};

struct COM_INTERFACE(ICompositeLayer2, ICompositeLayer, "88130D17-5762-453A-96CF-8E7503FA1AA0")
{
    virtual HRESULT get_CompositeFlag(VARIANT_BOOL* flag) noexcept = 0;
    virtual HRESULT put_CompositeFlag(VARIANT_BOOL flag) noexcept = 0;
};

struct COM_INTERFACE(ILayerPosition, IUnknown, "C0DC8820-E10F-4285-AAB1-6C6B685DBB84")
{
    virtual HRESULT get_Position(double* position) noexcept = 0;
    virtual HRESULT put_Position(double position) noexcept = 0;
};

struct COM_INTERFACE(IDisplayAdmin, IUnknown, "12E361F0-1907-11D3-80C7-0080C79F0371")
{
    virtual HRESULT get_DisplayFlagA(VARIANT_BOOL* flag) noexcept = 0;
};

struct COM_INTERFACE(IDisplayAdmin2, IDisplayAdmin, "D915EC07-7B4F-47FD-B59B-3252F3A3B610")
{
    virtual HRESULT get_DisplayFlagB(VARIANT_BOOL* flag) noexcept = 0;
    virtual HRESULT get_DisplayFlagC(VARIANT_BOOL* flag) noexcept = 0;
};

struct COM_INTERFACE(ILayerDrawingProperties, IUnknown, "251C3E11-F119-11D2-9F5E-00C04F6BC78E")
{
    virtual HRESULT get_DrawingPropsChanged(VARIANT_BOOL* changed) noexcept = 0;
    virtual HRESULT put_DrawingPropsChanged(VARIANT_BOOL changed) noexcept = 0;
};

struct COM_INTERFACE(ILayerEffects, IUnknown, "09998199-1FB8-11D3-AB4E-000000000000")
{
    virtual HRESULT get_SupportsTransparency(VARIANT_BOOL* supported) noexcept = 0;
    virtual HRESULT get_SupportsBrightness(VARIANT_BOOL* supported) noexcept = 0;
    virtual HRESULT get_SupportsContrast(VARIANT_BOOL* supported) noexcept = 0;
    virtual HRESULT put_EffectsFlag(short flag) noexcept = 0;
    virtual HRESULT get_EffectsFlag(short* flag) noexcept = 0;
    virtual HRESULT get_Transparency(short* percent) noexcept = 0;
    virtual HRESULT put_Transparency(short percent) noexcept = 0;
    virtual HRESULT get_Brightness(short* brightness) noexcept = 0;
    virtual HRESULT put_Brightness(short brightness) noexcept = 0;
    virtual HRESULT get_Contrast(short* contrast) noexcept = 0;
    virtual HRESULT put_Contrast(short contrast) noexcept = 0;
};

struct COM_INTERFACE(ILayerInfo, IUnknown, "274419E1-0F5C-11D3-9BFD-00C04F5B951E")
{
    virtual HRESULT get_SmallImage(OLE_HANDLE* bitmap) noexcept = 0;
    virtual HRESULT get_SmallImageAlt(OLE_HANDLE* bitmap) noexcept = 0;
    virtual HRESULT get_LargeImage(OLE_HANDLE* bitmap) noexcept = 0;
    virtual HRESULT get_LargeImageAlt(OLE_HANDLE* bitmap) noexcept = 0;
};

struct COM_INTERFACE(ILayerStatus, IUnknown, "ED4721D6-3E0D-4110-9324-8CCE8D2801EF")
{
    virtual HRESULT putref_Status(IUnknown* status) noexcept = 0;
};

struct COM_INTERFACE(IPublishLayer, IUnknown, "7453C805-9D64-44A6-BF2F-73E477DCE18F")
{
    virtual HRESULT get_SupportsPublishing(VARIANT_BOOL* supported) noexcept = 0;
    virtual HRESULT get_DataSourceType(BSTR* type) noexcept = 0;
    virtual HRESULT get_DataValid(VARIANT_BOOL* valid) noexcept = 0;
    virtual HRESULT get_DataDetails(BSTR prefix, BSTR* text) noexcept = 0;
    // Not called Reserved: IDataLayer has an operation of that name with another answer.
    virtual HRESULT ReservedForPublishing() noexcept = 0;
};

struct COM_INTERFACE(ILayerGeneralProperties, IUnknown, "2425B413-1FFC-4407-B9F0-B4AC9ED50BDE")
{
    virtual HRESULT get_PreviousMinimumScale(double* scale) noexcept = 0;
    virtual HRESULT get_PreviousMaximumScale(double* scale) noexcept = 0;
    virtual HRESULT get_Description(BSTR* description) noexcept = 0;
    virtual HRESULT put_Description(BSTR description) noexcept = 0;
};

struct COM_INTERFACE(ILayerGeneralProperties2, ILayerGeneralProperties, "E9F653CB-223C-4E45-9F42-D0CA09D2DE0A")
{
    virtual HRESULT get_PropertiesEditable(VARIANT_BOOL* editable) noexcept = 0;
    virtual HRESULT get_GeneralFlag(VARIANT_BOOL* flag) noexcept = 0;
};

struct COM_INTERFACE(IDataLayer, IUnknown, "6CA416B1-E160-11D2-9F4E-00C04F6BC78E")
{
    virtual HRESULT get_DataSourceName(IName** name) noexcept = 0;
    virtual HRESULT putref_DataSourceName(IName* name) noexcept = 0;
    virtual HRESULT get_DataSourceSupported(IName* name, VARIANT_BOOL* supported) noexcept = 0;
    virtual HRESULT Connect(IName* name, VARIANT_BOOL* connected) noexcept = 0;
    virtual HRESULT get_SourceText(BSTR* text) noexcept = 0;
    virtual HRESULT Reserved() noexcept = 0;
};

struct COM_INTERFACE(IDataLayer2, IDataLayer, "E9D11F65-6936-4408-B69F-D91552EB9C4A")
{
    virtual HRESULT ReleaseConnections() noexcept = 0;
    virtual HRESULT ReservedFlag(IUnknown* object, VARIANT_BOOL* flag) noexcept = 0;
};

struct COM_INTERFACE(ILayerSymbologyExtents, IUnknown, "02CBDA2F-D2E8-4B28-AF9C-71CB096213E1")
{
    virtual HRESULT ExpandForSymbols(IDisplay* display, IEnvelope* region) noexcept = 0;
};

struct COM_INTERFACE(ILayerExtensions, IUnknown, "BB6A78CA-9C28-4F75-899F-DFF65174082C")
{
    virtual HRESULT get_ExtensionCount(long* count) noexcept = 0;
    virtual HRESULT get_Extension(long index, IUnknown** extension) noexcept = 0;
    virtual HRESULT AddExtension(IUnknown* extension) noexcept = 0;
    virtual HRESULT RemoveExtension(long index) noexcept = 0;
};

// A layer extension that is a set of properties.
inline constexpr CLSID CLSID_ExtensionProperties = Guid("5D480A3C-39FF-4AE2-83B4-8E87737D87F2");

struct COM_INTERFACE(IExtensionProperties, IUnknown, "B73D39D9-923E-40DE-8438-099B6880133C")
{
    virtual HRESULT get_Properties(IPropertySet** properties) noexcept = 0;
    virtual HRESULT putref_Properties(IPropertySet* properties) noexcept = 0;
};

namespace ExtensionHelper
{
// A count, then the extensions that can be saved.
PLATFORM_API HRESULT SaveExtensions(std::span<const ComPtr<IUnknown>> extensions, IStream* stream,
                                    BOOL clearDirty) noexcept;
PLATFORM_API HRESULT LoadExtensions(std::vector<ComPtr<IUnknown>>& extensions, IStream* stream) noexcept;
// Sets "CopyrightText" in those of the layer's extensions that hold properties.
PLATFORM_API HRESULT SetCopyrightText(ILayer* layer, TextView text) noexcept;
} // namespace ExtensionHelper

// The children of a composite layer and the extensions of a layer; none for an object that is neither.
PLATFORM_API std::vector<ComPtr<ILayer>> ChildrenOf(IUnknown* layer);
PLATFORM_API std::vector<ComPtr<IUnknown>> ExtensionsOf(IUnknown* layer);

// The composite layers between the root, which is one of them, and a layer below it; none when it is not there.
PLATFORM_API std::vector<ComPtr<ILayer>> CollectParents(ILayer* root, ILayer* layer);

struct COM_INTERFACE(ISecureLayer, IUnknown, "D047A6A9-D445-4921-A1E9-72D8B8A2813A")
{
    virtual HRESULT ClearCredentials(VARIANT_BOOL unused) noexcept = 0;
};

struct COM_INTERFACE(ISecureLayer2, ISecureLayer, "67F66590-D48D-4C8D-B6C4-7E5F9FB009C7")
{
    virtual HRESULT get_IsSecured(VARIANT_BOOL* secured) noexcept = 0;
};

struct COM_INTERFACE(ILayerRefreshAdmin, IUnknown, "DD2F2F55-CD5F-11D4-9BD1-00C04FA33299")
{
    virtual HRESULT get_RefreshSupported(VARIANT_BOOL* supported) noexcept = 0;
};

struct COM_INTERFACE(IServiceLayerImageFormat, IUnknown, "6C6CE092-1ED4-4806-AABB-1CA6F0CB166E")
{
    virtual HRESULT get_ImageFormatCount(long* count) noexcept = 0;
    virtual HRESULT get_ImageFormat(long index, long* format) noexcept = 0;
    virtual HRESULT get_CurrentImageFormat(long* format) noexcept = 0;
    virtual HRESULT put_CurrentImageFormat(long format) noexcept = 0;
};

struct COM_INTERFACE(IReadOnly, IUnknown, "F096DC83-14C3-4178-8D3C-E23C25E6978D")
{
    virtual HRESULT get_ReadOnly(VARIANT_BOOL* readOnly) noexcept = 0;
};

struct COM_INTERFACE(ILayerNotRepairable, IUnknown, "75F5128F-42D3-42E7-B9BB-201038C83BC2")
{
};

struct COM_INTERFACE(ILayerAttribution, IUnknown, "79018D65-52BE-4831-8245-460B1AF9A169")
{
    virtual HRESULT get_AttributionText(IEnvelope* extent, double scale, long layerId, BSTR* text) noexcept = 0;
};

struct COM_INTERFACE(IIdentify, IUnknown, "83033A90-D19F-11D2-8CD0-00C04F5B951E")
{
    virtual HRESULT Identify(IGeometry* geometry, IArray** results) noexcept = 0;
};

struct COM_INTERFACE(IIdentify2, IUnknown, "0483DC2F-8726-4640-98CD-5888FF1A4FA4")
{
    virtual HRESULT Identify(IGeometry* geometry, ITrackCancel* cancel, IArray** results) noexcept = 0;
    virtual HRESULT put_Scale(double scale) noexcept = 0;
};

struct COM_INTERFACE(IIdentifyDisplay, IUnknown, "25188498-8A07-49F1-9FAE-3AEFB14C1778")
{
    virtual HRESULT Identify(IDisplay* display, IGeometry* geometry, ITrackCancel* cancel,
                             IArray** results) noexcept = 0;
};

struct COM_INTERFACE(IIdentifyGroup, IUnknown, "543ECD8A-B231-4FD1-A114-3A69F983933E")
{
};

struct COM_INTERFACE(ITimeData, IUnknown, "6308F920-D4EF-4E5F-B0FC-7A63ED132B27")
{
    virtual HRESULT get_HasTimeInfo(VARIANT_BOOL* hasTime) noexcept = 0;
    virtual HRESULT get_UseTime(VARIANT_BOOL* use) noexcept = 0;
    virtual HRESULT put_UseTime(VARIANT_BOOL use) noexcept = 0;
    virtual HRESULT get_TimeReference(IUnknown** reference) noexcept = 0;
    virtual HRESULT get_TimeExtent(ITimeExtent** extent) noexcept = 0;
};

struct COM_INTERFACE(ITimeData2, ITimeData, "008331D0-1225-4FE7-AD19-C3431625D337")
{
    virtual HRESULT get_HasLiveData(VARIANT_BOOL* live) noexcept = 0;
    virtual HRESULT put_HasLiveData(VARIANT_BOOL live) noexcept = 0;
};

struct COM_INTERFACE(ITimeDataDisplay, IUnknown, "F12874C3-3358-40A5-8E32-C824DD1D75FA")
{
    virtual HRESULT put_TimeDataCumulative(VARIANT_BOOL cumulative) noexcept = 0;
    virtual HRESULT get_TimeDataCumulative(VARIANT_BOOL* cumulative) noexcept = 0;
    virtual HRESULT put_TimeInterval(double interval) noexcept = 0;
    virtual HRESULT get_TimeInterval(double* interval) noexcept = 0;
    virtual HRESULT put_TimeIntervalUnits(long units) noexcept = 0;
    virtual HRESULT get_TimeIntervalUnits(long* units) noexcept = 0;
    virtual HRESULT put_TimeOffset(double offset) noexcept = 0;
    virtual HRESULT get_TimeOffset(double* offset) noexcept = 0;
    virtual HRESULT put_TimeOffsetUnits(long units) noexcept = 0;
    virtual HRESULT get_TimeOffsetUnits(long* units) noexcept = 0;
};
