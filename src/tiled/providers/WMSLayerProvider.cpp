/*
 * Turns a WMS map layer into a source of tiles. The set-up has the layer write one GetMap address
 * and cuts the bounding box out of it; a tile's address is then that text with the tile's own box
 * appended. SetupFromLayer settles the format and the tile size before it asks for the address,
 * because both are arguments of that request. Save and Load carry the finished address and the
 * axis order, so a loaded provider can build addresses without asking the layer again.
 */
#include "tiled/providers/WMSLayerProvider.h"

#include "tiled/providers/WMSRequests.h"

#include <cmath>

namespace
{
constexpr long wmsDpi = 96;
// Not quite white, so that it can be told from the white of a map.
constexpr COLORREF defaultBackground = RGB(254, 255, 255);

// "_" and the name of each sublayer that is drawn.
String CollectSublayerNames(ILayer* group)
{
    // A group adds no name of its own, only those of its sublayers: a group with "Roads" shown and
    // "Rivers" hidden gives "_Roads".
    String names;
    for (const ComPtr<ILayer>& child : ChildrenOf(group))
    {
        // Tested before the descent, so a hidden group also leaves out sublayers that are
        // themselves switched on.
        if (!Get(child, &ILayer::get_Visible))
            continue;
        if (As<ICompositeLayer>(child))
            names += CollectSublayerNames(child);
        else if (As<IWMSSublayer>(child))
            names += Concat(L"_", Get(child, &ILayer::get_Name));
    }
    return names;
}

// The lower bound is where rounding first gives 1, so a size of 0 cannot come out: 256.4 gives 256
// and 0.4 gives nothing. NaN fails both comparisons and gives nothing too.
std::optional<long> FixedSize(double pixels) noexcept
{
    return pixels >= 0.5 && pixels <= SHRT_MAX ? std::optional(std::lround(pixels)) : std::nullopt;
}
} // namespace

WMSLayerProvider::WMSLayerProvider() : SourceLayerProvider(info, wmsDpi, L"Tolm WMS Provider", L"Orvanet WMS") {}

HRESULT WMSLayerProvider::SetupFromLayer(ILayer* source) noexcept
try
{
    const auto layer = As<IWMSMapLayer>(source);
    // A layer of another kind is not an error. The provider stays as it was, and HasRequest tells
    // whether it has an address.
    if (!layer)
        return S_OK;
    sourceLayer_ = source;

    const auto dataset = Require<IGeoDataset>(source);
    spatialReference_ = Get(dataset, &IGeoDataset::get_SpatialReference);
    // A copy, because Project below changes the envelope in place.
    fullExtent_ = CloneAs<IEnvelope>(Get(dataset, &IGeoDataset::get_Extent));
    if (const auto box = BoundsOf(fullExtent_); !box || box->Width() <= 0 || box->Height() <= 0)
        return Fail(E_INVALIDARG, L"The WMS map covers no area.");
    RETURN_IF_FAILED(fullExtent_->Project(spatialReference_));

    const auto name = Require<IWMSConnectionName>(Get(Require<IDataLayer>(source), &IDataLayer::get_DataSourceName));
    const auto connection = Get(name, &IWMSConnectionName::get_ConnectionProperties);
    Variant url;
    RETURN_IF_FAILED(connection ? connection->GetProperty(BString(L"URL"), &url) : E_FAIL);

    ChooseFormat(layer);
    ChooseBackgroundColor(layer);
    // Must come before TakeRequestUrl, which passes the tile size on, and after the extent is set,
    // which it may replace.
    FindFixedTileSize(source);
    serverText_ = TextOf(url);
    RETURN_IF_FAILED(TakeRequestUrl(Require<IWMSRequestBuilder>(source)));

    // A map "Base" that draws "Roads" has the key "Base_Roads_", so showing other sublayers
    // changes the key. This follows TakeRequestUrl because that may switch the format, which is
    // part of the cache name.
    const String cacheKey = Concat(Get(source, &ILayer::get_Name), CollectSublayerNames(source), L"_");
    cacheName_ = Format(L"%xl_%s", CacheNameHash(cacheKey), FormatText());
    return S_OK;
}
CATCH_RETURN()

// The deepest kind of PNG that is offered.
void WMSLayerProvider::ChooseFormat(IWMSMapLayer* layer)
{
    // The list of formats outranks the layer's general preference, which is asked only when there
    // is no list.
    const auto formats = As<IServiceLayerImageFormat>(layer);
    long best = !formats && Get(layer, &IWMSMapLayer::get_PrefersPng) ? WMSFormat::Png : 0;
    for (long index = TryGet(formats, &IServiceLayerImageFormat::get_ImageFormatCount); index-- > 0;)
    {
        long code = 0;
        ThrowIfFailed(formats->get_ImageFormat(index, &code));
        if (code == WMSFormat::Png || code == WMSFormat::Png24 || code == WMSFormat::Png32)
            best = std::max(best, code);
    }
    // Without any PNG the code keeps its value, which starts as JPEG.
    if (best)
        formatCode_ = best;
}

void WMSLayerProvider::ChooseBackgroundColor(IWMSMapLayer* layer)
{
    backgroundColor_ = Get(layer, &IWMSMapLayer::get_HasOwnBackgroundColor)
                           ? Get(layer, &IWMSMapLayer::get_BackgroundColor)
                           : MakeColor(defaultBackground);
    // The layer gets the colour as well, so that the default applies there too when the map has
    // none of its own.
    ThrowIfFailed(layer->putref_BackgroundColor(backgroundColor_));
}

// A sublayer that the service draws in one size only becomes a grid of one level.
void WMSLayerProvider::FindFixedTileSize(ILayer* layer)
{
    if (!TryGet(layer, &ILayer::get_Visible))
        return;

    const auto description = TryGet(As<IWMSSublayer>(layer), &IWMSSublayer::get_LayerDescription);
    const auto width = FixedSize(TryGet(description, &IWMSLayerDescription::get_FixedWidth));
    const auto height = FixedSize(TryGet(description, &IWMSLayerDescription::get_FixedHeight));
    // A width without a height is ignored. The walk goes on after a match, so of several fixed
    // sublayers the last one visited decides the size.
    if (width && height)
    {
        tileWidth_ = *width;
        tileHeight_ = *height;
        levelCount_ = 1;
        if (const auto extent = TryGet(As<IGeoDataset>(layer), &IGeoDataset::get_Extent))
            fullExtent_ = CloneAs<IEnvelope>(extent);
    }
    for (const ComPtr<ILayer>& child : ChildrenOf(As<IWMSGroupLayer>(layer)))
        FindFixedTileSize(child);
}

// The box asked for is only a probe: what the layer writes of it shows the order of the axes.
HRESULT WMSLayerProvider::TakeRequestUrl(IWMSRequestBuilder* builder)
{
    const auto probe = MakeEnvelope(worldInDegrees, spatialReference_);
    BString url;
    RETURN_IF_FAILED(builder->GetMapURL(probe, tileWidth_, tileHeight_, BString(FormatText()), &url));
    // An empty address without a failure counts as a refused format, and the other one is tried
    // once. The switch stays in formatCode_, so the tile format and the cache name follow it.
    if (url.empty())
    {
        formatCode_ = formatCode_ == WMSFormat::Jpeg ? WMSFormat::Png : WMSFormat::Jpeg;
        RETURN_IF_FAILED(builder->GetMapURL(probe, tileWidth_, tileHeight_, BString(FormatText()), &url));
    }
    if (url.empty())
        return Fail(E_FAIL, L"The WMS service offers the map neither as PNG nor as JPEG.");

    // Read from the full address, since requestUrl_ no longer holds the box.
    axisSwap_ = ToVariantBool(IsBoundingBoxSwapped(url, worldInDegrees));
    requestUrl_ = WithoutBoundingBox(url);
    return S_OK;
}

// The depth of a PNG counts here only; FormatText puts "png" into the request for all three kinds.
String WMSLayerProvider::ChooseTileFormat()
{
    switch (formatCode_)
    {
    case WMSFormat::Jpeg: return L"JPEG";
    case WMSFormat::Png24: return L"PNG24";
    case WMSFormat::Png32: return L"PNG32";
    default: return L"PNG";
    }
}

HRESULT WMSLayerProvider::TileURL(const WKSEnvelope& tile, BSTR* url)
{
    return Answer(url, Concat(requestUrl_, BoundingBoxParameter(tile, axisSwap_)));
}

// The fields have no names in the stream, so their order must match that in Load.
HRESULT WMSLayerProvider::Save(IStream* stream, BOOL clearDirty) noexcept
try
{
    StreamWriter out(stream, clearDirty);
    const short version = out.VersionFrom(saveVersions);
    if (version != notSaved)
        out << version << tileCacheInfo_ << tileImageInfo_ << cacheName_ << reservedText_ << serverText_ << requestUrl_
            << fullExtent_ << backgroundColor_ << user_ << StoredPassword(version) << axisSwap_;
    return out.Result();
}
CATCH_RETURN()

HRESULT WMSLayerProvider::Load(IStream* stream) noexcept
try
{
    StreamReader in(stream);
    const short version = in.ReadVersion(newestVersion);
    in.Check(version >= 1 ? S_OK : E_FAIL);
    in >> tileCacheInfo_ >> tileImageInfo_ >> cacheName_ >> reservedText_ >> serverText_ >> requestUrl_ >>
        fullExtent_ >> backgroundColor_ >> user_;
    // What is stored of the password depends on the version. It has to be read here, between the
    // user and the axis order, or the axis order would be read from the wrong place.
    ReadPassword(in, version);
    in >> axisSwap_;
    return in.Result();
}
CATCH_RETURN()
