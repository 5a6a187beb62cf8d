/*
 * Answers a layer's time questions from two fields that the deriving class fills. One flag serves
 * as both "has time" and "uses time"; live data is reported as absent whatever is put.
 */
#pragma once

#include "platform/Layer.h"
#include "platform/Time.h"

// Mix-in: the time of a REST layer or sublayer.
class ServiceTime : public ITimeData2
{
public:
    using Interface = ITimeData2;

    HRESULT get_HasTimeInfo(VARIANT_BOOL* hasTime) noexcept override { return Answer(hasTime, useTime_); }
    HRESULT get_UseTime(VARIANT_BOOL* use) noexcept override { return Answer(use, useTime_); }
    HRESULT get_TimeReference(IUnknown** reference) noexcept override { return ClearOut(reference); }
    HRESULT get_HasLiveData(VARIANT_BOOL* live) noexcept override { return Answer(live, false); }
    HRESULT put_HasLiveData(VARIANT_BOOL) noexcept override { return S_OK; }

    // Hands out a clone, so a caller that changes the extent leaves timeExtent_ as it was.
    HRESULT get_TimeExtent(ITimeExtent** extent) noexcept override
    try
    {
        RETURN_IF_FAILED(ClearOut(extent));
        return Answer(extent, CloneAs<ITimeExtent>(As<ITimeExtent>(timeExtent_)));
    }
    CATCH_RETURN()

protected:
    VARIANT_BOOL useTime_ = VARIANT_FALSE;
    ComPtr<ITimeValue> timeExtent_;
};
