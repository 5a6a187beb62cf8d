#include "layer/MapServicePublishing.h"

String DetailsLine(TextView prefix, UINT label, TextView value)
{
    return Concat(prefix, LoadText(label), L'\t', value, L"\r\n");
}

HRESULT MapServicePublishing::get_DataSourceType(BSTR* type) noexcept
try
{
    return Answer(type, LoadText(IDS_MAP_SERVICE_LAYER));
}
CATCH_RETURN()

HRESULT MapServicePublishing::get_DataDetails(BSTR prefix, BSTR* text) noexcept
try
{
    RETURN_IF_FAILED(ClearOut(text));
    return Answer(text, Concat(DetailsLine(prefix, IDS_DATA_TYPE, LoadText(IDS_MAP_SERVICE)), ServiceDetails(prefix)));
}
CATCH_RETURN()
