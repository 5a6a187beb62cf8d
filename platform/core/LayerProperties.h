#pragma once

#include "core/Component.h"
#include "platform/Layer.h"

// Mix-in: what every layer of the platform keeps of itself, a name, a range of scales and whether it is visible. The
// stand-in has neither map tips nor a display cache. Layer is ILayer or extends it.
template <class Layer>
class LayerProperties : public Layer
{
public:
    using Interface = Layer;

    HRESULT get_Name(BSTR* name) noexcept override { return Answer(name, name_); }
    HRESULT put_Name(BSTR name) noexcept override { return Store(name_, name); }
    HRESULT get_MinimumScale(double* scale) noexcept override { return Answer(scale, minimumScale_); }
    HRESULT put_MinimumScale(double scale) noexcept override { return Store(minimumScale_, scale); }
    HRESULT get_MaximumScale(double* scale) noexcept override { return Answer(scale, maximumScale_); }
    HRESULT put_MaximumScale(double scale) noexcept override { return Store(maximumScale_, scale); }
    HRESULT get_Visible(VARIANT_BOOL* visible) noexcept override { return Answer(visible, visible_); }
    HRESULT put_Visible(VARIANT_BOOL visible) noexcept override { return Store(visible_, visible); }
    HRESULT get_ShowPointText(VARIANT_BOOL* show) noexcept override { return Answer(show, false); }
    HRESULT put_ShowPointText(VARIANT_BOOL) noexcept override { return S_FALSE; }
    HRESULT get_PointText(double, double, double, BSTR* text) noexcept override { return ClearOut(text); }
    HRESULT get_CacheFlag(VARIANT_BOOL* flag) noexcept override { return Answer(flag, false); }
    HRESULT put_CacheFlag(VARIANT_BOOL) noexcept override { return S_FALSE; }

protected:
    String name_;
    double minimumScale_ = 0;
    double maximumScale_ = 0;
    bool visible_ = true;
};
