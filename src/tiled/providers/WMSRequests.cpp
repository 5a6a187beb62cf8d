/*
 * Edits the text of GetMap addresses: it cuts the bounding box out, tells from it whether the axes
 * are swapped, and writes the box of a tile. The cut and the axis test both rely on
 * FindBoundingBox for the place of the parameter. A separate hash serves for cache names.
 */
#include "tiled/providers/WMSRequests.h"

#include "platform/Url.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr TextView boxName = L"BBOX=";

// Where the parameter starts, and where the next one does; both are the address's length when it has none.
std::pair<size_t, size_t> FindBoundingBox(TextView url) noexcept
{
    // The end lies behind the following "&", so that the cut leaves no doubled separator:
    // "a?BBOX=1&c=2" gives 2 and 9, and "a?c=2" remains.
    for (size_t mark = url.find(L'?'); mark != TextView::npos; mark = url.find(L'&', mark + 1))
        if (StartsWithNoCase(url.substr(mark + 1), boxName))
            return {mark + 1, std::min(url.find(L'&', mark + 1), url.size() - 1) + 1};
    return {url.size(), url.size()};
}

String Coordinate(double value)
{
    // 0.5 is written "0.500000", but 0.0000001 would read back as 0 and so takes the longer form.
    const String usual = Format(L"%f", value);
    return ParseDouble(usual) == value ? usual : ValueToUSString(value);
}
} // namespace

String WithoutBoundingBox(TextView url)
{
    const auto [start, end] = FindBoundingBox(url);
    return Concat(url.substr(0, start), url.substr(end));
}

bool IsBoundingBoxSwapped(TextView url, const WKSEnvelope& asked)
{
    const auto [start, end] = FindBoundingBox(url);
    if (start == end)
        return false;
    const TextView value = TrimEnd(url.substr(start, end - start).substr(boxName.size()), L"&");
    const auto written = Split(PercentDecode(value), L',');
    if (written.size() != 4)
        return false;

    // The numbers may have been rounded on their way into the address.
    const auto distanceTo = [&](std::initializer_list<double> corners) {
        double distance = 0;
        for (size_t index = 0; const double corner : corners)
            distance += std::abs(ParseDouble(written[index++]).value_or(0) - corner);
        return distance;
    };
    // For a box from 0,10 to 20,30, the text "10,0,30,20" is 0 away from the swapped order and 40
    // from the usual one. A tie counts as not swapped.
    return distanceTo({asked.yMin, asked.xMin, asked.yMax, asked.xMax}) <
           distanceTo({asked.xMin, asked.yMin, asked.xMax, asked.yMax});
}

String BoundingBoxParameter(const WKSEnvelope& box, bool swapped)
{
    const auto corner = [&](double x, double y) {
        return Concat(Coordinate(swapped ? y : x), L",", Coordinate(swapped ? x : y));
    };
    return Concat(L"&", boxName, corner(box.xMin, box.yMin), L",", corner(box.xMax, box.yMax));
}

unsigned long CacheNameHash(TextView text) noexcept
{
    unsigned long hash = 0;
    for (const wchar_t unit : text)
    {
        // The top four bits are folded back in and cleared after each character, so the result
        // stays below 2^28. Another calculation would give existing maps other cache names.
        hash = (hash << 4) + unit;
        const unsigned long top = hash & 0xF0000000;
        hash = (hash ^ top >> 24) & ~top;
    }
    return hash;
}
