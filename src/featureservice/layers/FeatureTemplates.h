#pragma once

#include "plexa/FeatureService.h"

// Gives a layer that shows a service's class the templates of its description, as one extension: those of its subtypes,
// or its own when it has none. E_FAIL, and no extension, when a list is missing.
HRESULT LoadFeatureTemplates(IFeatureLayer* layer, IJSONObject* layerDescription) noexcept;
