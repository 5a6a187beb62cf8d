#pragma once

// The most entries that a sublayer's legend may have to be shown: the user's "Maximum Legend Count", under one key for
// both kinds of map-service sublayer. Each kind reads it once for the process.

// The server-object sublayers write the usual value when it is missing, so that the user can find it.
long MapServiceLegendLimit();
// The REST sublayers leave the registry as it is.
long RestLegendLimit();
