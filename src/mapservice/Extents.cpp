#include "mapservice/Extents.h"

ComPtr<IEnvelope> ProjectedCopy(IEnvelope* extent, std::initializer_list<ISpatialReference*> references)
{
    const auto copy = CloneAs<IEnvelope>(extent);
    for (ISpatialReference* reference : references)
    {
        if (copy && reference)
            ThrowIfFailed(copy->Project(reference));
    }
    return copy;
}

HRESULT ExpandRegionForSymbols(IEnvelope* extent, IDisplay* display, IEnvelope* region)
{
    if (!display || !region)
        return E_INVALIDARG;
    const auto transformation = TryGet(display, &IDisplay::get_DisplayTransformation);
    const auto reference = SpatialReferenceOf(region);
    const auto bounds = TryGet(transformation, &IDisplayTransformation::get_VisibleBounds);
    const auto view = BoundsOf(ProjectedCopy(bounds, {reference}));
    const auto data = BoundsOf(ProjectedCopy(extent, {reference}));
    if (!view || !data)
        return S_FALSE;

    const double margin = std::max(view->Width() - data->Width(), view->Height() - data->Height());
    if (margin <= 0)
        return S_OK;

    // No factor can widen a side of length 0, so such a side is first given its new length.
    const auto centre = Get(Require<IShapeCentre>(region), &IShapeCentre::get_Centre);
    const double width = data->Width() == 0 ? 2 * margin : data->Width();
    const double height = data->Height() == 0 ? 2 * margin : data->Height();
    if (data->Width() == 0 || data->Height() == 0)
        RETURN_IF_FAILED(region->Expand(width, height, VARIANT_FALSE));
    return Require<IShapeTransform>(region)->Scale(centre, (data->Width() + 2 * margin) / width,
                                                   (data->Height() + 2 * margin) / height);
}

ComPtr<ITimeExtent> TimeExtentIn(ITimeExtent* extent, ITimeReference* reference)
{
    const auto copy = CloneAs<ITimeExtent>(extent);
    if (copy)
        copy->putref_TimeReference(reference);
    return copy;
}
