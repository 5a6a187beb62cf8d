#include "tiled/TileHeaders.h"

#include <cwchar>

namespace
{

constexpr long secondsPerDay = 86400;
constexpr double daysPerSecond = 1.157407407407e-5;

// The values of all headers of that name, as one list.
String HeaderValues(TextView headers, TextView name)
{
    std::vector<String> values;
    for (const String& line : Split(headers, L'\n'))
        // Servers disagree on the case of header names.
        if (const size_t colon = line.find(L':'); colon != String::npos && EqualsNoCase(line.substr(0, colon), name))
            values.emplace_back(Trim(line.substr(colon + 1)));
    return Join(values, L", ");
}

} // namespace

std::optional<double> LifetimeInDays(TextView headers)
{
    constexpr TextView directive = L"max-age=";
    const String control = HeaderValues(headers, L"Cache-Control");
    const size_t position = FindNoCase(control, directive);
    if (position == String::npos)
        return {};
    const long seconds = std::wcstol(control.c_str() + position + directive.size(), nullptr, 10);
    // Whole days exactly, and only the rest by the constant, as the cache's expiries have always been reckoned.
    const long wholeDays = seconds / secondsPerDay;
    return wholeDays + seconds % secondsPerDay * daysPerSecond;
}

bool AnnouncesNoTile(TextView headers)
{
    const String contentType = HeaderValues(headers, L"Content-Type");
    const String mediaType = Trim(TextView(contentType).substr(0, contentType.find(L';')));
    return StartsWithNoCase(mediaType, L"text/html") || EndsWithNoCase(mediaType, L"xml") ||
           StartsWithNoCase(HeaderValues(headers, L"X-VE-Tile-Info"), L"no-tile");
}
