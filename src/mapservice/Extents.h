// What the layer and its sublayers do alike with extents of space and time.
#pragma once

#include "platform/Display.h"
#include "platform/Layer.h"

// A copy, brought into each spatial reference in turn; null for null. Throws when it cannot be projected.
ComPtr<IEnvelope> ProjectedCopy(IEnvelope* extent, std::initializer_list<ISpatialReference*> references);

// A server draws symbols beyond the extent of its data, by as much as the view is larger than that. Widens the region
// accordingly. S_FALSE without an extent or visible bounds. Throws.
HRESULT ExpandRegionForSymbols(IEnvelope* extent, IDisplay* display, IEnvelope* region);

// A copy that has the time reference; null for null.
ComPtr<ITimeExtent> TimeExtentIn(ITimeExtent* extent, ITimeReference* reference);
