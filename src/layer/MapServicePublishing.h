#pragma once

#include "framework/Module.h"
#include "platform/Layer.h"
#include "resources/ResourceIds.h"

// A line of a layer's data details: the prefix, the label, a tab and the value.
String DetailsLine(TextView prefix, UINT label, TextView value);

// Mix-in: what a layer over a whole map service tells the host of its data. The layer says whether its data is valid,
// and writes the lines below the data type.
class MapServicePublishing : public IPublishLayer
{
public:
    using Interface = IPublishLayer;

    HRESULT get_SupportsPublishing(VARIANT_BOOL* supported) noexcept override { return Answer(supported, true); }
    HRESULT get_DataSourceType(BSTR* type) noexcept override;
    HRESULT get_DataDetails(BSTR prefix, BSTR* text) noexcept override;
    HRESULT ReservedForPublishing() noexcept override { return S_OK; }

protected:
    virtual String ServiceDetails(TextView prefix) = 0;
};
