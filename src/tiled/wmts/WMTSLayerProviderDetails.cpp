// What the host shows of the layer's data source.
#include "framework/Module.h"
#include "layer/MapServicePublishing.h"
#include "platform/NumberFormat.h"
#include "platform/Url.h"
#include "resources/ResourceIds.h"
#include "tiled/wmts/WMTSLayerProvider.h"

#include <ranges>

namespace
{
constexpr TextView newLine = L"\r\n";

String Line(UINT label, TextView value)
{
    return DetailsLine({}, label, value);
}

String SchemeDetails(ITilingScheme* scheme)
{
    // The precise DPI comes from this interface, so a tile cache without it gets no scheme lines
    // at all.
    const auto grid = As<ITileCacheInfoEx>(TryGet(scheme, &ITilingScheme::get_TileCacheInfo));
    if (!grid)
        return {};

    const String format = TryGet(TryGet(scheme, &ITilingScheme::get_TileImageInfo), &ITileImageInfo::get_Format);
    // The DPI is written with three decimals: 96 appears as 96.000.
    String text = Concat(Line(IDS_MAP_SERVICE_TYPE, LoadText(IDS_CACHED)), Line(IDS_FILE_FORMAT, format), newLine,
                         LoadText(IDS_CACHE_SCALES_AT),
                         Format(L"%.3lf", TryGet(grid, &ITileCacheInfoEx::get_PreciseDPI)), LoadText(IDS_DPI));
    const auto levels = ElementsOf(TryGet(grid, &ITileCacheInfo::get_Levels));
    const auto formatter = Create<INumberFormatter>(CLSID_NumberFormatter);
    // Lists the levels from last to first. Each scale brings its line break in front of it, so the
    // text ends without one and the caller adds the last.
    for (const TileLevel& level : std::views::reverse(levels))
    {
        BString scale;
        ThrowIfFailed(formatter->ValueToString(level.scale, &scale));
        text += Concat(newLine, scale.View());
    }
    return text;
}
} // namespace

HRESULT WMTSLayerProvider::get_DataValid(VARIANT_BOOL* valid) noexcept
{
    RETURN_IF_FAILED(ClearOut(valid));
    // Valid means that the service is open or can be opened now. A loaded provider may still have
    // its stored scheme and be reported as not valid.
    return Answer(valid, EnsureConnected());
}

HRESULT WMTSLayerProvider::get_DataDetails(BSTR prefix, BSTR* text) noexcept
try
{
    RETURN_IF_FAILED(ClearOut(text));
    return Answer(text,
                  Concat(TextView(prefix), Line(IDS_DATA_TYPE, LoadText(IDS_WMTS_SERVICE)), BuildPublishDetails()));
}
CATCH_RETURN()

String WMTSLayerProvider::BuildPublishDetails()
{
    if (!connectionName_)
        return {};
    // The address is shown without any user name or password written into it. It comes before the
    // attempt to connect, so the user sees it even when the server does not answer.
    String text = Line(IDS_WMTS_SERVER, WithoutUserInfo(ConnectionProperty(L"URL")));
    if (!EnsureConnected())
        return text;

    text += Line(IDS_LAYER_NAME, request_.layer);
    // A connection that has no user gets no line for one. The password is not asked for.
    if (const String user = TryGet(As<IWMTSConnectionUser>(connectionName_), &IWMTSConnectionUser::get_User);
        !user.empty())
        text += Line(IDS_USER, user);
    // Uses the scheme as it stands, and does not rebuild one that a changed setting has dropped.
    return Concat(text, SchemeDetails(scheme_), newLine);
}
