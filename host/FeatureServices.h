#pragma once

#include "Host.h"

#include "plexa/FeatureService.h"

// What the layer or table with that id in its feature service shows now.
ComPtr<ITable> FindServiceTable(const Document& document, TextView id);
