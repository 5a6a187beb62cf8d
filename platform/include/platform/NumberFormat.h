// Numbers and units as a user reads them.
#pragma once

#include "platform/SpatialReference.h"

inline constexpr CLSID CLSID_NumberFormatter = Guid("7B759B6D-DF88-4AED-ADD7-6F53105B47A4");

struct COM_INTERFACE(INumberFormatter, IUnknown, "AE9EDA31-A9F0-4687-B3A5-8C061C92D3EB")
{
    // The denominator of a map scale as "1:25,000".
    virtual HRESULT ValueToString(double scale, BSTR* text) noexcept = 0;
};

// "m", "ft" or "dd"; empty for unknown units.
PLATFORM_API TextView AsAbbreviatedString(MapUnits units) noexcept;
