#include "mapservice/Quorvel.h"

#include "layer/SymbolExtents.h"
#include "mapservice/Extents.h"

Quorvel::Quorvel() : Extends(info, LayerIcons{IDB_MAP_SERVICE_SMALL, IDB_MAP_SERVICE_LARGE})
{
    imageRequest_->putref_ImageType(imageType_);
    imageRequest_->putref_ImageDisplay(imageDisplay_);
}

HRESULT Quorvel::get_LayerExtent(IEnvelope** extent) noexcept
try
{
    RETURN_IF_FAILED(ClearOut(extent));
    return map_.defaultExtent ? Answer(extent, ProjectedCopy(map_.defaultExtent, {outputSpatialReference_}))
                              : E_POINTER;
}
CATCH_RETURN()

HRESULT Quorvel::putref_SpatialReference(ISpatialReference* reference) noexcept
{
    outputSpatialReference_ = reference;
    mapRequest_->putref_SpatialReference(reference);
    for (const auto& sublayer : sublayers_.All())
        sublayer->putref_SpatialReference(reference);
    tiles_.SetOutputReference(reference);
    try
    {
        if (tiles_.Raster())
            tiles_.SetOutputExtent(ComputeFullExtent());
    }
    catch (...)
    {
        // An extent that cannot be projected is for the draw to report.
    }
    return S_OK;
}

HRESULT Quorvel::get_Extent(IEnvelope** extent) noexcept
try
{
    RETURN_IF_FAILED(ClearOut(extent));
    const auto defined = ComputeDefinitionExtent();
    return Answer(extent, defined ? defined : ComputeFullExtent());
}
CATCH_RETURN()

// In the service's spatial reference; null when the map has none.
ComPtr<IEnvelope> Quorvel::OwnFullExtent() const
{
    IEnvelope* extent = BoundsOf(map_.fullExtent) ? map_.fullExtent : map_.defaultExtent;
    return BoundsOf(extent) ? ProjectedCopy(extent, {map_.reference}) : nullptr;
}

ComPtr<IEnvelope> Quorvel::ComputeFullExtent() const
{
    const auto extent = ProjectedCopy(OwnFullExtent(), {outputSpatialReference_});
    return extent ? extent : throw ComFailure{E_FAIL};
}

// That of all layers together, when one of them has a definition expression; otherwise null.
ComPtr<IEnvelope> Quorvel::ComputeDefinitionExtent() const
{
    Sublayers leaves = sublayers_.ShownDescendants();
    std::erase_if(leaves, [](const auto& sublayer) { return sublayer->IsGroupLayer(); });
    if (std::ranges::all_of(
            leaves, [](const auto& leaf) { return Get(leaf, &IMapServerSublayer2::get_DefinitionExpression).empty(); }))
        return nullptr;

    const auto whole = Create<IEnvelope>(CLSID_Envelope);
    for (const auto& leaf : leaves)
    {
        if (const auto extent = TryGet(leaf, &IGeoDataset::get_Extent))
            ThrowIfFailed(whole->Union(ProjectedCopy(extent, {map_.reference})));
    }
    return BoundsOf(whole) ? ProjectedCopy(whole, {map_.reference, outputSpatialReference_}) : nullptr;
}

HRESULT Quorvel::ExpandForSymbols(IDisplay* display, IEnvelope* region) noexcept
try
{
    if (!display || !region)
        return E_INVALIDARG;
    return ExpandRegionForSymbols(ProjectedCopy(OwnFullExtent(), {outputSpatialReference_}), display, region);
}
CATCH_RETURN()

HRESULT Quorvel::SetVisibleSublayers(VARIANT_BOOL show, ILongArray* ids) noexcept
{
    RETURN_IF_FAILED(sublayers_.SetVisibleSublayers(show, ids));
    images_.Clear();
    return S_OK;
}

HRESULT Quorvel::put_Transparency(short percent) noexcept
{
    tiles_.SetTransparency(percent);
    return Extends::put_Transparency(percent);
}

HRESULT Quorvel::put_DrawingPropsChanged(VARIANT_BOOL changed) noexcept
{
    if (changed)
        images_.Clear();
    return Extends::put_DrawingPropsChanged(changed);
}

HRESULT Quorvel::get_DisplayFlagC(VARIANT_BOOL* flag) noexcept
{
    const bool hasAlpha = ImageFormat() == MapImageFormat::Png32 || ImageFormat() == pngTileFormat;
    return Answer(flag, transparency_ != 0 || hasAlpha);
}

HRESULT Quorvel::put_ResamplingType(long type) noexcept
{
    tiles_.SetResamplingType(type);
    return Store(resamplingType_, type);
}

HRESULT Quorvel::get_MapBackgroundColor(IColor** color) noexcept
{
    RETURN_IF_FAILED(ClearOut(color));
    if (mapBackgroundColor_)
        return Answer(color, mapBackgroundColor_);
    const auto map = MapServerInfo();
    return map ? map->get_BackgroundColor(color) : E_FAIL;
}

// Map files paint the background into their images.
HRESULT Quorvel::putref_MapBackgroundColor(IColor* color) noexcept
{
    images_.Clear();
    return Store(mapBackgroundColor_, color);
}
