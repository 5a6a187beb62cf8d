// What a map server says of a map, its layers and its legend.
#pragma once

#include "platform/MapRequests.h"
#include "platform/SpatialReference.h"

// Can be saved and loaded. Also answers the next four interfaces.
struct COM_INTERFACE(IMapServerInfo, IUnknown, "47DD2772-2F22-44DF-919B-0D16D8672626")
{
    virtual HRESULT get_Description(BSTR* description) noexcept = 0;
    virtual HRESULT get_FullExtent(IEnvelope** extent) noexcept = 0;
    // Of all levels, each an IServerLayerInfo.
    virtual HRESULT get_LayerInfos(IArray** infos) noexcept = 0;
    virtual HRESULT get_BackgroundColor(IColor** color) noexcept = 0;
    virtual HRESULT get_MapUnits(MapUnits* units) noexcept = 0;
    virtual HRESULT get_DefaultMapDescription(IMapRequestDescription** description) noexcept = 0;
};

struct COM_INTERFACE(IMapServerInfoCopyright, IUnknown, "9211306C-970E-420A-B1A6-B79BF4B49676")
{
    virtual HRESULT get_CopyrightText(BSTR* text) noexcept = 0;
};

struct COM_INTERFACE(IMapServiceTimeInfo, IUnknown, "BF21CBA1-C295-48AE-B3D5-E275701BCE96")
{
    virtual HRESULT get_FullTimeExtent(ITimeExtent** extent) noexcept = 0;
    virtual HRESULT get_DefaultTimeInterval(double* interval) noexcept = 0;
    virtual HRESULT get_DefaultTimeIntervalUnits(long* units) noexcept = 0;
};

struct COM_INTERFACE(IMapServerInfoLiveData, IUnknown, "EF4D782C-E696-4916-A8FE-72BA5652CACC")
{
    virtual HRESULT get_HasLiveData(VARIANT_BOOL* live) noexcept = 0;
};

struct COM_INTERFACE(IMapServerInfoScales, IUnknown, "C1A99E4D-3441-4D75-808D-E8F24DCBCBB5")
{
    virtual HRESULT get_MinimumScale(double* scale) noexcept = 0;
    virtual HRESULT get_MaximumScale(double* scale) noexcept = 0;
};

// Also answers the next four interfaces.
struct COM_INTERFACE(IServerLayerInfo, IUnknown, "F9BBB882-7C77-44DB-99A2-E70AD26BCC80")
{
    virtual HRESULT get_LayerId(long* id) noexcept = 0;
    virtual HRESULT get_Name(BSTR* name) noexcept = 0;
    virtual HRESULT get_Description(BSTR* description) noexcept = 0;
    // Negative for a layer of the top level.
    virtual HRESULT get_ParentLayerId(long* id) noexcept = 0;
    virtual HRESULT get_IsGroup(VARIANT_BOOL* isGroup) noexcept = 0;
    virtual HRESULT get_SublayerIds(ILongArray** ids) noexcept = 0;
    virtual HRESULT get_MinimumScale(double* scale) noexcept = 0;
    virtual HRESULT get_MaximumScale(double* scale) noexcept = 0;
    virtual HRESULT get_Extent(IEnvelope** extent) noexcept = 0;
    virtual HRESULT get_SupportsOption1(VARIANT_BOOL* supported) noexcept = 0;
    virtual HRESULT get_SupportsOption2(VARIANT_BOOL* supported) noexcept = 0;
    // Whether the layer can be identified, and whether it can be searched.
    virtual HRESULT get_AllowsQuery(VARIANT_BOOL* allowed) noexcept = 0;
    virtual HRESULT get_AllowsData(VARIANT_BOOL* allowed) noexcept = 0;
    virtual HRESULT get_FieldNames(IStringArray** names) noexcept = 0;
    virtual HRESULT get_DisplayField(BSTR* field) noexcept = 0;
};

struct COM_INTERFACE(IServerLayerFieldAliases, IUnknown, "1E51DE45-D298-45D1-8C11-C55A977B1493")
{
    virtual HRESULT get_FieldAliases(IStringArray** aliases) noexcept = 0;
};

struct COM_INTERFACE(IServerLayerInfoCopyright, IUnknown, "A6ED714D-33C5-4CFC-8075-434A380B453D")
{
    virtual HRESULT get_CopyrightText(BSTR* text) noexcept = 0;
};

enum class PopupType : long
{
    None = 0,
    Url = 1,
    Html = 2,
};

struct COM_INTERFACE(IServerLayerInfoPopup, IUnknown, "2AF067A4-7F11-428D-8E4A-C520EB2AF81B")
{
    virtual HRESULT get_PopupType(PopupType* type) noexcept = 0;
};

struct COM_INTERFACE(IMapLayerTimeInfo, IUnknown, "3BB80BF2-3E29-4B85-B6D6-551ABE327EAF")
{
    virtual HRESULT get_HasTime(VARIANT_BOOL* hasTime) noexcept = 0;
    virtual HRESULT get_TimeReference(ITimeReference** reference) noexcept = 0;
    virtual HRESULT get_FullTimeExtent(ITimeExtent** extent) noexcept = 0;
    virtual HRESULT get_DefaultTimeInterval(double* interval) noexcept = 0;
    virtual HRESULT get_DefaultTimeIntervalUnits(long* units) noexcept = 0;
};

namespace ExpressionHelper
{
// The field by which the layer's features are named; nothing when it has none.
PLATFORM_API std::optional<String> GetDisplayField(IServerLayerInfo* info);
} // namespace ExpressionHelper

// An image that a server drew: its bytes or its address.
struct COM_INTERFACE(IServerImage, IUnknown, "BE47D208-D27A-4048-A118-C9167662DB74")
{
    virtual HRESULT get_Bytes(SAFEARRAY** bytes) noexcept = 0;
    virtual HRESULT get_URL(BSTR* url) noexcept = 0;
    virtual HRESULT get_Width(long* pixels) noexcept = 0;
    virtual HRESULT get_Resolution(double* dpi) noexcept = 0;
};

struct COM_INTERFACE(IServerLegendClass, IUnknown, "68083C56-392E-42DD-AA6B-11754CD25DE2")
{
    virtual HRESULT get_Label(BSTR* label) noexcept = 0;
    virtual HRESULT get_Description(BSTR* description) noexcept = 0;
    virtual HRESULT get_Swatch(IServerImage** swatch) noexcept = 0;
    // The colour that the swatch was drawn on.
    virtual HRESULT get_TransparentColor(IColor** color) noexcept = 0;
};

struct COM_INTERFACE(IServerLegendGroup, IUnknown, "73B13236-9C74-4DC3-95D0-F593F284D931")
{
    virtual HRESULT get_Heading(BSTR* heading) noexcept = 0;
    virtual HRESULT get_Classes(IArray** classes) noexcept = 0;
};

// The legend of a whole map. Can be saved and loaded.
struct COM_INTERFACE(IServerLegendInfos, IUnknown, "DFCFDC82-AF78-49BF-9F48-272730AE82FF")
{
    // Null for a layer that has no entry.
    virtual HRESULT GetLegendGroups(long layerId, IArray** groups) noexcept = 0;
};
