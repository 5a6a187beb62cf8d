#include "layer/SymbolExtents.h"

HRESULT ExpandRegionForSymbols(IEnvelope* extent, IDisplay* display, IEnvelope* region)
{
    if (!display || !region)
        return E_INVALIDARG;
    const auto layerExtent = CloneAs<IEnvelope>(extent);
    const auto transformation = TryGet(display, &IDisplay::get_DisplayTransformation);
    const auto view = CloneAs<IEnvelope>(TryGet(transformation, &IDisplayTransformation::get_VisibleBounds));
    if (!BoundsOf(view) || !BoundsOf(layerExtent))
        return S_FALSE;

    const auto reference = SpatialReferenceOf(region);
    RETURN_IF_FAILED(view->Project(reference));
    RETURN_IF_FAILED(layerExtent->Project(reference));
    double width = Get(layerExtent, &IEnvelope::get_Width);
    double height = Get(layerExtent, &IEnvelope::get_Height);
    const double margin =
        std::max(Get(view, &IEnvelope::get_Width) - width, Get(view, &IEnvelope::get_Height) - height);
    if (margin <= 0)
        return S_OK;

    const double newWidth = width + 2 * margin;
    const double newHeight = height + 2 * margin;
    const auto centre = Get(Require<IShapeCentre>(region), &IShapeCentre::get_Centre);
    if (width == 0 || height == 0)
    {
        // No factor makes something of nothing.
        width = width == 0 ? newWidth : width;
        height = height == 0 ? newHeight : height;
        RETURN_IF_FAILED(region->Expand(width, height, VARIANT_FALSE));
    }
    return Require<IShapeTransform>(region)->Scale(centre, newWidth / width, newHeight / height);
}
