// The texts of a WMS map's tile requests.
#pragma once

#include "platform/Geometry.h"

// The address without its BBOX parameter.
String WithoutBoundingBox(TextView url);
// Whether the BBOX of an address that was asked for the envelope has the northings first.
bool IsBoundingBoxSwapped(TextView url, const WKSEnvelope& asked);
// "&BBOX=" and the four numbers, each with six decimals or as many more as it needs.
String BoundingBoxParameter(const WKSEnvelope& box, bool swapped);

unsigned long CacheNameHash(TextView text) noexcept;
