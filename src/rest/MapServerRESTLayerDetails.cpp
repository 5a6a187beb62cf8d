/*
 * Writes the text that describes the service to the user: server, name, user, allowed operations
 * and kind of cache. It reads only what connecting has stored or the proxy can tell, and it leaves
 * out lines with nothing to say.
 */
#include "layer/CacheScales.h"
#include "rest/MapServerRESTLayer.h"

namespace
{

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
            // Case does not matter, and the item keeps its own spelling with the meaning added
            // after it. An item that matches nothing stays as the service wrote it.
            if (EqualsNoCase(item, capability))
                item += LoadText(meaning);
        }
    }
    return Join(items, L", ");
}

} // namespace

String MapServerRESTLayer::ServiceDetails(TextView prefix)
{
    const String server = TryGet(proxy_, &IMapServerRESTImpl::get_ServerURL);
    const String service = TryGet(proxy_, &IMapServerRESTImpl::get_ServiceName);

    String text = DetailsLine(prefix, IDS_CONNECTION, LoadText(IDS_INTERNET));
    text += DetailsLine({}, IDS_SERVER, WithoutUserInfo(server.empty() ? url_ : server));
    // When the server is unknown, the line above shows the whole url_, so no separate name is
    // added.
    if (!server.empty() && !service.empty())
        text += DetailsLine(prefix, IDS_NAME, service);
    if (const String user = UserName(); !user.empty())
        text += DetailsLine(prefix, IDS_USER, user);
    if (!capabilities_.empty())
        text += DetailsLine(prefix, IDS_OPERATIONS_ALLOWED, OperationsText(capabilities_));
    // The cache decides here, not the way of drawing: a service with dynamic layers may draw by
    // export and still be described as cached.
    return text += DetailsLine({}, IDS_MAP_SERVICE_TYPE, tiles_.Cache() ? CacheDetails() : LoadText(IDS_NOT_CACHED));
}

String MapServerRESTLayer::CacheDetails() const
{
    const auto cache = TileCacheDescription::Of(tiles_.Cache());
    String text = Concat(LoadText(IDS_CACHED), L"\r\n");
    if (cache.imageInfo)
        text += DetailsLine({}, IDS_FILE_FORMAT, Get(cache.imageInfo, &ITileImageInfo::get_Format));
    text += DetailsLine({}, IDS_RESTRICTION, LoadText(IDS_SUBLAYERS_FIXED));
    // The scales are given in the service's map units, which ReadServiceJSON stored.
    return Concat(text, L"\r\n", CacheScalesText(cache.cacheInfo, service_.units));
}
