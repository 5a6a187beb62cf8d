#pragma once

#include "core/Component.h"
#include "core/LayerProperties.h"
#include "platform/Geometry.h"
#include "platform/Layer.h"

// A layer that only describes a service to a tile provider, and so draws in no phase. Layer is ILayer or extends it.
template <class Layer, class... Entries>
class SourceLayer : public Component<LayerProperties<Layer>, IGeoDataset, Entries...>
{
public:
    explicit SourceLayer(TextView name, bool visible = true)
    {
        this->name_ = name;
        this->visible_ = visible;
    }

    HRESULT get_Valid(VARIANT_BOOL* valid) noexcept override { return Answer(valid, true); }
    HRESULT get_LayerExtent(IEnvelope** extent) noexcept override { return this->get_Extent(extent); }
    HRESULT get_DrawPhases(long* phases) noexcept override { return ClearOut(phases); }
    HRESULT putref_SpatialReference(ISpatialReference*) noexcept override { return S_FALSE; }
    HRESULT Draw(long, IDisplay*, ITrackCancel*) noexcept override { return S_FALSE; }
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
