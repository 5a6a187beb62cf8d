#include "layer/CacheScales.h"

#include "framework/Module.h"
#include "platform/NumberFormat.h"

#include <ranges>

String CacheScalesText(ITileCacheInfo* tiling, MapUnits units)
{
    const auto formatter = Create<INumberFormatter>(CLSID_NumberFormatter);
    const TextView unit = AsAbbreviatedString(units);
    const std::vector<TileLevel> levels = ElementsOf(Get(tiling, &ITileCacheInfo::get_Levels));

    String text =
        Format(L"%s%ld%s", LoadText(IDS_CACHE_SCALES_AT), Get(tiling, &ITileCacheInfo::get_DPI), LoadText(IDS_DPI));
    for (const TileLevel& level : levels | std::views::reverse)
    {
        BString scale;
        ThrowIfFailed(formatter->ValueToString(level.scale, &scale));
        const String resolution = unit.empty() ? String() : Format(L" = %lf %s", level.resolution, unit);
        text += Format(L"\r\n%s (%s%s)", scale.View(), LoadText(IDS_ONE_PIXEL), resolution);
    }
    return text;
}
