#pragma once

#include "platform/Layer.h"

// Mix-in: the time settings of a whole service, which has an interval and leaves the rest to its sublayers.
class LayerTimeDisplay : public ITimeDataDisplay
{
public:
    using Interface = ITimeDataDisplay;

    HRESULT put_TimeDataCumulative(VARIANT_BOOL) noexcept override { return E_NOTIMPL; }

    HRESULT get_TimeDataCumulative(VARIANT_BOOL* cumulative) noexcept override
    {
        RETURN_IF_FAILED(ClearOut(cumulative));
        return E_NOTIMPL;
    }

    HRESULT put_TimeInterval(double interval) noexcept override { return Store(timeInterval_, interval); }
    HRESULT get_TimeInterval(double* interval) noexcept override { return Answer(interval, timeInterval_); }
    HRESULT put_TimeIntervalUnits(long units) noexcept override { return Store(timeIntervalUnits_, units); }

    HRESULT get_TimeIntervalUnits(long* units) noexcept override
    {
        return units ? Answer(units, timeIntervalUnits_) : E_FAIL;
    }

    HRESULT put_TimeOffset(double) noexcept override { return E_NOTIMPL; }
    HRESULT get_TimeOffset(double*) noexcept override { return E_NOTIMPL; }
    HRESULT put_TimeOffsetUnits(long) noexcept override { return E_NOTIMPL; }
    HRESULT get_TimeOffsetUnits(long*) noexcept override { return E_NOTIMPL; }

protected:
    double timeInterval_ = 0;
    long timeIntervalUnits_ = 0;
};
