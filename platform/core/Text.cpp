#include "platform/Text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cwctype>

namespace
{

bool IsAscii(wchar_t character) noexcept
{
    return character < 0x80;
}

wchar_t MapCase(wchar_t character, DWORD flag) noexcept
{
    wchar_t mapped = character;
    LCMapStringW(LOCALE_INVARIANT, flag, &character, 1, &mapped, 1);
    return mapped;
}

wchar_t Lower(wchar_t character) noexcept
{
    if (!IsAscii(character))
        return MapCase(character, LCMAP_LOWERCASE);
    return character >= L'A' && character <= L'Z' ? static_cast<wchar_t>(character + (L'a' - L'A')) : character;
}

wchar_t Upper(wchar_t character) noexcept
{
    if (!IsAscii(character))
        return MapCase(character, LCMAP_UPPERCASE);
    return character >= L'a' && character <= L'z' ? static_cast<wchar_t>(character - (L'a' - L'A')) : character;
}

String Mapped(TextView text, wchar_t (*map)(wchar_t) noexcept)
{
    String mapped = text;
    std::ranges::transform(mapped, mapped.begin(), map);
    return mapped;
}

template <class Number>
std::optional<Number> Parse(TextView text) noexcept
{
    text = Trim(text);
    if (text.starts_with(L'+'))
        text.remove_prefix(1);
    char digits[400];
    if (text.empty() || text.size() > std::size(digits) || !std::ranges::all_of(text, IsAscii))
        return std::nullopt;

    const char* end = std::ranges::transform(text, digits, [](wchar_t c) { return static_cast<char>(c); }).out;
    Number number{};
    const auto [stop, error] = std::from_chars(digits, end, number);
    return error == std::errc() && stop == end ? std::optional(number) : std::nullopt;
}

template <class... Arguments>
String Digits(Arguments... arguments)
{
    char digits[400];
    const auto [end, error] = std::to_chars(std::begin(digits), std::end(digits), arguments...);
    return error == std::errc() ? std::wstring(std::begin(digits), end) : std::wstring();
}

struct Directive
{
    bool zeroPadded = false;
    size_t width = 0;
    int precision = 6;
    wchar_t conversion = L's';
};

// Reads what follows a "%" off the front of the pattern.
Directive TakeDirective(TextView& pattern)
{
    const auto takeNumber = [&] {
        const size_t length = std::min(pattern.find_first_not_of(L"0123456789"), pattern.size());
        const long number = ParseLong(pattern.substr(0, length)).value_or(0);
        pattern.remove_prefix(length);
        return std::min(number, 64L);
    };

    Directive directive;
    directive.zeroPadded = pattern.starts_with(L'0');
    directive.width = takeNumber();
    if (pattern.starts_with(L'.'))
    {
        pattern.remove_prefix(1);
        directive.precision = takeNumber();
    }
    while (pattern.starts_with(L'l'))
        pattern.remove_prefix(1);
    if (!pattern.empty())
    {
        directive.conversion = pattern.front();
        pattern.remove_prefix(1);
    }
    return directive;
}

String FormatOne(const Directive& directive, const FormatArgument& argument)
{
    if (const auto* text = std::get_if<TextView>(&argument))
        return *text;

    const auto* integer = std::get_if<long long>(&argument);
    const double real = integer ? static_cast<double>(*integer) : std::get<double>(argument);
    if (directive.conversion == L'f')
        return Digits(real, std::chars_format::fixed, directive.precision);
    if (directive.conversion == L'g')
        return Digits(real, std::chars_format::general, directive.precision);
    if (!integer)
        return ValueToUSString(real);
    if (Lower(directive.conversion) != L'x')
        return Digits(*integer);

    // A negative 32-bit value, such as an HRESULT, shows its 32 bits.
    const String hex = Digits(*integer < 0 ? *integer & 0xFFFFFFFF : *integer, 16);
    return directive.conversion == L'X' ? ToUpper(hex) : hex;
}

} // namespace

std::string ToUtf8(TextView text)
{
    if (std::ranges::all_of(text, IsAscii))
        return {text.begin(), text.end()};
    std::string bytes(text.size() * 3, '\0');
    bytes.resize(WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(),
                                     static_cast<int>(bytes.size()), nullptr, nullptr));
    return bytes;
}

String FromUtf8(std::string_view bytes)
{
    std::wstring text(bytes.size(), L'\0');
    if (!bytes.empty())
        text.resize(MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), text.data(),
                                        static_cast<int>(text.size())));
    return text;
}

String ToLower(TextView text)
{
    return Mapped(text, Lower);
}

String ToUpper(TextView text)
{
    return Mapped(text, Upper);
}

bool EqualsNoCase(TextView left, TextView right) noexcept
{
    return std::ranges::equal(left, right, [](wchar_t a, wchar_t b) { return a == b || Lower(a) == Lower(b); });
}

size_t FindNoCase(TextView text, TextView sought, size_t from) noexcept
{
    for (size_t at = from; at <= text.size() && text.size() - at >= sought.size(); ++at)
        if (EqualsNoCase(text.substr(at, sought.size()), sought))
            return at;
    return TextView::npos;
}

bool LessNoCase::operator()(TextView left, TextView right) const noexcept
{
    return std::ranges::lexicographical_compare(left, right, {}, Lower, Lower);
}

TextView TrimEnd(TextView text, TextView characters) noexcept
{
    return text.substr(0, text.find_last_not_of(characters) + 1);
}

TextView Trim(TextView text, TextView characters) noexcept
{
    text.remove_prefix(std::min(text.find_first_not_of(characters), text.size()));
    return TrimEnd(text, characters);
}

String ReplaceAll(TextView text, TextView sought, TextView replacement)
{
    String replaced;
    for (size_t at = 0; !sought.empty() && (at = text.find(sought)) != TextView::npos;)
    {
        replaced.append(text.substr(0, at)).append(replacement);
        text.remove_prefix(at + sought.size());
    }
    return replaced += text;
}

std::vector<String> Split(TextView text, wchar_t separator)
{
    std::vector<String> pieces;
    for (size_t start = 0; !text.empty() && start <= text.size();)
    {
        const size_t end = std::min(text.find(separator, start), text.size());
        pieces.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

std::vector<String> DelimitedList(TextView text, wchar_t separator)
{
    std::vector<String> items;
    for (const String& piece : Split(text, separator))
        if (const TextView item = Trim(piece); !item.empty())
            items.emplace_back(item);
    return items;
}

String Join(std::span<const String> items, TextView separator)
{
    String text;
    for (const String& item : items)
        text.append(&item == items.data() ? TextView() : separator).append(item);
    return text;
}

std::optional<long long> ParseInteger(TextView text) noexcept
{
    return Parse<long long>(text);
}

std::optional<long> ParseLong(TextView text) noexcept
{
    return Parse<long>(text);
}

std::optional<double> ParseDouble(TextView text) noexcept
{
    const auto number = Parse<double>(text);
    return number && std::isfinite(*number) ? number : std::nullopt;
}

String ValueToUSString(double value)
{
    const double size = std::abs(value);
    return size >= 1e-12 && size < 1e21 ? Digits(value, std::chars_format::fixed) : Digits(value);
}

String FormatGuid(const GUID& guid)
{
    wchar_t text[39]{};
    StringFromGUID2(guid, text, std::size(text));
    return text;
}

std::optional<GUID> ParseGuid(TextView text)
{
    GUID guid{};
    const String braced = Concat(L"{", Trim(text, L"{} "), L"}");
    return braced.size() == 38 && SUCCEEDED(IIDFromString(braced.c_str(), &guid)) ? std::optional(guid) : std::nullopt;
}

GUID NewGuid()
{
    GUID guid{};
    ThrowIfFailed(CoCreateGuid(&guid));
    return guid;
}

String NewUniqueText()
{
    String text = FormatGuid(NewGuid());
    std::erase_if(text, [](wchar_t character) { return !std::iswxdigit(character); });
    return text;
}

String FormatList(TextView pattern, std::span<const FormatArgument> arguments)
{
    String text;
    for (size_t at = 0; (at = pattern.find(L'%')) != TextView::npos;)
    {
        text += pattern.substr(0, at);
        pattern.remove_prefix(at + 1);
        const Directive directive = TakeDirective(pattern);
        if (directive.conversion == L'%')
            text += L'%';
        else if (!arguments.empty())
        {
            const String piece = FormatOne(directive, arguments.front());
            text.append(directive.width - std::min(directive.width, piece.size()), directive.zeroPadded ? L'0' : L' ');
            text += piece;
            arguments = arguments.subspan(1);
        }
    }
    return text += pattern;
}
