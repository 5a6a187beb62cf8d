// The request classes, whose values the platform's own servers read directly.
#pragma once

#include "core/Component.h"
#include "platform/Display.h"
#include "platform/MapRequests.h"

class ServerLayerDescription final
    : public ValueObject<ServerLayerDescription, CLSID_ServerLayerDescription, IServerLayerDescription,
                         IServerLayerDescriptionExpression, IServerLayerTimeOptions>
{
public:
    HRESULT get_LayerId(long* out) noexcept override { return Answer(out, id); }
    HRESULT put_LayerId(long value) noexcept override { return Store(id, value); }
    HRESULT get_Visible(VARIANT_BOOL* out) noexcept override { return Answer(out, visible); }
    HRESULT put_Visible(VARIANT_BOOL value) noexcept override { return Store(visible, value); }
    HRESULT get_Option1(VARIANT_BOOL* out) noexcept override { return Answer(out, option1); }
    HRESULT put_Option1(VARIANT_BOOL value) noexcept override { return Store(option1, value); }
    HRESULT get_Option2(VARIANT_BOOL* out) noexcept override { return Answer(out, option2); }
    HRESULT put_Option2(VARIANT_BOOL value) noexcept override { return Store(option2, value); }
    HRESULT get_Text(BSTR* out) noexcept override { return Answer(out, text); }
    HRESULT put_Text(BSTR value) noexcept override { return Store(text, value); }
    HRESULT get_DefinitionExpression(BSTR* out) noexcept override { return Answer(out, expression); }
    HRESULT put_DefinitionExpression(BSTR value) noexcept override { return Store(expression, value); }
    HRESULT get_TimeOptions(LayerTimeOptions* out) noexcept override { return Answer(out, time); }
    HRESULT put_TimeOptions(LayerTimeOptions value) noexcept override { return Store(time, value); }

    auto Values() noexcept
    {
        return std::tie(id, visible, option1, option2, text, expression, time.useTime, time.cumulative, time.offset,
                        time.offsetUnits);
    }

    long id = -1;
    bool visible = true;
    bool option1 = false;
    bool option2 = false;
    String text;
    String expression;
    LayerTimeOptions time;
};

class MapRequestArea final : public Component<IMapExtent>
{
public:
    HRESULT get_Extent(IEnvelope** out) noexcept override { return Answer(out, extent); }
    HRESULT putref_Extent(IEnvelope* value) noexcept override { return Store(extent, value); }

    ComPtr<IEnvelope> extent;
};

class MapRequestDescription final : public Component<IMapRequestDescription, IMapRequestBackground,
                                                     IMapRequestTransformation, IMapRequestTime, ITimeReferenceSource>
{
public:
    HRESULT put_MapName(BSTR value) noexcept override { return Store(mapName, value); }
    HRESULT get_MapArea(IMapArea** out) noexcept override { return Answer(out, area); }
    HRESULT putref_MapArea(IMapArea* value) noexcept override { return Store(area, value); }
    HRESULT get_LayerDescriptions(IArray** out) noexcept override { return Answer(out, layers); }
    HRESULT putref_LayerDescriptions(IArray* value) noexcept override { return Store(layers, value); }
    HRESULT get_SpatialReference(ISpatialReference** out) noexcept override { return Answer(out, reference); }
    HRESULT putref_SpatialReference(ISpatialReference* value) noexcept override { return Store(reference, value); }
    HRESULT putref_TransparentColor(IColor* value) noexcept override { return Store(transparentColor, value); }
    HRESULT get_BackgroundSymbol(IFillSymbol** out) noexcept override { return Answer(out, background); }
    HRESULT putref_BackgroundSymbol(IFillSymbol* value) noexcept override { return Store(background, value); }
    HRESULT get_DatumTransformation(IUnknown** out) noexcept override { return Answer(out, transformation); }
    HRESULT putref_DatumTransformation(IUnknown* value) noexcept override { return Store(transformation, value); }
    HRESULT get_TimeReference(ITimeReference** out) noexcept override { return Answer(out, timeReference); }
    HRESULT putref_TimeReference(ITimeReference* value) noexcept override { return Store(timeReference, value); }
    HRESULT get_TimeValue(ITimeValue** out) noexcept override { return Answer(out, time); }
    HRESULT putref_TimeValue(ITimeValue* value) noexcept override { return Store(time, value); }
    HRESULT put_TimeRelation(long relation) noexcept override { return relation == 0 ? S_OK : E_INVALIDARG; }

    // The area's extent, in the spatial reference of the answers. Throws without one.
    ComPtr<IEnvelope> Extent() const;
    // By layer id.
    std::map<long, ComPtr<ServerLayerDescription>> Descriptions() const;

    String mapName;
    ComPtr<IMapArea> area;
    ComPtr<IArray> layers;
    ComPtr<ISpatialReference> reference;
    ComPtr<IColor> transparentColor;
    ComPtr<IFillSymbol> background;
    ComPtr<IUnknown> transformation;
    ComPtr<ITimeReference> timeReference;
    ComPtr<ITimeValue> time;
};

class ImageRequestType final : public Component<IImageRequestType>
{
public:
    HRESULT get_Format(MapImageFormat* out) noexcept override { return Answer(out, format); }
    HRESULT put_Format(MapImageFormat value) noexcept override { return Store(format, value); }
    HRESULT put_ReturnKind(ImageReturnKind value) noexcept override { return Store(returnKind, value); }

    MapImageFormat format = MapImageFormat::None;
    ImageReturnKind returnKind = ImageReturnKind::Data;
};

class ImageRequestDisplay final : public Component<IImageRequestDisplay>
{
public:
    HRESULT get_Height(long* out) noexcept override { return Answer(out, size.cy); }
    HRESULT put_Height(long value) noexcept override { return Store(size.cy, value); }
    HRESULT get_Width(long* out) noexcept override { return Answer(out, size.cx); }
    HRESULT put_Width(long value) noexcept override { return Store(size.cx, value); }
    HRESULT get_Resolution(double* out) noexcept override { return Answer(out, resolution); }
    HRESULT put_Resolution(double value) noexcept override { return Store(resolution, value); }

    double Dpi() const noexcept { return resolution > 0 ? resolution : usualDpi; }

    static constexpr double usualDpi = 96;
    SIZE size{};
    double resolution = 0;
};

class ImageRequestDescription final : public Component<IImageRequestDescription>
{
public:
    HRESULT putref_ImageType(IImageRequestType* value) noexcept override { return Store(type, value); }
    HRESULT putref_ImageDisplay(IImageRequestDisplay* value) noexcept override { return Store(display, value); }

    ComPtr<IImageRequestType> type;
    ComPtr<IImageRequestDisplay> display;
};

// The object behind an argument; throws E_INVALIDARG when it is missing or of another class.
template <class T>
const T& RequestOf(IUnknown* argument)
{
    const T* request = Implementation<T>(argument);
    return request ? *request : throw ComFailure{E_INVALIDARG};
}
