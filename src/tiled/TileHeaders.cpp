#include "tiled/TileHeaders.h"

#include "platform/Images.h"
#include "platform/Xml.h"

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

String MediaTypeOf(TextView headers)
{
    const String contentType = HeaderValues(headers, L"Content-Type");
    return Trim(TextView(contentType).substr(0, contentType.find(L';')));
}

// A web page's title, which often is all that it says of the trouble.
String TitleOf(std::string_view page)
{
    const String text = FromUtf8(page.substr(0, 64 << 10));
    const size_t open = FindNoCase(text, L"<title");
    const size_t start = open == String::npos ? open : text.find(L'>', open);
    const size_t end = start == String::npos ? start : FindNoCase(text, L"</title");
    return end == String::npos || end < start ? String()
                                              : String(Trim(TextView(text).substr(start + 1, end - start - 1)));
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
    return StartsWithNoCase(HeaderValues(headers, L"X-VE-Tile-Info"), L"no-tile");
}

std::optional<String> RefusalIn(TextView headers, ByteView body)
{
    const String mediaType = MediaTypeOf(headers);
    const bool textual = StartsWithNoCase(mediaType, L"text/") || EndsWithNoCase(mediaType, L"xml");
    // An image whose type says otherwise is still an image.
    if (Image image; EncodingOf(body) != ImageEncoding::Unknown && (!textual || SUCCEEDED(DecodeImage(body, image))))
        return {};
    const std::string_view text = AsChars(body);
    const size_t start = text.find_first_not_of(" \t\r\n\xEF\xBB\xBF");
    const bool markup = start != text.npos && text[start] == '<';
    if (!markup && !textual)
        return {};

    XmlElement root;
    if (markup && SUCCEEDED(ParseXml(body, root)))
        if (const auto report = ExceptionReportText(root))
            return Concat(L"the server refused the tile: ", *report);
    SetErrorInfo(0, nullptr);
    const String title = TitleOf(text);
    return Format(L"the server answered with %s instead of a tile%s", mediaType.empty() ? L"a document" : mediaType,
                  title.empty() ? String() : Concat(L": ", title));
}
