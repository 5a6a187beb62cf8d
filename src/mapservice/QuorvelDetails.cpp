#include "layer/CacheScales.h"
#include "mapservice/Quorvel.h"
#include "mapservice/ServiceCacheFolder.h"

namespace
{

constexpr TextView lineBreak = L"\r\n";

// An operation that is not known leaves an empty entry.
String OperationsLine(TextView prefix, TextView capabilities)
{
    std::vector<String> operations = DelimitedList(capabilities);
    for (String& item : operations)
    {
        if (EqualsNoCase(item, L"query"))
            item = Concat(LoadText(IDS_OPERATION_QUERY), LoadText(IDS_ALLOWS_IDENTIFY));
        else if (EqualsNoCase(item, L"data"))
            item = Concat(LoadText(IDS_OPERATION_DATA), LoadText(IDS_ALLOWS_FIND));
        else if (EqualsNoCase(item, L"map"))
            item = Concat(LoadText(IDS_OPERATION_MAP), LoadText(IDS_ALLOWS_DISPLAY));
        else
            item.clear();
    }
    return DetailsLine(prefix, IDS_OPERATIONS_ALLOWED, Join(operations, L", "));
}

String ConnectionLines(TextView prefix, IServerObjectName* name)
{
    const auto properties = ConnectionPropertiesOf(name);
    const String nameLine = DetailsLine(prefix, IDS_NAME, TryGet(name, &IServerObjectName::get_Name));
    const ConnectionKind kind = ConnectionKindOf(name);
    if (kind == ConnectionKind::LocalNetwork)
    {
        return Concat(DetailsLine(prefix, IDS_CONNECTION, LoadText(IDS_LAN)),
                      DetailsLine(prefix, IDS_SERVER, PropertyText(properties, L"MACHINE")), nameLine);
    }
    if (kind != ConnectionKind::Internet && kind != ConnectionKind::Rest)
        return Concat(prefix, LoadText(IDS_CONNECTION), lineBreak);

    const Variant url = PropertyOf(properties, L"URL");
    const String server = WithoutPassword(url.vt == VT_BSTR ? ToText(url) : TryGet(name, &IServerObjectName::get_URL));
    return Concat(DetailsLine(prefix, IDS_CONNECTION, LoadText(IDS_INTERNET)), DetailsLine({}, IDS_SERVER, server),
                  nameLine);
}

} // namespace

String Quorvel::ServiceDetails(TextView prefix)
{
    if (!serverObjectName_)
        return prefix;
    String text = ConnectionLines(prefix, serverObjectName_);
    if (const String user = UserName(); !user.empty())
        text += DetailsLine(prefix, IDS_USER, user);
    if (ConnectionKindOf(serverObjectName_) == ConnectionKind::LocalNetwork)
        text += OperationsLine(prefix, L"Map,Query,Data");
    if (!map_.capabilities.empty())
        text += OperationsLine(prefix, map_.capabilities);
    return Concat(text, CacheDetails(), lineBreak);
}

String Quorvel::CacheDetails()
{
    if (!TryGet(this, &IQuorvelImpl::get_CacheInfo))
        return valid_ && mapServer_ ? Concat(LoadText(IDS_MAP_SERVICE_TYPE), L'\t', LoadText(IDS_NOT_CACHED))
                                    : String();

    Sublayers cached = sublayers_.Shown();
    std::erase_if(cached, [](const auto& sublayer) { return !Get(sublayer, &IMapServerSublayerImpl::get_StateFlag2); });
    const bool cachedGroup = std::ranges::any_of(cached, [](const auto& sublayer) { return sublayer->IsGroupLayer(); });

    String text;
    if (map_.hasMapCache || !cached.empty())
        text +=
            DetailsLine({}, IDS_MAP_SERVICE_TYPE, LoadText(map_.hasMapCache ? IDS_CACHED : IDS_CACHED_MULTI_LAYERED));
    text += DetailsLine({}, IDS_FILE_FORMAT, TileFormatText());
    if (map_.hasMapCache || cachedGroup)
        text += DetailsLine({}, IDS_RESTRICTION,
                            LoadText(map_.hasMapCache ? IDS_SUBLAYERS_FIXED : IDS_CACHED_GROUP_SUBLAYERS_FIXED));
    return Concat(text, lineBreak, CacheScalesText(map_.tiling, TryGet(map_.info, &IMapServerInfo::get_MapUnits)));
}
