#include "ogc/Ows.h"

#include "platform/Net.h"
#include "platform/Wmts.h"

#include <algorithm>

namespace
{
std::vector<String> ParametersOf(TextView url)
{
    const TextView query = url.substr(0, url.find(L'#')).substr(WithoutQuery(url).size());
    return DelimitedList(query.substr(!query.empty()), L'&');
}

bool HasName(TextView parameter, TextView name) noexcept
{
    return EqualsNoCase(parameter.substr(0, parameter.find(L'=')), name);
}

[[noreturn]] void ThrowBadAnswer(TextView url, TextView service, TextView reason)
{
    throw ComFailure(Fail(E_SERVICE_BAD_ANSWER, Format(L"%s gave no %s capabilities. %s",
                                                       WithoutUserInfo(WithoutQuery(url)), service, reason)));
}
} // namespace

long CodeOfCrs(TextView crs)
{
    crs = Trim(crs);
    if (EndsWithNoCase(crs, L"CRS84") || EndsWithNoCase(crs, L"CRS:84") || EndsWithNoCase(crs, L"OGC:2:84"))
        return wgs84Code;
    if (!ContainsNoCase(crs, L"EPSG") && !StartsWithNoCase(crs, L"OSGEO:"))
        return 0;

    // The registry's version may stand between its name and the code, which always comes last.
    constexpr long firstMercatorProposal = 41001;
    const long code = ParseLong(crs.substr(crs.find_last_of(L":/#") + 1)).value_or(0);
    return code == firstMercatorProposal ? webMercatorEpsgCode : std::max(code, 0L);
}

String WithoutParameters(TextView url, std::initializer_list<TextView> names)
{
    auto parameters = ParametersOf(url);
    for (const TextView name : names)
        std::erase_if(parameters, [&](const String& parameter) { return HasName(parameter, name); });
    return Concat(WithoutQuery(url), parameters.empty() ? L"" : L"?", Join(parameters, L"&"));
}

String ParameterOf(TextView url, TextView name)
{
    for (const String& parameter : ParametersOf(url))
        if (HasName(parameter, name) && parameter.size() > name.size())
            return PercentDecode(parameter.substr(name.size() + 1));
    return {};
}

XmlElement FetchCapabilities(IPropertySet* connection, TextView url, TextView service,
                             std::initializer_list<TextView> rootNames)
{
    const auto sender = Create<IServiceDownload>(CLSID_ServiceConnection);
    ComPtr<IUnknown> body;
    ThrowIfFailed(sender->putref_ConnectionProperties(connection));
    ThrowIfFailed(sender->Download(BString(url), &body));

    XmlElement root;
    if (FAILED(ParseXml(BytesOf(body.Get()), root)))
        ThrowBadAnswer(url, service, CurrentErrorText());
    if (const auto report = ExceptionReportText(root))
        ThrowBadAnswer(url, service, Concat(L"It reports: ", *report));
    if (std::ranges::find(rootNames, TextView(root.name)) == rootNames.end())
        ThrowBadAnswer(url, service, Format(L"It answered with a \"%s\" document.", root.name));
    return root;
}

std::optional<WKSPoint> ParsePosition(TextView text)
{
    text = Trim(text);
    const size_t gap = std::min(text.find_first_of(L" \t\r\n"), text.size());
    const auto x = ParseDouble(text.substr(0, gap));
    const auto y = ParseDouble(text.substr(gap));
    return x && y ? std::optional(WKSPoint{*x, *y}) : std::nullopt;
}

HRESULT WMSClientHelpers::CreateSpatialReferenceFromOWSUrn(TextView crs, ISpatialReference** reference) noexcept
try
{
    RETURN_IF_FAILED(ClearOut(reference));
    *reference = SpatialReferenceFromCode(CodeOfCrs(crs)).Detach();
    return *reference ? S_OK : S_FALSE;
}
CATCH_RETURN()

bool WMSClientHelpers::SwapAxis(long factoryCode) noexcept
{
    return IsNorthingFirst(factoryCode);
}

double MapServiceHelpers::ResolutionToScaleFactorForWMTS(ISpatialReference* reference, double dpi,
                                                         bool standardPixel) noexcept
{
    constexpr double metresPerStandardPixel = 0.00028;
    constexpr double metresPerInch = 0.0254;
    return (standardPixel ? metresPerStandardPixel : metresPerInch / dpi) / MetresPerUnit(reference);
}
