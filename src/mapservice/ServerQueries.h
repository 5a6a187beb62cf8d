// Asking a map server about the features of one layer, and turning its answers into what the host expects. All of these
// may throw.
#pragma once

#include "plexa/MapService.h"

struct RequestContext
{
    ComPtr<IMapServer> server;
    ComPtr<IMapRequestDescription> map;
    ComPtr<IImageRequestDisplay> display;
    long layerId = -1;
    ComPtr<ILayer> layer;
};

// In pixels.
inline constexpr long identifyTolerance = 3;

// S_FALSE and no list when nothing is there.
HRESULT IdentifyOnServer(IGeometry* geometry, const RequestContext& context, IArray** results);
HRESULT FindOnServer(BSTR text, VARIANT_BOOL contains, const VARIANT& fields, const RequestContext& context,
                     IArray** results);

// The aliases, or else the names, of the layer's fields as an array of texts; empty when there are none.
Variant GetLayerSearchFields(IQuorvelImpl2* parent, long layerId);

struct PopupQuery
{
    static constexpr long all = -1;

    IdentifyOption option = IdentifyOption::AllWithPopups;
    long maximumCount = all;
    long tolerance = identifyTolerance;
};

// S_FALSE and no lists when nothing is there. The shapes may be left out.
HRESULT QueryHtmlPopups(IGeometry* geometry, const RequestContext& context, const PopupQuery& query,
                        IStringArray** names, IStringArray** pages, IArray** shapes = nullptr);

// Has the request describe what the display shows, by which the server measures the tolerance.
void PrepareIdentifyGeometry(IDisplay* display, const RequestContext& context);
// Replaces a height or a width of 0.
void EnsureImageSize(IImageRequestDisplay* display, long pixels);

// Gives the request the user's transformation between the two datums. False when none is needed or known.
bool ProjectToServiceSpatialReference(ISpatialReference* service, ISpatialReference* current,
                                      IMapRequestDescription* map);
