#pragma once

#include "framework/ConnectionPoints.h"
#include "platform/Geometry.h"
#include "platform/Layer.h"

// What all layers and sublayers share: the event connection point, and the properties that are only stored.
// LayerInterface is ILayer or ILayer2.
template <class LayerInterface = ILayer>
class BasicLayer
    : public Extends<ConnectionPointContainer, LayerInterface, IGeoDataset, ILayerDrawingProperties, PersistStream>
{
public:
    explicit BasicLayer(const ClassInfo& info) : BasicLayer::Extends(info)
    {
        this->AddConnectionPoint(IidOf<ILayerEvents>());
    }

    HRESULT get_Name(BSTR* name) noexcept override { return Answer(name, name_); }
    HRESULT put_Name(BSTR name) noexcept override { return Store(name_, name); }
    HRESULT get_MinimumScale(double* scale) noexcept override { return Answer(scale, minimumScale_); }
    HRESULT put_MinimumScale(double scale) noexcept override { return Store(minimumScale_, scale); }
    HRESULT get_MaximumScale(double* scale) noexcept override { return Answer(scale, maximumScale_); }
    HRESULT put_MaximumScale(double scale) noexcept override { return Store(maximumScale_, scale); }
    HRESULT get_Visible(VARIANT_BOOL* visible) noexcept override { return Answer(visible, visible_); }
    HRESULT put_Visible(VARIANT_BOOL visible) noexcept override { return Store(visible_, visible); }
    HRESULT get_ShowPointText(VARIANT_BOOL* show) noexcept override { return Answer(show, false); }
    HRESULT put_ShowPointText(VARIANT_BOOL) noexcept override { return E_NOTIMPL; }

    HRESULT get_PointText(double, double, double, BSTR* text) noexcept override
    {
        RETURN_IF_FAILED(ClearOut(text));
        return E_NOTIMPL;
    }

    // Hosts rely on this getter, and not the setter, marking the layer dirty.
    HRESULT get_CacheFlag(VARIANT_BOOL* flag) noexcept override
    {
        RETURN_IF_FAILED(Answer(flag, cacheFlag_));
        return Store(this->dirty_, true);
    }

    HRESULT put_CacheFlag(VARIANT_BOOL flag) noexcept override { return Store(cacheFlag_, flag); }
    HRESULT get_DrawPhases(long* phases) noexcept override { return Answer(phases, geographyPhase); }

    HRESULT putref_SpatialReference(ISpatialReference* spatialReference) noexcept override
    {
        return Store(outputSpatialReference_, spatialReference);
    }

    HRESULT get_DrawingPropsChanged(VARIANT_BOOL* changed) noexcept override
    {
        return Answer(changed, drawingPropsChanged_);
    }

    HRESULT put_DrawingPropsChanged(VARIANT_BOOL changed) noexcept override
    {
        return Store(drawingPropsChanged_, changed);
    }

protected:
    // Tells the listeners, if the value is a new one. The caller stores it afterwards.
    void AnnounceVisibility(VARIANT_BOOL visible) noexcept
    {
        if (visible != visible_)
            this->template FireEvent<ILayerEvents>([=](ILayerEvents* sink) { sink->VisibilityChanged(visible); });
    }

    String name_;
    VARIANT_BOOL visible_ = VARIANT_TRUE;
    VARIANT_BOOL cacheFlag_ = VARIANT_FALSE;
    VARIANT_BOOL drawingPropsChanged_ = VARIANT_FALSE;
    double minimumScale_ = 0;
    double maximumScale_ = 0;
    ComPtr<ISpatialReference> outputSpatialReference_;
};

// Adds the effects, of which only transparency changes what is drawn.
template <class LayerInterface = ILayer>
class EffectsLayer : public Extends<BasicLayer<LayerInterface>, ILayerEffects, IDisplayAdmin2>
{
public:
    explicit EffectsLayer(const ClassInfo& info) : EffectsLayer::Extends(info) {}

    HRESULT get_SupportsTransparency(VARIANT_BOOL* supported) noexcept override { return Answer(supported, true); }
    HRESULT get_SupportsBrightness(VARIANT_BOOL* supported) noexcept override { return Answer(supported, false); }
    HRESULT get_SupportsContrast(VARIANT_BOOL* supported) noexcept override { return Answer(supported, false); }
    HRESULT put_EffectsFlag(short flag) noexcept override { return Store(effectsFlag_, flag); }
    HRESULT get_EffectsFlag(short* flag) noexcept override { return Answer(flag, effectsFlag_); }
    HRESULT get_Transparency(short* percent) noexcept override { return Answer(percent, transparency_); }

    HRESULT put_Transparency(short percent) noexcept override
    {
        if (percent != transparency_)
            this->put_DrawingPropsChanged(VARIANT_TRUE);
        return Store(transparency_, percent);
    }

    HRESULT get_Brightness(short* value) noexcept override { return WithoutEffect(Answer(value, brightness_)); }
    HRESULT put_Brightness(short value) noexcept override { return WithoutEffect(Store(brightness_, value)); }
    HRESULT get_Contrast(short* value) noexcept override { return WithoutEffect(Answer(value, contrast_)); }
    HRESULT put_Contrast(short value) noexcept override { return WithoutEffect(Store(contrast_, value)); }

    HRESULT get_DisplayFlagA(VARIANT_BOOL* flag) noexcept override { return Answer(flag, false); }
    HRESULT get_DisplayFlagB(VARIANT_BOOL* flag) noexcept override { return Answer(flag, true); }
    HRESULT get_DisplayFlagC(VARIANT_BOOL* flag) noexcept override { return Answer(flag, transparency_ != 0); }

protected:
    short transparency_ = 0;
    short contrast_ = 0;
    short brightness_ = 0;
    short effectsFlag_ = 0;

private:
    static HRESULT WithoutEffect(HRESULT result) noexcept { return FAILED(result) ? result : S_FALSE; }
};
