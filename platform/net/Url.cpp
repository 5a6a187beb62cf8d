#include "net/Address.h"

#include "platform/Values.h"

#include <charconv>

namespace
{

constexpr WORD httpPort = 80;
constexpr WORD httpsPort = 443;

bool IsUnreserved(wchar_t c) noexcept
{
    return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') || c == L'-' || c == L'.' ||
           c == L'_' || c == L'~';
}

// What stands between "://" and the path; empty, at the text's end, without a scheme.
TextView AuthorityOf(TextView url) noexcept
{
    const size_t scheme = url.find(L"://");
    const TextView rest = url.substr(scheme == TextView::npos ? url.size() : scheme + 3);
    return rest.substr(0, rest.find_first_of(L"/\\?#"));
}

String OriginOf(const Address& address)
{
    const bool usualPort = address.port == (address.secure ? httpsPort : httpPort);
    return Concat(address.secure ? L"https://" : L"http://", address.host,
                  usualPort ? String() : Format(L":%d", address.port));
}

} // namespace

std::optional<Address> Address::Parse(TextView url)
{
    url = Trim(url);
    Address address{.secure = StartsWithNoCase(url, L"https://")};
    if (!address.secure && !StartsWithNoCase(url, L"http://"))
        return std::nullopt;

    TextView host = AuthorityOf(url);
    const TextView rest = url.substr(host.data() + host.size() - url.data());
    if (const size_t at = host.rfind(L'@'); at != TextView::npos)
    {
        address.userInfo = host.substr(0, at);
        host.remove_prefix(at + 1);
    }

    long port = address.secure ? httpsPort : httpPort;
    if (const size_t colon = host.rfind(L':'); colon != TextView::npos && !host.ends_with(L']'))
    {
        port = ParseLong(host.substr(colon + 1)).value_or(0);
        host = host.substr(0, colon);
    }
    if (host.empty() || port < 1 || port > USHRT_MAX || std::ranges::any_of(host, [](wchar_t c) { return c <= L' '; }))
        return std::nullopt;

    address.host = ToLower(host);
    address.port = static_cast<WORD>(port);
    address.target = Concat(rest.starts_with(L'/') ? L"" : L"/", rest.substr(0, rest.find(L'#')));
    return address;
}

bool Address::Trusts(const Address& other) const noexcept
{
    const bool upgraded = !secure && port == httpPort && other.secure && other.port == httpsPort;
    return host == other.host && (upgraded || (secure == other.secure && port == other.port));
}

std::optional<Address> Address::Resolve(TextView location) const
{
    if (location.starts_with(L"//"))
        return Parse(Concat(secure ? L"https:" : L"http:", location));
    if (location.find(L':') < location.find_first_of(L"/?"))
        return Parse(location);

    const String path = WithoutQuery(target);
    const size_t kept = location.starts_with(L'/')   ? 0
                        : location.starts_with(L'?') ? path.size()
                                                     : path.rfind(L'/') + 1;
    return Parse(Concat(OriginOf(*this), path.substr(0, kept), location));
}

String Address::Shown() const
{
    return OriginOf(*this) + WithoutQuery(target);
}

String PercentEncode(TextView text, TextView kept)
{
    constexpr TextView digits = L"0123456789ABCDEF";
    String encoded;
    for (const std::string utf8 = ToUtf8(text); const BYTE byte : AsBytes(utf8))
    {
        if (IsUnreserved(byte) || kept.find(byte) != TextView::npos)
            encoded.push_back(byte);
        else
            encoded.append({L'%', digits[byte >> 4], digits[byte & 0xF]});
    }
    return encoded;
}

String PercentDecode(TextView text)
{
    const std::string encoded = ToUtf8(text);
    std::string decoded;
    for (size_t at = 0; at < encoded.size(); ++at)
    {
        BYTE byte = 0;
        const char* digits = encoded.data() + at + 1;
        const bool escape = encoded[at] == '%' && at + 2 < encoded.size() &&
                            std::from_chars(digits, digits + 2, byte, 16).ptr == digits + 2;
        decoded += escape ? static_cast<char>(byte) : encoded[at];
        at += escape ? 2 : 0;
    }
    return FromUtf8(decoded);
}

String AppendQuery(TextView url, TextView query)
{
    if (query.empty() || url.ends_with(L'?') || url.ends_with(L'&'))
        return Concat(url, query);
    return Concat(url, Contains(url, L"?") ? L'&' : L'?', query);
}

String WithoutQuery(TextView url)
{
    return url.substr(0, url.find_first_of(L"?#"));
}

String WithoutUserInfo(TextView url)
{
    const TextView authority = AuthorityOf(url);
    return String(url).erase(authority.data() - url.data(), authority.rfind(L'@') + 1);
}

bool IsHttpUrl(TextView url)
{
    return Address::Parse(url).has_value();
}

bool IsSameOrigin(TextView left, TextView right)
{
    const auto first = Address::Parse(left);
    const auto second = Address::Parse(right);
    return first && second && OriginOf(*first) == OriginOf(*second);
}

bool ServiceURLInfo::ParseURLInfo(TextView url)
{
    constexpr TextView services = L"/rest/services";
    url = Trim(url);
    const String path = TrimEnd(WithoutQuery(url), L"/");
    const size_t queryStart = url.find(L'?');
    *this = {.serviceURL = path, .query = queryStart == TextView::npos ? String() : String(url.substr(queryStart + 1))};

    const size_t start = FindNoCase(path + L'/', Concat(services, L'/'));
    if (start == TextView::npos)
        return false;
    serverURL = path.substr(0, start + services.size());

    // The last segment that can be a type: a folder or a name may end in "Server" too.
    const std::vector<String> segments = DelimitedList(TextView(path).substr(serverURL.size()), L'/');
    size_t end = segments.size();
    while (end > 1 && !EndsWithNoCase(segments[end - 1], L"Server"))
        --end;
    if (end < 2)
        return false;

    serviceURL = Concat(serverURL, L'/', Join(std::span(segments).first(end), L"/"));
    serviceName = PercentDecode(Join(std::span(segments).first(end - 1), L"/"));
    serviceType = segments[end - 1];
    resource = Join(std::span(segments).subspan(end), L"/");
    return true;
}
