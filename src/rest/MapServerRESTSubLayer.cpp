/*
 * Fills one layer of a map service from two JSON descriptions, then answers for its scales, time
 * settings, legend and children. The order in Init counts: the service item gives the id, setting
 * the parent gives the proxy, and only with both can the layer's own description be fetched.
 * Changes to visibility or time settings make the parent drop its images, and without a parent
 * neither legend nor children are built. Time settings are held twice, in typed fields and in
 * timeOptions_, which is what goes into requests.
 */
#include "rest/MapServerRESTSubLayer.h"

#include "layer/LegendLimit.h"
#include "platform/GeometryJson.h"
#include "platform/MapJson.h"
#include "rest/MapServerRESTLayer.h"

using namespace PlexaXTimeHelpers;

void MapServerRESTSubLayer::Init(MapServerRESTLayer& owner, IJSONObject* serviceLayerItem)
{
    InitFromServiceLayerItem(serviceLayerItem);
    // Throws for a layer without a proxy as well, since putref_ParentLayer then answers E_FAIL.
    ThrowIfFailed(putref_ParentLayer(std::addressof(owner)));
    InitFromLayerJSON(LayerDescription());
}

void MapServerRESTSubLayer::InitFromServiceLayerItem(IJSONObject* item)
{
    name_ = Json::Text(item, L"name").value_or(L"");
    // Without an id in the item the former one stays, which is -1 on a new object.
    layerId_ = Json::Long(item, L"id").value_or(layerId_);
    visible_ = ToVariantBool(Json::Boolean(item, L"defaultVisibility").value_or(true));
    // A missing limit becomes 0, which IsShownAt reads as unlimited.
    minimumScale_ = Json::Double(item, L"minScale").value_or(0);
    maximumScale_ = Json::Double(item, L"maxScale").value_or(0);
}

void MapServerRESTSubLayer::InitFromLayerJSON(IJSONObject* layer)
{
    SetCopyrightText(Json::Text(layer, L"copyrightText").value_or(L""));
    description_ = Json::Text(layer, L"description").value_or(L"");
    displayField_ = Json::Text(layer, L"displayField").value_or(L"");
    hasSubLayers_ = ToVariantBool(Json::Count(Json::Array(layer, L"subLayers")) > 0);
    if (const auto extent = Json::Object(layer, L"extent"))
        Create<IJSONGeometryConverter>(CLSID_JSONGeometryConverter)->ToEnvelope(extent, &extent_);

    // With timeInfo the layer starts with time switched on. Without it the time fields keep the
    // values they had.
    if (const auto time = Json::Object(layer, L"timeInfo"))
    {
        hasTimeInfo_ = useTime_ = VARIANT_TRUE;
        timeExtent_ = JSONDeserializerPlexa::GetTimeValue(Json::Array(time, L"timeExtent"));
        timeInterval_ = Json::Double(time, L"timeInterval").value_or(0);
        timeIntervalUnits_ = ConvertXMLStringToTimeUnits(Json::Text(time, L"timeIntervalUnits").value_or(L""));
    }
}

// Asks the proxy on each call, by layerId_; nothing is kept here, so the id and the proxy must be
// set first.
ComPtr<IJSONObject> MapServerRESTSubLayer::LayerDescription()
{
    return TryGet(this, &IMapServerRESTSubLayerImpl::get_LayerJSON);
}

// Attach made this object known to the parent, so the parent has to let go of it before it ends.
void MapServerRESTSubLayer::FinalRelease() noexcept
{
    if (parent_)
        parent_->Detach(*this);
}

bool MapServerRESTSubLayer::Refuses(REFIID iid) const noexcept
{
    // The class implements the composite interfaces for groups and leaves alike. Refusing them on
    // a leaf lets a caller tell the two apart by asking for the interface.
    return MapServiceLayerBase::Refuses(iid) || (!hasSubLayers_ && IsOneOf<ICompositeLayer, ICompositeLayer2>(iid));
}

// Reads the child ids from the service's entry for this layer and has the parent create each one.
// An id that AddSubLayer cannot place is passed over, and the rest still follow.
void MapServerRESTSubLayer::BuildChildren()
{
    if (!proxy_ || !parent_)
        return;
    ComPtr<IJSONObject> item;
    proxy_->get_ServiceLayerJSON(layerId_, &item);
    for (const long id : Json::Longs(Json::Array(item, L"subLayerIds")))
        AddSubLayer(*parent_, id);
}

HRESULT MapServerRESTSubLayer::get_ClientSubLayerId(long* id) noexcept
try
{
    return Answer(id, Json::Long(webMapLayer_, L"clientSubLayerId").value_or(layerId_));
}
CATCH_RETURN()

HRESULT MapServerRESTSubLayer::putref_ParentLayer(IMapServerRESTLayer* parent) noexcept
try
{
    const auto layer = OwnObject<MapServerRESTLayer, IMapServerRESTLayer>(parent);
    // A null pointer gives E_POINTER, an object that is not one of our own REST layers
    // E_INVALIDARG. The old parent is still in place in both cases.
    if (!layer)
        return parent ? E_INVALIDARG : E_POINTER;
    // parent_ is cleared before Detach runs, so nothing that Detach sets off can reach the old
    // parent through this object.
    if (parent_)
        std::exchange(parent_, nullptr)->Detach(*this);
    layer->Attach(*this);
    parent_ = layer;

    // A proxy that is already there is kept, even when the new parent has another one.
    if (!proxy_)
        proxy_ = layer->Proxy();
    if (!proxy_)
        return E_FAIL;
    const auto service = TryGet(proxy_, &IMapServerRESTImpl::get_ServiceJSON);
    const String serviceCapabilities = Json::Text(service, L"capabilities").value_or(L"");
    // The layer's own capabilities win; the service's are used only when the layer names none.
    capabilities_ = Json::Text(LayerDescription(), L"capabilities").value_or(serviceCapabilities);
    supportsDynamicLayers_ = Json::Boolean(service, L"supportsDynamicLayers").value_or(false);
    return S_OK;
}
CATCH_RETURN()

HRESULT MapServerRESTSubLayer::get_LayerJSON(IJSONObject** description) noexcept
{
    RETURN_IF_FAILED(ClearOut(description));
    return proxy_ ? proxy_->get_LayerJSON(layerId_, description) : E_FAIL;
}

// The minimum scale is the larger number; 0 is no limit.
bool MapServerRESTSubLayer::IsShownAt(double scale) const noexcept
{
    // With a minimum of 50000 and a maximum of 1000, a scale of 20000 is shown, 60000 and 500 are
    // not. With a minimum of 0, 60000 is shown too. A scale of 0 passes every limit, so visibility
    // alone decides.
    return IsVisible() && (scale == 0 || (maximumScale_ <= scale && (scale <= minimumScale_ || minimumScale_ == 0)));
}

HRESULT MapServerRESTSubLayer::get_Valid(VARIANT_BOOL* valid) noexcept
{
    return parent_ ? parent_->get_Valid(valid) : Answer(valid, false);
}

HRESULT MapServerRESTSubLayer::get_LayerExtent(IEnvelope** extent) noexcept
try
{
    RETURN_IF_FAILED(ClearOut(extent));
    // The clone is made once and kept, so a caller who changes the returned envelope leaves
    // extent_ as the service gave it.
    if (!layerExtent_)
        layerExtent_ = CloneAs<IEnvelope>(extent_);
    return Answer(extent, layerExtent_);
}
CATCH_RETURN()

HRESULT MapServerRESTSubLayer::put_Visible(VARIANT_BOOL visible) noexcept
{
    // Compared first, so that setting the same value again does not cost the parent its images.
    if (visible != visible_)
        put_DrawingPropsChanged(VARIANT_TRUE);
    return Store(visible_, visible);
}

HRESULT MapServerRESTSubLayer::get_SpatialReference(ISpatialReference** reference) noexcept
{
    return Answer(reference, SpatialReferenceOf(extent_));
}

HRESULT MapServerRESTSubLayer::put_DrawingPropsChanged(VARIANT_BOOL changed) noexcept
{
    // Only setting the flag drops the images; clearing it leaves them.
    if (parent_ && changed)
        parent_->DropImages();
    return Store(drawingPropsChanged_, changed);
}

// Tiles show what they show, unless the service can also draw on request.
HRESULT MapServerRESTSubLayer::get_PropertiesEditable(VARIANT_BOOL* editable) noexcept
{
    RETURN_IF_FAILED(ClearOut(editable));
    return parent_ ? Answer(editable, !parent_->HasSingleFusedCache() || supportsDynamicLayers_) : E_FAIL;
}

// A dynamic layer without a renderer of its own looks like the layer that it is made of.
long MapServerRESTSubLayer::LegendLayerId() const
{
    const bool hasRenderer = Json::Object(Json::Object(webMapLayer_, L"drawingInfo"), L"renderer");
    // If the web map's layer has a renderer, its own id is asked for, otherwise the id of its
    // source layer. With a source mapLayerId of 4 and no renderer the result is 4; a missing id or
    // -1 falls back to layerId_.
    const auto id = hasRenderer ? Json::Long(webMapLayer_, L"id")
                                : Json::Long(Json::Object(webMapLayer_, L"source"), L"mapLayerId");
    return id && *id != -1 ? *id : layerId_;
}

void MapServerRESTSubLayer::BuildLegend()
{
    if (!parent_)
        return;
    // A new collection replaces the old one even if no answer comes, so legendUnanswered_ must
    // tell an unanswered legend from one that is really empty.
    legendGroups_ = Create<ILegendGroupCollection>(CLSID_LegendGroupCollection);
    ComPtr<IJSONObject> legend;
    if (proxy_)
        proxy_->get_LegendJSON(LegendLayerId(), &legend);
    legendUnanswered_ = !legend;

    const auto entries = Json::Array(legend, L"legend");
    // A legend with more entries than the limit gets no group at all, rather than a shortened one,
    // and still counts as answered.
    if (entries && Json::Count(entries) <= RestLegendLimit())
        AddLegendGroup(entries, legendGroupState_);
}

// Each setting is mirrored in the options that go to the service.
template <class Field, class Member>
HRESULT MapServerRESTSubLayer::PutTimeOption(Field& field, Field value, TextView name, const Member& member) noexcept
try
{
    if (!timeOptions_)
        timeOptions_ = Json::NewObject();
    if (value == field)
        return S_OK;
    // The old member is taken out first, so that the name stands in the object only once.
    timeOptions_->RemoveMember(BString(name));
    Json::Set(timeOptions_, name, member);
    if (parent_)
        parent_->DropImages();
    // The field is stored last: if building the option throws, it still holds the old value.
    return Store(field, value);
}
CATCH_RETURN()

HRESULT MapServerRESTSubLayer::put_UseTime(VARIANT_BOOL use) noexcept
{
    // VARIANT_TRUE is -1, so the comparison is what turns the option into a JSON boolean instead
    // of a number.
    return PutTimeOption(useTime_, use, L"useTime", use != VARIANT_FALSE);
}

HRESULT MapServerRESTSubLayer::put_TimeDataCumulative(VARIANT_BOOL cumulative) noexcept
{
    return PutTimeOption(timeDataCumulative_, cumulative, L"timeDataCumulative", cumulative != VARIANT_FALSE);
}

HRESULT MapServerRESTSubLayer::put_TimeOffset(double offset) noexcept
{
    return PutTimeOption(timeOffset_, offset, L"timeOffset", offset);
}

HRESULT MapServerRESTSubLayer::put_TimeOffsetUnits(long units) noexcept
{
    // The field keeps the numeric unit, while the option carries its text form.
    return PutTimeOption(timeOffsetUnits_, units, L"timeOffsetUnits", ConvertTimeUnitsToXMLString(units));
}

HRESULT MapServerRESTSubLayer::get_TimeIntervalUnits(long* units) noexcept
{
    return units ? Answer(units, timeIntervalUnits_) : E_FAIL;
}

void MapServerRESTSubLayer::SetTimeOptionsJSON(IJSONObject* options)
{
    // The object itself is kept, not a copy, so a later PutTimeOption writes into the caller's
    // object. With null the options go, but the typed fields stay.
    timeOptions_ = options;
    if (options)
    {
        useTime_ = ToVariantBool(Json::Boolean(options, L"useTime").value_or(useTime_));
        timeDataCumulative_ =
            ToVariantBool(Json::Boolean(options, L"timeDataCumulative").value_or(timeDataCumulative_));
        timeOffset_ = Json::Double(options, L"timeOffset").value_or(timeOffset_);
        timeOffsetUnits_ = ConvertXMLStringToTimeUnits(Json::Text(options, L"timeOffsetUnits").value_or(L""));
    }
    put_DrawingPropsChanged(VARIANT_TRUE);
}

void MapServerRESTSubLayer::CollectOwnTimeOptions(IJSONObject* target)
{
    // Calls back into this method for each visible child, so a whole branch ends up in one flat
    // object, such as members "3" and "5" for layers 3 and 5. This layer's own visibility is not
    // tested here; CollectLayerTimeOptions does that before it calls.
    CollectLayerTimeOptions(target);
    if (timeOptions_)
        Json::Set(target, Format(L"%ld", layerId_), timeOptions_.Get());
}
