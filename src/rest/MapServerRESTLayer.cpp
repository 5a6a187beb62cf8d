/*
 * Makes the sublayers, takes the display settings and answers identify for the map service layer.
 * Sublayers come from the service's JSON and stay in one table, so later lookups meet the same
 * objects. Effect settings go to the tiles and to the base class, so they hold whichever way the
 * layer draws. A new background or image format also drops the exported images, as these were made
 * with the old setting.
 */
#include "rest/MapServerRESTLayer.h"

#include "layer/SymbolExtents.h"
#include "rest/MapServerRESTSubLayer.h"

MapServerRESTLayer::MapServerRESTLayer() : Extends(info) {}

MapServerRESTLayer::~MapServerRESTLayer() = default;

MapServerRESTSubLayer* MapServerRESTLayer::CreateSubLayer(long layerId)
{
    // A sublayer made earlier is handed out again, so pointers that callers hold stay good until
    // Reset clears the table.
    if (const auto known = allSubLayers_.find(layerId); known != allSubLayers_.end())
        return known->second;

    ComPtr<IJSONObject> item;
    // A failure leaves no entry in the table, so a later call for the same id asks the proxy
    // again.
    if (!proxy_ || FAILED(proxy_->get_ServiceLayerJSON(layerId, &item)) || !item)
        return nullptr;
    const auto subLayer = Make<MapServerRESTSubLayer>();
    subLayer->Init(*this, item);
    // The table owns the sublayer and the caller only borrows it. Storing comes after Init, so an
    // exception there leaves no half-made entry.
    return allSubLayers_[layerId] = subLayer;
}

void MapServerRESTLayer::BuildChildren()
{
    const auto service = TryGet(proxy_, &IMapServerRESTImpl::get_ServiceJSON);
    for (const auto& item : Json::Objects(Json::Array(service, L"layers")))
    {
        // An item without parentLayerId counts as top level. One with parentLayerId 3 is passed
        // over here, since it belongs under sublayer 3.
        if (Json::Long(item, L"parentLayerId").value_or(-1) == -1)
            AddSubLayer(*this, Json::Long(item, L"id").value_or(-1));
    }
}

HRESULT MapServerRESTLayer::put_Transparent(VARIANT_BOOL transparent) noexcept
{
    tiles_.SetTransparentColor(transparent ? Variant(true) : Variant());
    // A service with a cache may still draw by export.
    DropImages();
    dirty_ = true;
    return Store(transparent_, transparent);
}

HRESULT MapServerRESTLayer::putref_SpatialReference(ISpatialReference* reference) noexcept
{
    // Only the output reference changes. get_SpatialReference goes on answering with the service's
    // own.
    outputSpatialReference_ = reference;
    ProjectTiles();
    return S_OK;
}

HRESULT MapServerRESTLayer::get_SpatialReference(ISpatialReference** reference) noexcept
{
    return Answer(reference, serviceSpatialReference_);
}

HRESULT MapServerRESTLayer::get_Extent(IEnvelope** extent) noexcept
try
{
    RETURN_IF_FAILED(ClearOut(extent));
    const auto copy = CloneAs<IEnvelope>(fullExtent_);
    // The projection works on a clone because fullExtent_ must stay in the service's reference for
    // the next call, which may have another output reference.
    RETURN_IF_FAILED(copy ? copy->Project(outputSpatialReference_) : S_OK);
    return Answer(extent, copy);
}
CATCH_RETURN()

HRESULT MapServerRESTLayer::ExpandForSymbols(IDisplay* display, IEnvelope* region) noexcept
try
{
    return ExpandRegionForSymbols(TryGet(this, &IGeoDataset::get_Extent), display, region);
}
CATCH_RETURN()

HRESULT MapServerRESTLayer::put_Transparency(short percent) noexcept
{
    tiles_.SetTransparency(percent);
    return EffectsLayer::put_Transparency(percent);
}

HRESULT MapServerRESTLayer::put_Brightness(short value) noexcept
{
    tiles_.SetBrightness(value);
    return EffectsLayer::put_Brightness(value);
}

HRESULT MapServerRESTLayer::put_Contrast(short value) noexcept
{
    tiles_.SetContrast(value);
    return EffectsLayer::put_Contrast(value);
}

HRESULT MapServerRESTLayer::get_DisplayFlagC(VARIANT_BOOL* flag) noexcept
{
    // Png32 sets the flag even when the layer's transparency is 0.
    return Answer(flag, transparency_ != 0 || currentImageFormat_ == MapImageFormat::Png32);
}

HRESULT MapServerRESTLayer::put_ResamplingType(long type) noexcept
{
    tiles_.SetResamplingType(type);
    return Store(resamplingType_, type);
}

HRESULT MapServerRESTLayer::get_ImageFormat(long index, long* format) noexcept
{
    RETURN_IF_FAILED(ClearOut(format));
    const auto& formats = service_.imageFormats;
    // The test for a negative index must stay, as cmp_less finds -1 less than any size. With three
    // formats, 0 to 2 are answered, while -1 and 3 give E_INVALIDARG.
    return index >= 0 && std::cmp_less(index, formats.size()) ? Answer(format, formats[index]) : E_INVALIDARG;
}

HRESULT MapServerRESTLayer::put_CurrentImageFormat(long format) noexcept
{
    DropImages();
    return Store(currentImageFormat_, format);
}

// Only the top-level sublayers are asked. One that fails does not keep the others from answering.
HRESULT MapServerRESTLayer::Identify(IDisplay* display, IGeometry* shape, ITrackCancel* cancel,
                                     IArray** results) noexcept
try
{
    RETURN_IF_FAILED(ClearOut(results));
    if (!display)
        return FailIdentifyWithoutDisplay();
    // Without a transformation, identifyScale_ keeps its earlier value, and the children are
    // tested against that.
    if (const auto transformation = TryGet(display, &IDisplay::get_DisplayTransformation))
        transformation->get_ScaleRatio(&identifyScale_);

    const auto all = Create<IArray>(CLSID_Array);
    for (const auto& child : Children())
    {
        // A cancel ends the search but not the answer: the caller gets what was found so far.
        if (IsCancelled(cancel))
            break;
        ComPtr<IArray> found;
        // The result of the call is not looked at. A sublayer that fails or is out of scale leaves
        // "found" as it is, and the loop below adds what is there.
        if (const auto asked = As<IIdentifyDisplay>(child->ControllingUnknown());
            asked && child->IsShownAt(identifyScale_))
            asked->Identify(display, shape, cancel, &found);
        for (const auto& element : ElementsOf(found))
        {
            RETURN_IF_FAILED(all->Add(element));
            if (IsCancelled(cancel))
                break;
        }
    }
    return Answer(results, all);
}
CATCH_RETURN()
