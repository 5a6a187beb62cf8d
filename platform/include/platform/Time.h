// Instants and spans of time. Dates are OLE dates.
#pragma once

#include "platform/Stream.h"

// All four classes can be cloned, saved and loaded.
inline constexpr CLSID CLSID_Time = Guid("2D565515-9689-43A6-A35B-C4E09F191E9D");
inline constexpr CLSID CLSID_TimeReference = Guid("4D63017E-D6B3-4F0B-B00D-55B8572E4F6F");
inline constexpr CLSID CLSID_TimeInstant = Guid("36EBA480-724C-4F1B-85A0-050F6FF9C431");
inline constexpr CLSID CLSID_TimeExtent = Guid("7CB334FF-D943-4FB0-8BC1-40A42A90F23D");

struct COM_INTERFACE(ITime, IUnknown, "9ECAADBE-397F-42C9-B3EC-1DB34B644EA6")
{
    virtual HRESULT get_Value(DATE* date) noexcept = 0;
};

// A time zone.
struct COM_INTERFACE(ITimeReference, IUnknown, "66A67BF9-32AB-4F72-9BF5-C4AFAF59396C")
{
    virtual HRESULT get_MinutesAheadOfUtc(long* minutes) noexcept = 0;
    virtual HRESULT put_MinutesAheadOfUtc(long minutes) noexcept = 0;
};

struct COM_INTERFACE(ITimeValue, IUnknown, "D26ACCFA-728F-4511-B455-CFFC790B504B")
{
    // Without a time reference the times are in UTC.
    virtual HRESULT get_TimeReference(ITimeReference** reference) noexcept = 0;
    virtual HRESULT putref_TimeReference(ITimeReference* reference) noexcept = 0;
    // Moves the times to UTC and drops the time reference.
    virtual HRESULT ConvertToUtc() noexcept = 0;
};

struct COM_INTERFACE(ITimeInstant, ITimeValue, "81899EE9-2E12-4E6C-94F1-2BA31D3CDBC5")
{
    virtual HRESULT get_Time(ITime** time) noexcept = 0;
};

// An open end is null.
struct COM_INTERFACE(ITimeExtent, ITimeValue, "BD724B95-018F-4367-9883-9560D92293A7")
{
    virtual HRESULT get_StartTime(ITime** time) noexcept = 0;
    virtual HRESULT get_EndTime(ITime** time) noexcept = 0;
};

// Answered by a display: the time that it shows, or null.
struct COM_INTERFACE(ITimeBounds, IUnknown, "FB2DCA69-8D8F-4E6C-AF15-394C19423393")
{
    virtual HRESULT get_TimeValue(ITimeValue** time) noexcept = 0;
    virtual HRESULT putref_TimeValue(ITimeValue* time) noexcept = 0;
};

// Answered by a display: its time as a map server is told it.
struct COM_INTERFACE(IDisplayTime, IUnknown, "DAAD3027-1474-40E2-8908-E27CEF24A526")
{
    virtual HRESULT get_TimeReference(ITimeReference** reference) noexcept = 0;
    virtual HRESULT get_TimeValue(ITimeValue** time) noexcept = 0;
    // How a feature's time must relate to the display's. 0, overlapping it, is the only relation here.
    virtual HRESULT get_TimeRelation(long* relation) noexcept = 0;
};

// Milliseconds since 1970, rounded to a whole number, and back.
PLATFORM_API double ConvertToJStime(DATE date) noexcept;
PLATFORM_API DATE ConvertFromJStime(double milliseconds) noexcept;

// From milliseconds since 1970, in UTC.
PLATFORM_API ComPtr<ITimeInstant> MakeTimeInstant(double milliseconds);
PLATFORM_API ComPtr<ITimeExtent> MakeTimeExtent(std::optional<double> start, std::optional<double> end);

// In milliseconds since 1970, UTC: "1000" for an instant, "1000,null" for an extent, empty for null. Two time values
// are equal when these texts are.
PLATFORM_API String TimeParameterText(ITimeValue* time);

enum tolmTimeUnits : long
{
    tolmTimeUnitsUnknown,
    tolmTimeUnitsMilliseconds,
    tolmTimeUnitsSeconds,
    tolmTimeUnitsMinutes,
    tolmTimeUnitsHours,
    tolmTimeUnitsDays,
    tolmTimeUnitsWeeks,
    tolmTimeUnitsMonths,
    tolmTimeUnitsYears,
    tolmTimeUnitsDecades,
    tolmTimeUnitsCenturies,
};

// A unit's text is its name above; whatever else is given counts as unknown.
namespace PlexaXTimeHelpers
{
PLATFORM_API tolmTimeUnits ConvertXMLStringToTimeUnits(TextView text) noexcept;
PLATFORM_API TextView ConvertTimeUnitsToXMLString(long units) noexcept;
} // namespace PlexaXTimeHelpers
