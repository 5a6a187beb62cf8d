// Wide text. Nothing here depends on the locale, and a null pointer is an empty text, as a null BSTR is.
#pragma once

#include "platform/Com.h"

#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

// The parameter type for text that is only read: takes a String, a BString, a BSTR or a literal.
class TextView : public std::wstring_view
{
public:
    constexpr TextView() noexcept = default;
    constexpr TextView(const wchar_t* text) noexcept : std::wstring_view(text ? text : L"") {}
    constexpr TextView(const wchar_t* text, size_t length) noexcept : std::wstring_view(text, length) {}
    constexpr TextView(std::wstring_view text) noexcept : std::wstring_view(text) {}
    TextView(const std::wstring& text) noexcept : std::wstring_view(text) {}
};

class String : public std::wstring
{
public:
    String() noexcept = default;
    String(const wchar_t* text) : std::wstring(TextView(text)) {}
    String(std::wstring_view text) : std::wstring(text) {}
    String(std::wstring text) noexcept : std::wstring(std::move(text)) {}

    String& operator+=(TextView text) { return append(text), *this; }
    String& operator+=(wchar_t character) { return push_back(character), *this; }
};

template <class... Pieces>
String Concat(const Pieces&... pieces)
{
    String text;
    return ((text += pieces), ...);
}

PLATFORM_API std::string ToUtf8(TextView text);
PLATFORM_API String FromUtf8(std::string_view bytes);

PLATFORM_API String ToLower(TextView text);
PLATFORM_API String ToUpper(TextView text);
PLATFORM_API bool EqualsNoCase(TextView left, TextView right) noexcept;
PLATFORM_API size_t FindNoCase(TextView text, TextView sought, size_t from = 0) noexcept;

inline bool Contains(TextView text, TextView sought) noexcept
{
    return text.find(sought) != TextView::npos;
}

inline bool ContainsNoCase(TextView text, TextView sought) noexcept
{
    return FindNoCase(text, sought) != TextView::npos;
}

inline bool StartsWithNoCase(TextView text, TextView start) noexcept
{
    return EqualsNoCase(text.substr(0, start.size()), start);
}

inline bool EndsWithNoCase(TextView text, TextView end) noexcept
{
    return text.size() >= end.size() && EqualsNoCase(text.substr(text.size() - end.size()), end);
}

struct LessNoCase
{
    using is_transparent = void;
    PLATFORM_API bool operator()(TextView left, TextView right) const noexcept;
};

PLATFORM_API TextView Trim(TextView text, TextView characters = L" \t\r\n") noexcept;
PLATFORM_API TextView TrimEnd(TextView text, TextView characters = L" \t\r\n") noexcept;
PLATFORM_API String ReplaceAll(TextView text, TextView sought, TextView replacement);

// Every piece between separators, empty ones too; an empty text has none.
PLATFORM_API std::vector<String> Split(TextView text, wchar_t separator);
// The items of a list, trimmed, without the empty ones.
PLATFORM_API std::vector<String> DelimitedList(TextView text, wchar_t separator = L',');
PLATFORM_API String Join(std::span<const String> items, TextView separator);

// The whole text, blanks around it aside, must be one finite number.
PLATFORM_API std::optional<long long> ParseInteger(TextView text) noexcept;
PLATFORM_API std::optional<long> ParseLong(TextView text) noexcept;
PLATFORM_API std::optional<double> ParseDouble(TextView text) noexcept;

// The shortest text that reads back as the same number, with a decimal point and never an exponent in the range of
// coordinates and scales.
PLATFORM_API String ValueToUSString(double value);

// "{34C20002-4D3C-11D0-92D8-00805F7C28B0}", and back; the braces are optional on the way back.
PLATFORM_API String FormatGuid(const GUID& guid);
PLATFORM_API std::optional<GUID> ParseGuid(TextView text);
PLATFORM_API GUID NewGuid();
// 32 upper-case hexadecimal digits that no other call gives.
PLATFORM_API String NewUniqueText();

using FormatArgument = std::variant<TextView, long long, double>;
PLATFORM_API String FormatList(TextView pattern, std::span<const FormatArgument> arguments);

// printf's patterns with the arguments' own types: %s, %d, %ld, %02d, %x, %08X, %f, %.3lf, %.15g and %%.
template <class... Arguments>
String Format(TextView pattern, const Arguments&... arguments)
{
    const auto convert = []<class T>(const T& argument) -> FormatArgument {
        if constexpr (std::floating_point<T>)
            return static_cast<double>(argument);
        else if constexpr (std::integral<T> || std::is_enum_v<T>)
            return static_cast<long long>(argument);
        else
            return TextView(argument);
    };
    const FormatArgument list[] = {convert(arguments)..., TextView()};
    return FormatList(pattern, std::span(list, sizeof...(arguments)));
}
