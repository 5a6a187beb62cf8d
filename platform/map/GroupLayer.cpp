/*
 * Implements a layer made of other layers. Its children lie in one ordered list, which drawing
 * walks backwards and the extent forwards. What it has in common with other layers comes from
 * HostLayer, which in turn calls get_Extent here to answer for the layer's extent and spatial
 * reference.
 */
#include "map/MapMembers.h"

#include "platform/Display.h"

#include <algorithm>
#include <ranges>

namespace
{

class GroupLayer final
    : public Extends<HostLayer<ValueObject<GroupLayer, CLSID_GroupLayer>, IGroupLayer>, ICompositeLayer>
{
public:
    HRESULT Add(ILayer* layer) noexcept override { return layers_.Add(layer); }
    HRESULT get_Count(long* count) noexcept override { return Answer(count, layers_.items.size()); }
    HRESULT get_Layer(long index, ILayer** layer) noexcept override { return layers_.At(index, layer); }
    HRESULT get_Valid(VARIANT_BOOL* valid) noexcept override { return Answer(valid, true); }

    // In the spatial reference of the first layer that has an extent; null when none has.
    HRESULT get_Extent(IEnvelope** extent) noexcept override
    try
    {
        RETURN_IF_FAILED(ClearOut(extent));
        ComPtr<IEnvelope> whole;
        for (ILayer* layer : layers_.items)
        {
            // Works on a clone, because Project and Union below change the envelope and the child
            // must keep its own.
            const auto part = CloneAs<IEnvelope>(Get(layer, &ILayer::get_LayerExtent));
            if (!BoundsOf(part))
                continue;
            // The first usable extent sets the spatial reference for the rest. A later one that
            // cannot be projected into it is left out rather than failing the whole call.
            if (!whole)
                whole = part;
            else if (SUCCEEDED(part->Project(SpatialReferenceOf(whole))))
                RETURN_IF_FAILED(whole->Union(part));
        }
        return Answer(extent, whole);
    }
    CATCH_RETURN()

    // The first layer lies on top.
    HRESULT Draw(long phase, IDisplay* display, ITrackCancel* cancel) noexcept override
    try
    {
        // The group's own visibility and scale range govern all its children: outside them nothing
        // is drawn, and that counts as success.
        if (!ShowsAt(Get(Get(display, &IDisplay::get_DisplayTransformation), &IDisplayTransformation::get_ScaleRatio)))
            return S_OK;
        // With children A, B, C the order is C, B, A, so A is painted last. Once cancelled, the
        // remaining children are passed over and the result is still S_OK; a child that fails ends
        // the drawing.
        for (ILayer* layer : layers_.items | std::views::reverse)
            if (!IsCancelled(cancel))
                RETURN_IF_FAILED(layer->Draw(phase, display, cancel));
        return S_OK;
    }
    CATCH_RETURN()

    auto Values() noexcept { return std::tuple_cat(std::tie(layers_), LayerValues()); }

private:
    ObjectList<ILayer> layers_;
};

const Served<GroupLayer> groupLayer(CLSID_GroupLayer);

} // namespace
