#include "platform/Time.h"

#include "core/Component.h"

#include <cmath>

namespace
{
constexpr double millisecondsPerDay = 86'400'000;
constexpr double millisecondsPerMinute = 60'000;
// The days from 30 December 1899, where OLE dates start, to 1970.
constexpr double daysTo1970 = 25569;

constexpr TextView unitNames[] = {
    L"tolmTimeUnitsUnknown", L"tolmTimeUnitsMilliseconds", L"tolmTimeUnitsSeconds",   L"tolmTimeUnitsMinutes",
    L"tolmTimeUnitsHours",   L"tolmTimeUnitsDays",         L"tolmTimeUnitsWeeks",     L"tolmTimeUnitsMonths",
    L"tolmTimeUnitsYears",   L"tolmTimeUnitsDecades",      L"tolmTimeUnitsCenturies",
};

class Time final : public ValueObject<Time, CLSID_Time, ITime>
{
public:
    explicit Time(DATE date = 0) noexcept : date_(date) {}
    HRESULT get_Value(DATE* date) noexcept override { return Answer(date, date_); }
    auto Values() noexcept { return std::tie(date_); }

private:
    DATE date_;
};

class TimeReference final : public ValueObject<TimeReference, CLSID_TimeReference, ITimeReference>
{
public:
    HRESULT get_MinutesAheadOfUtc(long* minutes) noexcept override { return Answer(minutes, minutes_); }
    HRESULT put_MinutesAheadOfUtc(long minutes) noexcept override { return Store(minutes_, minutes); }
    auto Values() noexcept { return std::tie(minutes_); }

private:
    long minutes_ = 0;
};

ComPtr<ITime> MakeTime(std::optional<double> milliseconds)
{
    return milliseconds ? Make<Time>(ConvertFromJStime(*milliseconds)) : nullptr;
}

std::optional<double> UtcMilliseconds(ITime* time, ITimeReference* reference)
{
    if (!time)
        return {};
    return ConvertToJStime(Get(time, &ITime::get_Value)) -
           TryGet(reference, &ITimeReference::get_MinutesAheadOfUtc) * millisecondsPerMinute;
}

// An instant has no end.
template <class Self, const CLSID& clsid, class Interface>
class TimeValue : public ValueObject<Self, clsid, Interface>
{
public:
    explicit TimeValue(ITime* start = nullptr, ITime* end = nullptr) noexcept : start_(start), end_(end) {}

    HRESULT get_TimeReference(ITimeReference** reference) noexcept override { return Answer(reference, reference_); }
    HRESULT putref_TimeReference(ITimeReference* reference) noexcept override { return Store(reference_, reference); }

    HRESULT ConvertToUtc() noexcept override
    try
    {
        start_ = MakeTime(UtcMilliseconds(start_, reference_));
        end_ = MakeTime(UtcMilliseconds(end_, reference_));
        reference_.Reset();
        return S_OK;
    }
    CATCH_RETURN()

    auto Values() noexcept { return std::tie(start_, end_, reference_); }

protected:
    ComPtr<ITime> start_;
    ComPtr<ITime> end_;
    ComPtr<ITimeReference> reference_;
};

class TimeInstant final : public TimeValue<TimeInstant, CLSID_TimeInstant, ITimeInstant>
{
public:
    using TimeValue::TimeValue;
    HRESULT get_Time(ITime** time) noexcept override { return Answer(time, start_); }
};

class TimeExtent final : public TimeValue<TimeExtent, CLSID_TimeExtent, ITimeExtent>
{
public:
    using TimeValue::TimeValue;
    HRESULT get_StartTime(ITime** time) noexcept override { return Answer(time, start_); }
    HRESULT get_EndTime(ITime** time) noexcept override { return Answer(time, end_); }
};

const Served<Time> servedTime(CLSID_Time);
const Served<TimeReference> servedReference(CLSID_TimeReference);
const Served<TimeInstant> servedInstant(CLSID_TimeInstant);
const Served<TimeExtent> servedExtent(CLSID_TimeExtent);
} // namespace

// Before 1899 an OLE date counts its days backwards, but its fraction, the time of day, still forwards.
double ConvertToJStime(DATE date) noexcept
{
    const double day = std::trunc(date);
    return (day - daysTo1970) * millisecondsPerDay + std::round(std::abs(date - day) * millisecondsPerDay);
}

DATE ConvertFromJStime(double milliseconds) noexcept
{
    const double daysSince1970 = std::floor(milliseconds / millisecondsPerDay);
    const double fraction = (milliseconds - daysSince1970 * millisecondsPerDay) / millisecondsPerDay;
    const double day = daysSince1970 + daysTo1970;
    return day < 0 ? day - fraction : day + fraction;
}

ComPtr<ITimeInstant> MakeTimeInstant(double milliseconds)
{
    return Make<TimeInstant>(MakeTime(milliseconds));
}

ComPtr<ITimeExtent> MakeTimeExtent(std::optional<double> start, std::optional<double> end)
{
    return Make<TimeExtent>(MakeTime(start), MakeTime(end));
}

String TimeParameterText(ITimeValue* time)
{
    const auto reference = TryGet(time, &ITimeValue::get_TimeReference);
    const auto text = [&](ITime* moment) {
        return moment ? Format(L"%.0lf", *UtcMilliseconds(moment, reference)) : String(L"null");
    };
    if (const auto instant = As<ITimeInstant>(time))
        return text(Get(instant, &ITimeInstant::get_Time));
    if (const auto extent = As<ITimeExtent>(time))
        return Concat(text(Get(extent, &ITimeExtent::get_StartTime)), L",",
                      text(Get(extent, &ITimeExtent::get_EndTime)));
    return {};
}

tolmTimeUnits PlexaXTimeHelpers::ConvertXMLStringToTimeUnits(TextView text) noexcept
{
    for (size_t units = 0; units < std::size(unitNames); ++units)
        if (EqualsNoCase(text, unitNames[units]))
            return static_cast<tolmTimeUnits>(units);
    return tolmTimeUnitsUnknown;
}

TextView PlexaXTimeHelpers::ConvertTimeUnitsToXMLString(long units) noexcept
{
    return unitNames[units >= 0 && units < std::ssize(unitNames) ? units : tolmTimeUnitsUnknown];
}
