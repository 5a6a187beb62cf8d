#pragma once

#include "core/Component.h"
#include "platform/Geometry.h"
#include "platform/Layer.h"

// A layer that only describes a service to a tile provider, and so draws in no phase. Layer is ILayer or extends it.
template <class Layer, class... Entries>
class SourceLayer : public Component<Layer, IGeoDataset, Entries...>
{
public:
    explicit SourceLayer(TextView name, bool visible = true) : name_(name), visible_(visible) {}

    HRESULT get_Name(BSTR* name) noexcept override { return Answer(name, name_); }
    HRESULT put_Name(BSTR name) noexcept override { return Store(name_, name); }
    HRESULT get_Valid(VARIANT_BOOL* valid) noexcept override { return Answer(valid, true); }
    HRESULT get_LayerExtent(IEnvelope** extent) noexcept override { return this->get_Extent(extent); }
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
    HRESULT get_DrawPhases(long* phases) noexcept override { return ClearOut(phases); }
    HRESULT putref_SpatialReference(ISpatialReference*) noexcept override { return S_FALSE; }
    HRESULT Draw(long, IDisplay*, ITrackCancel*) noexcept override { return S_FALSE; }

private:
    String name_;
    bool visible_;
    double minimumScale_ = 0;
    double maximumScale_ = 0;
};

// Mix-in: the children of a group. Group is ICompositeLayer or extends it.
template <class Group>
class ChildLayers : public Group
{
public:
    using Interface = Group;

    HRESULT get_Count(long* count) noexcept override { return Answer(count, children_.size()); }

    HRESULT get_Layer(long index, ILayer** layer) noexcept override
    {
        RETURN_IF_FAILED(ClearOut(layer));
        return index >= 0 && index < std::ssize(children_) ? Answer(layer, children_[index]) : E_INVALIDARG;
    }

protected:
    std::vector<ComPtr<ILayer>> children_;
};
