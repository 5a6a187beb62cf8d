// What is known about coordinate systems from their codes and their well-known texts.
#pragma once

#include "platform/SpatialReference.h"

struct CoordinateSystem
{
    long code = 0;
    String wellKnownText;

    bool IsWebMercator() const noexcept;
    bool IsGeographic() const noexcept;
    bool IsOnWgs84() const noexcept;
    MapUnits Units() const noexcept;
    double MetresPerUnit() const noexcept;
    WKSEnvelope Domain() const noexcept;
    WKSEnvelope UsableExtent() const noexcept;
    String Name() const;
};
