#include "layer/SymbolExtents.h"
#include "mapservice/Extents.h"
#include "mapservice/MapServerSublayerBase.h"

HRESULT MapServerSublayerBase::get_SupportsOption1(VARIANT_BOOL* supported) noexcept
{
    RETURN_IF_FAILED(ClearOut(supported));
    RETURN_IF_FAILED(CheckOptionsAllowed());
    return AnswerLoaded(supported, option1Supported_);
}

HRESULT MapServerSublayerBase::put_Option1(VARIANT_BOOL option) noexcept
{
    RETURN_IF_FAILED(CheckOptionsAllowed());
    if (option != option1_)
        NotifyDrawingPropertiesChanged();
    return Store(option1_, option);
}

HRESULT MapServerSublayerBase::CheckOptionsAllowed() const noexcept
{
    if (!Parent())
        return E_FAIL;
    return ParentHasMapCache() ? E_ACCESSDENIED : S_OK;
}

HRESULT MapServerSublayerBase::put_DefinitionExpression(BSTR expression) noexcept
{
    NotifyDrawingPropertiesChanged();
    return Store(definitionExpression_, expression);
}

HRESULT MapServerSublayerBase::get_ServerLayerDescription(IServerLayerDescription** description) noexcept
try
{
    layerDescription_->put_LayerId(layerId_);
    layerDescription_->put_Visible(visible_);
    layerDescription_->put_Text(BString(layerDescriptionText_));
    if (option1Supported_)
        layerDescription_->put_Option1(option1_);
    if (option2Supported_)
        layerDescription_->put_Option2(option2_);
    Require<IServerLayerTimeOptions>(layerDescription_)->put_TimeOptions(time_);
    Require<IServerLayerDescriptionExpression>(layerDescription_)
        ->put_DefinitionExpression(BString(definitionExpression_));
    return Answer(description, layerDescription_);
}
CATCH_RETURN()

ComPtr<IArray> CollectLayerDescriptions(const Sublayers& sublayers)
{
    std::vector<ComPtr<IUnknown>> descriptions;
    for (const auto& sublayer : sublayers)
        descriptions.push_back(Get(sublayer, &IMapServerSublayer::get_ServerLayerDescription));
    return MakeArray(descriptions);
}

HRESULT MapServerSublayerBase::get_LayerExtent(IEnvelope** extent) noexcept
try
{
    RETURN_IF_FAILED(ClearOut(extent));
    if (!layerExtent_)
        return E_POINTER;
    LoadServerLayerInfo();
    return Answer(extent, ProjectedCopy(layerExtent_, {outputSpatialReference_}));
}
CATCH_RETURN()

HRESULT MapServerSublayerBase::get_Extent(IEnvelope** extent) noexcept
try
{
    RETURN_IF_FAILED(ClearOut(extent));
    LoadServerLayerInfo();
    return Answer(extent, ProjectedCopy(fullExtent_, {serverReference_, outputSpatialReference_}));
}
CATCH_RETURN()

HRESULT MapServerSublayerBase::ExpandForSymbols(IDisplay* display, IEnvelope* region) noexcept
try
{
    return display && region ? ExpandRegionForSymbols(TryGet(this, &IGeoDataset::get_Extent), display, region)
                             : E_INVALIDARG;
}
CATCH_RETURN()

// Tiles show a layer at every scale.
HRESULT MapServerSublayerBase::AnswerScale(double* out, const double& scale) noexcept
{
    RETURN_IF_FAILED(ClearOut(out));
    if (!Parent())
        return E_FAIL;
    return ParentHasMapCache() || hasLayerCache_ || inCachedGroup_ ? S_OK : AnswerLoaded(out, scale);
}

HRESULT MapServerSublayerBase::put_Visible(VARIANT_BOOL visible) noexcept
{
    AnnounceVisibility(visible);
    VARIANT_BOOL editable = VARIANT_TRUE;
    get_PropertiesEditable(&editable);
    if (editable && std::exchange(visible_, visible) != visible)
        NotifyDrawingPropertiesChanged();
    return S_OK;
}

HRESULT MapServerSublayerBase::get_PropertiesEditable(VARIANT_BOOL* editable) noexcept
{
    RETURN_IF_FAILED(Answer(editable, true));
    return Parent() ? Answer(editable, !ParentHasMapCache() && !inCachedGroup_) : E_FAIL;
}

HRESULT MapServerSublayerBase::putref_SpatialReference(ISpatialReference* reference) noexcept
{
    for (const auto& child : children_.All())
        child->putref_SpatialReference(reference);
    return Store(outputSpatialReference_, reference);
}

HRESULT MapServerSublayerBase::put_DrawingPropsChanged(VARIANT_BOOL changed) noexcept
{
    if (changed == VARIANT_TRUE)
        NotifyDrawingPropertiesChanged();
    return Store(drawingPropsChanged_, changed);
}

void MapServerSublayerBase::NotifyDrawingPropertiesChanged() noexcept
{
    if (const auto parent = As<ILayerDrawingProperties>(parent_))
        parent->put_DrawingPropsChanged(VARIANT_TRUE);
}

void MapServerSublayerBase::DropParentImages() noexcept
{
    if (parent_)
        parent_->ClearImageCache();
}

HRESULT MapServerSublayerBase::get_Count(long* count) noexcept
{
    LoadServerLayerInfo();
    return children_.GetCount(count);
}

HRESULT MapServerSublayerBase::get_Layer(long index, ILayer** layer) noexcept
{
    LoadServerLayerInfo();
    return children_.GetLayer(index, layer);
}

HRESULT MapServerSublayerBase::SetVisibleSublayers(VARIANT_BOOL show, ILongArray* ids) noexcept
{
    RETURN_IF_FAILED(children_.SetVisibleSublayers(show, ids));
    DropParentImages();
    return S_OK;
}

void MapServerSublayerBase::PropagateStateFlags() noexcept
{
    for (const auto& child : children_.All())
    {
        child->put_StateFlag1(ToVariantBool(inCachedGroup_ || hasLayerCache_));
        child->PropagateStateFlags();
    }
}

HRESULT MapServerSublayerBase::get_TimeReference(IUnknown** reference) noexcept
{
    return Answer(reference, TryGet(TimeInfo(), &IMapLayerTimeInfo::get_TimeReference));
}

HRESULT MapServerSublayerBase::get_TimeExtent(ITimeExtent** extent) noexcept
try
{
    return Answer(extent, TimeExtentIn(TryGet(TimeInfo(), &IMapLayerTimeInfo::get_FullTimeExtent),
                                       TryGet(TimeInfo(), &IMapLayerTimeInfo::get_TimeReference)));
}
CATCH_RETURN()

HRESULT MapServerSublayerBase::get_TimeInterval(double* interval) noexcept
{
    return Answer(interval, TryGet(TimeInfo(), &IMapLayerTimeInfo::get_DefaultTimeInterval));
}

HRESULT MapServerSublayerBase::get_TimeIntervalUnits(long* units) noexcept
{
    return units ? Answer(units, TryGet(TimeInfo(), &IMapLayerTimeInfo::get_DefaultTimeIntervalUnits)) : E_FAIL;
}

RequestContext MapServerSublayerBase::Context()
{
    // The parent describes the whole tree again before it next draws.
    Sublayers concerned = children_.ShownDescendants();
    concerned.push_back(this);
    if (mapRequest_)
        mapRequest_->putref_LayerDescriptions(CollectLayerDescriptions(concerned));
    return {mapServer_, mapRequest_, imageDisplay_, layerId_, this};
}

RequestContext MapServerSublayerBase::ProjectedContext()
{
    ProjectToServiceSpatialReference(serverReference_, outputSpatialReference_, mapRequest_);
    return Context();
}

HRESULT MapServerSublayerBase::AnswerSearchFields(VARIANT* fields) noexcept
try
{
    RETURN_IF_FAILED(ClearOut(fields));
    if (!searchFields_)
        searchFields_ = GetLayerSearchFields(Parent(), layerId_);
    return Answer(fields, *searchFields_);
}
CATCH_RETURN()
