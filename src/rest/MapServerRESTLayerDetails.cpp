#include "layer/CacheScales.h"
#include "rest/MapServerRESTLayer.h"

namespace
{

String Line(TextView prefix, UINT label, TextView value)
{
    return Concat(prefix, LoadText(label), L'\t', value, L"\r\n");
}

// "Map (Display), Query (Identify)"
String OperationsText(TextView capabilities)
{
    constexpr std::pair<TextView, UINT> meanings[] = {
        {L"query", IDS_ALLOWS_IDENTIFY}, {L"data", IDS_ALLOWS_FIND}, {L"map", IDS_ALLOWS_DISPLAY}};
    std::vector<String> items = DelimitedList(capabilities);
    for (String& item : items)
    {
        for (const auto& [capability, meaning] : meanings)
        {
            if (EqualsNoCase(item, capability))
                item += LoadText(meaning);
        }
    }
    return Join(items, L", ");
}

} // namespace

HRESULT MapServerRESTLayer::get_DataSourceType(BSTR* type) noexcept
try
{
    return Answer(type, LoadText(IDS_MAP_SERVICE_LAYER));
}
CATCH_RETURN()

HRESULT MapServerRESTLayer::get_DataDetails(BSTR prefix, BSTR* text) noexcept
try
{
    RETURN_IF_FAILED(ClearOut(text));
    return Answer(text, Concat(Line(prefix, IDS_DATA_TYPE, LoadText(IDS_MAP_SERVICE)), BuildPublishText(prefix)));
}
CATCH_RETURN()

String MapServerRESTLayer::BuildPublishText(TextView prefix)
{
    const String server = TryGet(proxy_, &IMapServerRESTImpl::get_ServerURL);
    const String service = TryGet(proxy_, &IMapServerRESTImpl::get_ServiceName);

    String text = Line(prefix, IDS_CONNECTION, LoadText(IDS_INTERNET));
    text += Line({}, IDS_SERVER, WithoutUserInfo(server.empty() ? url_ : server));
    if (!server.empty() && !service.empty())
        text += Line(prefix, IDS_NAME, service);
    if (const String user = UserName(); !user.empty())
        text += Line(prefix, IDS_USER, user);
    if (!capabilities_.empty())
        text += Line(prefix, IDS_OPERATIONS_ALLOWED, OperationsText(capabilities_));
    return text += Line({}, IDS_MAP_SERVICE_TYPE, tiles_.Cache() ? CacheDetails() : LoadText(IDS_NOT_CACHED));
}

String MapServerRESTLayer::CacheDetails() const
{
    const auto cache = TileCacheDescription::Of(tiles_.Cache());
    String text = Concat(LoadText(IDS_CACHED), L"\r\n");
    if (cache.imageInfo)
        text += Line({}, IDS_FILE_FORMAT, Get(cache.imageInfo, &ITileImageInfo::get_Format));
    text += Line({}, IDS_RESTRICTION, LoadText(IDS_SUBLAYERS_FIXED));
    return Concat(text, L"\r\n", CacheScalesText(cache.cacheInfo, service_.units));
}
