#pragma once

#include "platform/Identify.h"

// A read-only feature of no feature class, which carries one row of a find result. Shape and attributes may be null.
ComPtr<IFeature> MakeProxyFeature(long objectId, IGeometry* shape, IPropertySet* attributes);
