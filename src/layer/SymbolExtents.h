#pragma once

#include "platform/Display.h"

// Enlarges the region by the margin by which the display's view exceeds the layer's extent.
// S_FALSE when the view or the extent is not known. Throws.
HRESULT ExpandRegionForSymbols(IEnvelope* extent, IDisplay* display, IEnvelope* region);
