// What the layer and its sublayers do alike with extents of space and time.
#pragma once

#include "platform/Geometry.h"
#include "platform/Time.h"

// A copy, brought into each spatial reference in turn; null for null. Throws when it cannot be projected.
ComPtr<IEnvelope> ProjectedCopy(IEnvelope* extent, std::initializer_list<ISpatialReference*> references);

// A copy that has the time reference; null for null.
ComPtr<ITimeExtent> TimeExtentIn(ITimeExtent* extent, ITimeReference* reference);
