/*
 * Answers questions about a coordinate system from its numeric code and its well-known text, and
 * converts coordinates between WGS 84 degrees and Web Mercator metres. The questions are settled
 * mainly by looking the code up in constant range tables, with the text as the second source for
 * units, names and geographic systems. Projection::Between picks the conversion, and the resulting
 * object then maps single coordinates or whole boxes without further lookups.
 */
#include "geometry/CoordinateSystems.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace
{
struct CodeRange
{
    long first;
    // A single code needs no second number: {4490} becomes the range 4490 to 4490. Both ends count
    // as inside.
    long last = first;
};

constexpr CodeRange webMercatorCodes[] = {{3785}, {3857}, {102100}, {102113}, {900913}};
constexpr CodeRange wgs84UtmCodes[] = {{32601, 32660}, {32701, 32760}};

// The block from 4001 was meant for geographic systems alone, but later grids were put into its gaps.
constexpr CodeRange geographicCodes[] = {{4001, 4025}, {4027, 4036}, {4120, 4216},   {4218, 4327},    {4490},
                                         {4600, 4646}, {4657, 4765}, {4801, 4824},   {4901, 4904},    {6318},
                                         {6668},       {7844},       {37001, 37260}, {104000, 104999}};

// The state plane zones of the United States.
constexpr CodeRange feetCodes[] = {{2222, 2289}, {2867, 2888}, {2891, 2930}, {2965, 2968},
                                   {2992},       {2994},       {3433, 3438}, {102629, 102760}};

// The national grids of Poland, New Zealand, Finland, Japan, Sweden, the Baltic states, Romania, China, Korea, Russia,
// Austria and Germany, and the common European ones.
constexpr CodeRange northingFirstGrids[] = {
    {2176, 2180}, {2193},       {2391, 2394},   {2443, 2461},   {3006, 3030},   {3034, 3035},  {3038, 3051},
    {3059},       {3126, 3138}, {3301},         {3346},         {3844},         {3873, 3885},  {4491, 4554},
    {5179, 5188}, {6669, 6687}, {28402, 28432}, {31251, 31259}, {31281, 31290}, {31466, 31469}};

constexpr double metresPerDegree = webMercatorHalfWorld / 180;
constexpr double metresPerSurveyFoot = 1200.0 / 3937;
constexpr double earthRadius = webMercatorHalfWorld / std::numbers::pi;
constexpr double radiansPerDegree = std::numbers::pi / 180;
// The tangent in Projection::Y grows without bound towards 90 degrees, so latitudes are held to
// this limit before it is taken.
constexpr double highestLatitude = 89;
constexpr double highestNorthing = 30240971.958386;

bool IsAmong(long code, std::span<const CodeRange> ranges) noexcept
{
    return std::ranges::any_of(ranges, [&](CodeRange range) { return code >= range.first && code <= range.last; });
}

// The last unit of a projected system's text is that of its coordinates: UNIT["Meter",1.0].
std::optional<double> LinearUnitOf(TextView text) noexcept
{
    // Without any UNIT[ in the text, rfind gives npos, and a search for the comma from there finds
    // nothing either, so one test covers both cases.
    const size_t comma = text.find(L',', text.rfind(L"UNIT["));
    if (comma == TextView::npos)
        return {};
    // The number ends at a comma or a bracket, since an authority entry may follow it. If neither
    // is found, the count is huge and substr stops at the end of the text.
    const auto metres = ParseDouble(text.substr(comma + 1, text.find_first_of(L",]", comma + 1) - comma - 1));
    return metres > 0 ? metres : std::nullopt;
}
} // namespace

bool CoordinateSystem::IsWebMercator() const noexcept
{
    return IsAmong(code, webMercatorCodes);
}

bool CoordinateSystem::IsGeographic() const noexcept
{
    // The text also counts, so a geographic system with a code outside the table, or with code 0,
    // is still recognised.
    return IsAmong(code, geographicCodes) || StartsWithNoCase(wellKnownText, L"GEOG");
}

bool CoordinateSystem::IsOnWgs84() const noexcept
{
    return code == wgs84Code || IsWebMercator() || IsAmong(code, wgs84UtmCodes);
}

MapUnits CoordinateSystem::Units() const noexcept
{
    if (IsGeographic())
        return MapUnits::Degrees;
    // A code other than 0 decides alone; the text is read just for systems without one.
    if (code)
        return IsAmong(code, feetCodes) ? MapUnits::Feet : MapUnits::Metres;

    const double metres = LinearUnitOf(wellKnownText).value_or(0);
    // The tolerance takes in both feet: the international one, 0.3048, differs from the survey
    // foot, 0.3048006, by less than a millionth. A text without a usable unit gives 0 here and
    // ends as Unknown.
    if (std::abs(metres - metresPerSurveyFoot) < 1e-5)
        return MapUnits::Feet;
    return metres == 1 ? MapUnits::Metres : MapUnits::Unknown;
}

double CoordinateSystem::MetresPerUnit() const noexcept
{
    // A degree is given its length along the equator, so for east-west distances at other
    // latitudes the figure is too large.
    if (IsGeographic())
        return metresPerDegree;
    return IsAmong(code, feetCodes) ? metresPerSurveyFoot : LinearUnitOf(wellKnownText).value_or(1);
}

WKSEnvelope CoordinateSystem::Domain() const noexcept
{
    // Some data counts longitudes from 0 to 360, or runs on across the date line.
    if (IsGeographic())
        return {-360, -90, 360, 90};
    if (IsWebMercator())
        return {-webMercatorHalfWorld, -highestNorthing, webMercatorHalfWorld, highestNorthing};
    // Wide enough for grids in feet, and for those that put a zone number before the easting.
    constexpr double reach = 1e8;
    return {-reach, -reach, reach, reach};
}

// Narrower than Domain for the two world-wide kinds: one turn of longitude for degrees, and a
// square for Web Mercator. Other systems get the same box from both.
WKSEnvelope CoordinateSystem::UsableExtent() const noexcept
{
    if (IsGeographic())
        return {-180, -90, 180, 90};
    if (IsWebMercator())
        return {-webMercatorHalfWorld, -webMercatorHalfWorld, webMercatorHalfWorld, webMercatorHalfWorld};
    return Domain();
}

String CoordinateSystem::Name() const
{
    if (code == wgs84Code)
        return L"WGS 84";
    if (IsWebMercator())
        return L"Web Mercator";
    // Splitting PROJCS["A",...] at the quotes gives PROJCS[ then A then the rest, so the name is
    // the second piece. More than two pieces means that its closing quote was there.
    const auto pieces = Split(wellKnownText, L'"');
    return pieces.size() > 2 ? pieces[1] : Format(L"Coordinate system %ld", code);
}

bool IsNorthingFirst(long code) noexcept
{
    constexpr long lastEpsgCode = 32767;
    // Codes above the limit are refused even when geographicCodes holds them: 4326 gives true,
    // 104000 false.
    return code <= lastEpsgCode && (IsAmong(code, geographicCodes) || IsAmong(code, northingFirstGrids));
}

std::optional<Projection> Projection::Between(ISpatialReference* from, ISpatialReference* to) noexcept
{
    // A missing reference counts as nothing to convert, so the caller gets an identity. An empty
    // result means something else: two different systems with no conversion here.
    if (!from || !to || IsSameSpatialReference(from, to))
        return Projection();
    if (EpsgCodeOf(from) == wgs84Code && EpsgCodeOf(to) == webMercatorEpsgCode)
        return Projection(Kind::ToMercator);
    if (EpsgCodeOf(from) == webMercatorEpsgCode && EpsgCodeOf(to) == wgs84Code)
        return Projection(Kind::ToDegrees);
    return {};
}

Projection Projection::Inverse() const noexcept
{
    return IsIdentity() ? *this : Projection(kind_ == Kind::ToMercator ? Kind::ToDegrees : Kind::ToMercator);
}

double Projection::X(double x) const noexcept
{
    return IsIdentity() ? x : kind_ == Kind::ToMercator ? x * metresPerDegree : x / metresPerDegree;
}

double Projection::Y(double y) const noexcept
{
    // Latitude 45 has tangent 1, and asinh(1) is about 0.8814, which is then scaled by the radius.
    // The other direction undoes these steps in reverse order, but a latitude beyond the limit
    // comes back as 89.
    if (kind_ == Kind::ToMercator)
        return earthRadius * std::asinh(std::tan(std::clamp(y, -highestLatitude, highestLatitude) * radiansPerDegree));
    return IsIdentity() ? y : std::atan(std::sinh(y / earthRadius)) / radiansPerDegree;
}

// Two corners are enough, because x and y are converted independently and both conversions keep
// the order of values.
WKSEnvelope Projection::operator()(const WKSEnvelope& box) const noexcept
{
    const auto edge = [&](double y) {
        // Latitude 89 lies about one and a half half-worlds from the equator, so the edges are cut
        // to the Web Mercator square. Single points converted through Y are not cut this way.
        return kind_ == Kind::ToMercator ? std::clamp(Y(y), -webMercatorHalfWorld, webMercatorHalfWorld) : Y(y);
    };
    return {X(box.xMin), edge(box.yMin), X(box.xMax), edge(box.yMax)};
}
