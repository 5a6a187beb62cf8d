#pragma once

#include "layer/BasicLayer.h"
#include "layer/LayerExtensions.h"

struct LayerIcons
{
    UINT smallId;
    UINT largeId;
};

// A top-level layer that keeps track of its changes: its setters mark it dirty, it remembers its previous scale range
// and announces its visibility.
class TrackedLayer
    : public Extends<EffectsLayer<>, LayerExtensions, ILayerPosition, ILayerInfo, ILayerGeneralProperties>
{
public:
    TrackedLayer(const ClassInfo& info, LayerIcons icons) : Extends(info), icons_(icons) {}

    HRESULT put_Name(BSTR name) noexcept override { return Change(name_, name); }
    HRESULT put_MinimumScale(double scale) noexcept override;
    HRESULT put_MaximumScale(double scale) noexcept override;
    HRESULT put_Visible(VARIANT_BOOL visible) noexcept override;
    HRESULT get_ShowPointText(VARIANT_BOOL* show) noexcept override { return Answer(show, showPointText_); }
    HRESULT put_ShowPointText(VARIANT_BOOL show) noexcept override { return Change(showPointText_, show); }

    HRESULT get_Position(double* position) noexcept override { return Answer(position, position_); }
    HRESULT put_Position(double position) noexcept override { return Store(position_, position); }

    HRESULT get_SmallImage(OLE_HANDLE* bitmap) noexcept override { return AnswerIcon(bitmap, icons_.smallId); }
    HRESULT get_SmallImageAlt(OLE_HANDLE* bitmap) noexcept override { return get_SmallImage(bitmap); }
    HRESULT get_LargeImage(OLE_HANDLE* bitmap) noexcept override { return AnswerIcon(bitmap, icons_.largeId); }
    HRESULT get_LargeImageAlt(OLE_HANDLE* bitmap) noexcept override { return get_LargeImage(bitmap); }

    HRESULT get_PreviousMinimumScale(double* scale) noexcept override { return Answer(scale, previousMinimumScale_); }
    HRESULT get_PreviousMaximumScale(double* scale) noexcept override { return Answer(scale, previousMaximumScale_); }
    HRESULT get_Description(BSTR* description) noexcept override { return Answer(description, description_); }
    HRESULT put_Description(BSTR description) noexcept override { return Store(description_, description); }

protected:
    VARIANT_BOOL showPointText_ = VARIANT_TRUE;
    double position_ = 200;
    double previousMinimumScale_ = 0;
    double previousMaximumScale_ = 0;
    String description_;

private:
    template <class T, class Value>
    HRESULT Change(T& field, const Value& value) noexcept
    {
        dirty_ = true;
        return Store(field, value);
    }

    HRESULT ChangeScale(double& limit, double& previous, double scale) noexcept;
    static HRESULT AnswerIcon(OLE_HANDLE* bitmap, UINT id) noexcept;

    const LayerIcons icons_;
};
