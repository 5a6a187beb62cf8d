// What a map server is asked with. These classes only hold values.
#pragma once

#include "platform/ImageCache.h"
#include "platform/Legend.h"
#include "platform/Time.h"

struct ISpatialReference;

// How one layer is to be drawn. Answers the three interfaces below, and can be cloned.
inline constexpr CLSID CLSID_ServerLayerDescription = Guid("5D9E564D-930C-4179-B108-4CEA9B4ACF01");

struct COM_INTERFACE(IServerLayerDescription, IUnknown, "39266690-D6AA-44B0-AF42-66317D986188")
{
    virtual HRESULT get_LayerId(long* id) noexcept = 0;
    virtual HRESULT put_LayerId(long id) noexcept = 0;
    virtual HRESULT get_Visible(VARIANT_BOOL* visible) noexcept = 0;
    virtual HRESULT put_Visible(VARIANT_BOOL visible) noexcept = 0;
    // The server says what the two options and the text mean. The stand-in's servers support none of them.
    virtual HRESULT get_Option1(VARIANT_BOOL* option) noexcept = 0;
    virtual HRESULT put_Option1(VARIANT_BOOL option) noexcept = 0;
    virtual HRESULT get_Option2(VARIANT_BOOL* option) noexcept = 0;
    virtual HRESULT put_Option2(VARIANT_BOOL option) noexcept = 0;
    virtual HRESULT get_Text(BSTR* text) noexcept = 0;
    virtual HRESULT put_Text(BSTR text) noexcept = 0;
};

struct COM_INTERFACE(IServerLayerDescriptionExpression, IUnknown, "E7943A4B-2EE8-4238-A71F-B81EF05AB64F")
{
    virtual HRESULT get_DefinitionExpression(BSTR* expression) noexcept = 0;
    virtual HRESULT put_DefinitionExpression(BSTR expression) noexcept = 0;
};

struct LayerTimeOptions
{
    VARIANT_BOOL useTime = VARIANT_FALSE;
    VARIANT_BOOL cumulative = VARIANT_FALSE;
    double offset = 0;
    long offsetUnits = tolmTimeUnitsHours;
};

struct COM_INTERFACE(IServerLayerTimeOptions, IUnknown, "2E5DDFFC-EFEB-43A3-8CA4-A3324518B4F4")
{
    virtual HRESULT get_TimeOptions(LayerTimeOptions* options) noexcept = 0;
    virtual HRESULT put_TimeOptions(LayerTimeOptions options) noexcept = 0;
};

inline constexpr CLSID CLSID_MapRequestArea = Guid("8B80B977-43E9-461F-80DB-8BF9DDD5287E");

struct COM_INTERFACE(IMapArea, IUnknown, "0220F7A0-AE3D-4CD3-B990-349AFD102789")
{
    virtual HRESULT get_Extent(IEnvelope** extent) noexcept = 0;
};

struct COM_INTERFACE(IMapExtent, IMapArea, "FD1037C4-34D5-4783-8812-E06EFF6484E7")
{
    virtual HRESULT putref_Extent(IEnvelope* extent) noexcept = 0;
};

// Which map is wanted, and what of it. Answers the five interfaces below.
inline constexpr CLSID CLSID_MapRequestDescription = Guid("14281BF5-30FB-442B-B7C8-3EFBCEF6902D");

struct COM_INTERFACE(IMapRequestDescription, IUnknown, "66155A76-C564-434D-8357-A25147F922C7")
{
    virtual HRESULT put_MapName(BSTR name) noexcept = 0;
    virtual HRESULT get_MapArea(IMapArea** area) noexcept = 0;
    virtual HRESULT putref_MapArea(IMapArea* area) noexcept = 0;
    // A layer without a description is not drawn. Null leaves all layers as the server has them.
    virtual HRESULT get_LayerDescriptions(IArray** descriptions) noexcept = 0;
    virtual HRESULT putref_LayerDescriptions(IArray* descriptions) noexcept = 0;
    // That of the answers, unless the area's extent has one of its own.
    virtual HRESULT get_SpatialReference(ISpatialReference** reference) noexcept = 0;
    virtual HRESULT putref_SpatialReference(ISpatialReference* reference) noexcept = 0;
    // With one, the image has a transparent background.
    virtual HRESULT putref_TransparentColor(IColor* color) noexcept = 0;
};

struct COM_INTERFACE(IMapRequestBackground, IUnknown, "EEA2FCEB-F704-4DE2-B2CF-289D1788CDAB")
{
    virtual HRESULT get_BackgroundSymbol(IFillSymbol** symbol) noexcept = 0;
    virtual HRESULT putref_BackgroundSymbol(IFillSymbol* symbol) noexcept = 0;
};

struct COM_INTERFACE(IMapRequestTransformation, IUnknown, "AE983588-93A2-465F-8228-0617D8D5C23B")
{
    virtual HRESULT get_DatumTransformation(IUnknown** transformation) noexcept = 0;
    virtual HRESULT putref_DatumTransformation(IUnknown* transformation) noexcept = 0;
};

struct COM_INTERFACE(IMapRequestTime, IUnknown, "2305FE16-0E11-4291-B824-8E6CEB1649F4")
{
    virtual HRESULT putref_TimeReference(ITimeReference* reference) noexcept = 0;
    virtual HRESULT putref_TimeValue(ITimeValue* time) noexcept = 0;
    virtual HRESULT put_TimeRelation(long relation) noexcept = 0;
};

struct COM_INTERFACE(ITimeReferenceSource, IUnknown, "AA4291A6-8C04-4519-8AA5-4EDB246F726B")
{
    virtual HRESULT get_TimeValue(ITimeValue** time) noexcept = 0;
    virtual HRESULT get_TimeReference(ITimeReference** reference) noexcept = 0;
};

enum class ImageReturnKind : long
{
    Url = 0,
    Data = 1,
};

inline constexpr CLSID CLSID_ImageRequestType = Guid("56204983-18F4-4C25-969A-6F8EE6C11357");

struct COM_INTERFACE(IImageRequestType, IUnknown, "EC27718B-0FA5-40E1-9685-376E49E93CB5")
{
    virtual HRESULT get_Format(MapImageFormat* format) noexcept = 0;
    virtual HRESULT put_Format(MapImageFormat format) noexcept = 0;
    // Every kind but Data is answered with a URL.
    virtual HRESULT put_ReturnKind(ImageReturnKind kind) noexcept = 0;
};

inline constexpr CLSID CLSID_ImageRequestDisplay = Guid("AE32814A-BEA5-4DF2-BCB8-CB3016E735A2");

// All three are 0 at first.
struct COM_INTERFACE(IImageRequestDisplay, IUnknown, "1E08801A-3101-467B-BEBC-104B263F426F")
{
    virtual HRESULT get_Height(long* pixels) noexcept = 0;
    virtual HRESULT put_Height(long pixels) noexcept = 0;
    virtual HRESULT get_Width(long* pixels) noexcept = 0;
    virtual HRESULT put_Width(long pixels) noexcept = 0;
    virtual HRESULT get_Resolution(double* dpi) noexcept = 0;
    virtual HRESULT put_Resolution(double dpi) noexcept = 0;
};

inline constexpr CLSID CLSID_ImageRequestDescription = Guid("E403DD3D-D68A-4147-9928-29F1A189B03E");

struct COM_INTERFACE(IImageRequestDescription, IUnknown, "452344A4-465A-4ECB-B1DC-701AA43AA041")
{
    virtual HRESULT putref_ImageType(IImageRequestType* type) noexcept = 0;
    virtual HRESULT putref_ImageDisplay(IImageRequestDisplay* display) noexcept = 0;
};

inline constexpr CLSID CLSID_LegendPatchSettings = Guid("5CDB8B58-B82B-4364-975A-6767F99859E1");

// The size of a legend's swatches, in points.
struct COM_INTERFACE(ILegendPatchSettings, IUnknown, "E8807B4F-A2ED-43CB-954F-73B7ECD94422")
{
    virtual HRESULT put_Height(double points) noexcept = 0;
    virtual HRESULT put_Width(double points) noexcept = 0;
    virtual HRESULT put_Resolution(double dpi) noexcept = 0;
};
