/*
 * Presents a WMS service as a map layer with a tree of groups and sublayers, and turns the visible
 * ones into GetMap addresses. Opening a connection name creates the map layer, which fetches the
 * capabilities, builds the tree with its initial visibility and then picks a spatial reference
 * that the shown sublayers offer. The whole tree shares one reference through a shared pointer, so
 * a change made at the map layer is seen in each sublayer at once. Visibility is read anew for
 * each extent, reference check and address.
 */
#include "ogc/Ows.h"
#include "ogc/SourceLayer.h"
#include "ogc/WmsCapabilities.h"
#include "platform/Wms.h"

#include <algorithm>

namespace
{
// The map's spatial reference, which all its layers share.
using SharedReference = std::shared_ptr<ComPtr<ISpatialReference>>;

// A leaf of the tree, and at the same time its own layer description. It keeps its part of the
// capabilities alive through a shared pointer, so it does not depend on the map layer's copy of
// them.
class Sublayer final : public SourceLayer<ILayer, IWMSSublayer, IWMSLayerDescription>
{
public:
    // The base class is initialized before the members, so info can still be read for the name
    // although it is moved from afterwards.
    Sublayer(std::shared_ptr<const WmsLayerInfo> info, SharedReference reference, bool visible)
        : SourceLayer(info->name, visible), info_(std::move(info)), reference_(std::move(reference))
    {
    }

    const WmsLayerInfo& Info() const noexcept { return *info_; }

    HRESULT get_SpatialReference(ISpatialReference** reference) noexcept override
    {
        return Answer(reference, *reference_);
    }
    HRESULT get_LayerDescription(IWMSLayerDescription** description) noexcept override
    {
        return Answer(description, this);
    }
    HRESULT get_FixedWidth(double* width) noexcept override { return Answer(width, info_->fixedWidth); }
    HRESULT get_FixedHeight(double* height) noexcept override { return Answer(height, info_->fixedHeight); }

    HRESULT get_Extent(IEnvelope** extent) noexcept override
    try
    {
        RETURN_IF_FAILED(ClearOut(extent));
        // The box is computed on each call, since the shared reference may have changed since the
        // last one.
        if (const auto box = info_->ExtentIn(*reference_))
            return Answer(extent, MakeEnvelope(*box, *reference_));
        return Fail(E_FAIL, Format(L"The WMS service gives no extent of the layer \"%s\" in EPSG:%ld.", info_->name,
                                   EpsgCodeOf(*reference_)));
    }
    CATCH_RETURN()

private:
    const std::shared_ptr<const WmsLayerInfo> info_;
    const SharedReference reference_;
};

// The visible sublayers of visible groups, in the order of the service.
void CollectShown(IUnknown* group, std::vector<Sublayer*>& shown)
{
    // Visits children depth first. A hidden group is skipped with all that lies below it, whatever
    // the visibility of its sublayers. The pointers collected own nothing and hold only as long as
    // the tree is not rebuilt.
    for (const ComPtr<ILayer>& child : ChildrenOf(group))
    {
        if (!Get(child, &ILayer::get_Visible))
            continue;
        if (auto* sublayer = Implementation<Sublayer>(child))
            shown.push_back(sublayer);
        CollectShown(child, shown);
    }
}

// The layers to show at first. Each name is struck off when it is found.
struct Selection
{
    std::vector<String> names;
    // Initialized after names, on which it depends, so the two members must keep this order.
    bool takesFirst = names.empty();

    bool Takes(const WmsLayerTree& layer)
    {
        // Without names, the first leaf in the order of the service is taken and the flag is used
        // up. Groups are tested first by their children and so leave the flag for the leaf below
        // them.
        if (layer.children.empty() && std::exchange(takesFirst, false))
            return true;
        // Strikes off every spelling that matches, so "Roads,roads" is satisfied by one layer.
        // What is left in names at the end was not found.
        return std::erase_if(names, [&](const String& name) { return EqualsNoCase(name, layer.info->name); }) > 0;
    }
};

// The map layer is one instantiation with extra interfaces, and the nested groups are GroupOf<>.
// These are different classes, so AddLayers has to be public for one to call it on the other.
template <class... Entries>
class GroupOf : public SourceLayer<ILayer, ChildLayers<IWMSGroupLayer>, Entries...>
{
public:
    GroupOf(TextView name, SharedReference reference) : GroupOf::SourceLayer(name), reference_(std::move(reference)) {}

    void AddLayers(const std::vector<WmsLayerTree>& layers, Selection& selection, bool showAll)
    {
        for (const WmsLayerTree& layer : layers)
        {
            // Takes must stand on the left: it strikes off the name, and would be skipped for a
            // layer below a chosen group if showAll were tested first. ShowLayers would then
            // report that name as missing.
            const bool visible = selection.Takes(layer) || showAll;
            if (layer.children.empty())
            {
                this->children_.push_back(Make<Sublayer>(layer.info, reference_, visible));
                continue;
            }
            // The group itself starts out visible even when it was not selected, as a hidden one
            // would also hide a selected layer below it. Its own selection only passes down to its
            // children.
            const auto group = Make<GroupOf<>>(layer.info->title, reference_);
            group->AddLayers(layer.children, selection, visible);
            this->children_.push_back(group);
        }
    }

    HRESULT get_SpatialReference(ISpatialReference** reference) noexcept override
    {
        return Answer(reference, *reference_);
    }

    HRESULT get_Extent(IEnvelope** extent) noexcept override
    try
    {
        RETURN_IF_FAILED(ClearOut(extent));
        const auto all = Create<IEnvelope>(CLSID_Envelope);
        RETURN_IF_FAILED(all->putref_SpatialReference(*reference_));
        // Unites only what is shown, and the group's own visibility is not asked. Each sublayer
        // answers in the shared reference, the one set on the envelope above.
        for (Sublayer* sublayer : Shown())
            RETURN_IF_FAILED(all->Union(Get(sublayer, &IGeoDataset::get_Extent)));
        return Answer(extent, all);
    }
    CATCH_RETURN()

protected:
    std::vector<Sublayer*> Shown()
    {
        std::vector<Sublayer*> shown;
        // Starts from the outer object, so the walk goes through the same interfaces for the map
        // layer as for a nested group.
        CollectShown(this->ControllingUnknown(), shown);
        return shown;
    }

    const SharedReference reference_;
};

std::optional<long> FormatCode(TextView format)
{
    // Compares only the start, so parameters after the type do no harm: "image/png; mode=32bit"
    // gives Png32, and a PNG with neither number gives Png. Other types give nothing and are left
    // out of the list of formats.
    if (StartsWithNoCase(format, L"image/jpeg"))
        return WMSFormat::Jpeg;
    if (!StartsWithNoCase(format, L"image/png"))
        return {};
    return Contains(format, L"32") ? WMSFormat::Png32 : Contains(format, L"24") ? WMSFormat::Png24 : WMSFormat::Png;
}

class MapLayer final : public GroupOf<IWMSMapLayer, IDataLayer, IServiceLayerImageFormat, IWMSRequestBuilder>
{
public:
    MapLayer() : GroupOf({}, std::make_shared<ComPtr<ISpatialReference>>()) {}

    HRESULT putref_SpatialReference(ISpatialReference* reference) noexcept override
    try
    {
        // Checked before storing, so a refused system leaves the current one in place. When no
        // sublayer is shown, there is nothing to object and the reference is accepted.
        if (IsOffered(reference))
            return Store(*reference_, reference);
        return Fail(E_INVALIDARG,
                    Format(L"The WMS service does not offer that map in EPSG:%ld.", EpsgCodeOf(reference)));
    }
    CATCH_RETURN()

    HRESULT get_BackgroundColor(IColor** color) noexcept override { return Answer(color, background_); }
    HRESULT putref_BackgroundColor(IColor* color) noexcept override { return Store(background_, color); }
    HRESULT get_PrefersPng(VARIANT_BOOL* prefersPng) noexcept override
    {
        return Answer(prefersPng, format_ != WMSFormat::Jpeg);
    }
    HRESULT get_HasOwnBackgroundColor(VARIANT_BOOL* hasColor) noexcept override
    {
        return Answer(hasColor, background_ != nullptr);
    }

    HRESULT get_DataSourceName(IName** name) noexcept override { return Answer(name, connectionName_); }
    HRESULT get_SourceText(BSTR* text) noexcept override { return ClearOut(text); }
    HRESULT Reserved() noexcept override { return S_OK; }

    HRESULT get_DataSourceSupported(IName* name, VARIANT_BOOL* supported) noexcept override
    {
        return Answer(supported, As<IWMSConnectionName>(name) != nullptr);
    }

    HRESULT Connect(IName* name, VARIANT_BOOL* connected) noexcept override
    {
        RETURN_IF_FAILED(ClearOut(connected));
        RETURN_IF_FAILED(putref_DataSourceName(name));
        return Answer(connected, true);
    }

    HRESULT putref_DataSourceName(IName* name) noexcept override
    try
    {
        const auto connection = Get(Require<IWMSConnectionName>(name), &IWMSConnectionName::get_ConnectionProperties);
        // The fetch comes before the first change, so a service that cannot be read leaves the
        // layer as it was.
        service_ = FetchWmsCapabilities(connection);
        connectionName_ = name;
        formats_.clear();
        for (const String& format : service_.formats)
            if (const auto code = FormatCode(format))
                formats_.push_back(*code);

        RETURN_IF_FAILED(put_Name(BString(service_.title)));
        // The tree has to exist before a reference is chosen, because the choice looks at the
        // sublayers that are shown.
        RETURN_IF_FAILED(ShowLayers(PropertyText(connection, L"LAYERNAME")));
        return ChooseSpatialReference();
    }
    CATCH_RETURN()

    HRESULT get_ImageFormatCount(long* count) noexcept override { return Answer(count, formats_.size()); }
    HRESULT get_CurrentImageFormat(long* format) noexcept override { return Answer(format, format_); }
    HRESULT put_CurrentImageFormat(long format) noexcept override { return Store(format_, format); }

    HRESULT get_ImageFormat(long index, long* format) noexcept override
    {
        RETURN_IF_FAILED(ClearOut(format));
        return HoldsIndex(formats_, index) ? Answer(format, formats_[index]) : E_INVALIDARG;
    }

    HRESULT GetMapURL(IEnvelope* envelope, long width, long height, BSTR format, BSTR* url) noexcept override
    try
    {
        RETURN_IF_FAILED(ClearOut(url));
        const auto box = BoundsOf(envelope);
        if (!box)
            return E_INVALIDARG;

        WmsMapRequest request{.box = *box, .width = width, .height = height, .format = service_.FormatFor(format)};
        for (const Sublayer* sublayer : Shown())
        {
            request.layers.push_back(sublayer->Info().name);
            // The spelling comes from the service's own list and not from the code, and the last
            // shown sublayer decides it. With nothing shown it stays empty.
            request.system = sublayer->Info().SystemText(*reference_);
        }
        if (background_)
            request.background = Get(background_, &IColor::get_RGB);
        // A missing format or system is no error: the call succeeds with the address left cleared,
        // so callers must look at the address as well as the result.
        return request.format.empty() || request.system.empty() ? S_OK : Answer(url, GetMapUrl(service_, request));
    }
    CATCH_RETURN()

private:
    HRESULT ShowLayers(TextView names)
    {
        Selection selection{DelimitedList(names)};
        children_.clear();
        AddLayers(service_.layers, selection, false);
        // Names left over were matched by no layer or group. Only the first of them is reported.
        if (!selection.names.empty())
            return Fail(E_FAIL, Format(L"The WMS service has no layer \"%s\".", selection.names.front()));
        return children_.empty() ? Fail(E_FAIL, L"The WMS service has no layer that can be drawn.") : S_OK;
    }

    bool IsOffered(ISpatialReference* reference)
    {
        return std::ranges::none_of(Shown(),
                                    [&](Sublayer* layer) { return layer->Info().SystemText(reference).empty(); });
    }

    HRESULT ChooseSpatialReference()
    {
        // ShowLayers has succeeded by now, so names or the first leaf have made at least one
        // sublayer visible and front() exists.
        const WmsLayerInfo& first = Shown().front()->Info();
        std::vector<long> codes{webMercatorEpsgCode, wgs84Code};
        // Adds the systems with a stated box, from the layer itself up to the root. A service that
        // offers only EPSG:25832, with a box for it, fails the two codes above and is then opened
        // in 25832.
        for (const WmsLayerInfo* layer = &first; layer; layer = layer->parent.get())
            for (const auto& [code, box] : layer->boxes)
                codes.push_back(code);

        for (const long code : codes)
            if (const auto reference = SpatialReferenceFromCode(code); IsOffered(reference))
                return Store(*reference_, reference);
        return Fail(E_FAIL, L"The WMS service offers that map in no coordinate system in which its extent is known.");
    }

    ComPtr<IName> connectionName_;
    WmsCapabilities service_;
    std::vector<long> formats_;
    long format_ = WMSFormat::Png;
    ComPtr<IColor> background_;
};

class WmsConnectionName final : public ConnectionName<WmsConnectionName, CLSID_WMSConnectionName, IWMSConnectionName>
{
public:
    HRESULT Open(IUnknown** object) noexcept override
    try
    {
        RETURN_IF_FAILED(ClearOut(object));
        const auto layer = Make<MapLayer>();
        // If connecting fails, the local pointer releases the layer and the caller's pointer stays
        // cleared.
        RETURN_IF_FAILED(layer->putref_DataSourceName(this));
        return Answer(object, layer->ControllingUnknown());
    }
    CATCH_RETURN()
};

const Served<WmsConnectionName> connectionName(CLSID_WMSConnectionName);
} // namespace
