#pragma once

// The most entries that a sublayer's legend may have to be shown: the user's "Maximum Legend Count". Both kinds of
// map-service sublayer read it here, once for the process; a missing value is written, so that the user can find it.
long MaximumLegendCount();
