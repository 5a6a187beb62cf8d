/*
 * Turns the JSON that map services and web maps use into the platform's objects, and some of them
 * back into text. Tile descriptions become a cache object with tiling and image format, arrays of
 * times become instants or extents, and members of a web map layer become settings of a layer. Bad
 * input inside the helpers is thrown as an exception, which the functions that return a result or
 * a stream catch and turn into an error code. JSON objects are stored in streams as plain text.
 */
#include "platform/MapJson.h"

#include "core/Component.h"
#include "platform/GeometryJson.h"
#include "platform/TileCache.h"
#include "platform/Time.h"

#include <algorithm>

namespace
{

constexpr CLSID CLSID_CacheInfo = Guid("5C0B7E41-93D6-4A58-B1F2-6E84D70A39C5");

// A service's description can only tell of one cache for the whole map.
class CacheInfo final : public ValueObject<CacheInfo, CLSID_CacheInfo, ICacheInfo>
{
public:
    HRESULT get_TileCacheInfo(ITileCacheInfo** tiling) noexcept override { return Answer(tiling, tiling_); }
    HRESULT get_TileImageInfo(ITileImageInfo** images) noexcept override { return Answer(images, images_); }
    HRESULT get_ClientCachingAllowed(VARIANT_BOOL* allowed) noexcept override { return Answer(allowed, true); }
    // Null with success: the one cache covers the whole map, so there is no list by layer.
    HRESULT get_LayerCacheInfos(ILayerCacheInfos** layers) noexcept override { return ClearOut(layers); }
    HRESULT get_CacheKind(CacheKind* kind) noexcept override { return Answer(kind, CacheKind::WholeMap); }
    auto Values() noexcept { return std::tie(tiling_, images_); }

private:
    ComPtr<ITileCacheInfo> tiling_;
    ComPtr<ITileImageInfo> images_;
};

const Served<CacheInfo> cacheInfo(CLSID_CacheInfo);

std::vector<TileLevel> ReadLevels(IJSONArray* items)
{
    std::vector<TileLevel> levels;
    for (const auto& item : Json::Objects(items))
    {
        const auto level = Json::Long(item, L"level");
        const double resolution = Json::Double(item, L"resolution").value_or(0);
        // The level is tested for presence, so level 0 counts. A missing resolution reads as 0 and
        // drops the entry, as does a negative one; a missing scale is kept as 0.
        if (level && resolution > 0)
            levels.push_back({*level, Json::Double(item, L"scale").value_or(0), resolution});
    }
    return levels;
}

ComPtr<ITileCacheInfo> ReadTiling(IJSONObject* tileInfo)
{
    constexpr long usualDpi = 96;
    const long width = Json::Long(tileInfo, L"cols").value_or(0);
    const long height = Json::Long(tileInfo, L"rows").value_or(0);
    // Kept as optionals, so that an origin at 0 is told from one that is missing.
    const auto x = Json::Double(Json::Object(tileInfo, L"origin"), L"x");
    const auto y = Json::Double(Json::Object(tileInfo, L"origin"), L"y");
    const std::vector<TileLevel> levels = ReadLevels(Json::Array(tileInfo, L"lods"));
    // Checked before any object is made. Tiles need a size, an origin and at least one usable
    // level; a missing width or height reads as 0 and fails here too.
    if (width < 1 || height < 1 || !x || !y || levels.empty())
        throw ComFailure{Fail(E_FAIL, L"the service's description of its tiles is incomplete")};

    // Stays null when the description names no spatial reference, and is then passed on as null to
    // the tiling and its origin.
    ComPtr<ISpatialReference> reference;
    if (const auto json = Json::Object(tileInfo, L"spatialReference"))
        ThrowIfFailed(
            Create<IJSONGeometryConverter>(CLSID_JSONGeometryConverter)->ToSpatialReference(json, &reference));

    auto tiling = Create<ITileCacheInfo>(CLSID_TileCacheInfo);
    ThrowIfFailed(tiling->putref_SpatialReference(reference));
    ThrowIfFailed(tiling->putref_Origin(MakePoint({*x, *y}, reference)));
    ThrowIfFailed(tiling->put_TileCols(width));
    ThrowIfFailed(tiling->put_TileRows(height));
    ThrowIfFailed(tiling->put_DPI(Json::Long(tileInfo, L"dpi").value_or(usualDpi)));
    ThrowIfFailed(tiling->putref_Levels(MakeLevelArray(levels)));
    return tiling;
}

// Shared by both LoadJSON overloads, which differ in the parser. Text that does not parse becomes
// an error on the stream, so later reads see it, and json keeps its former value.
template <class Interface, class Parse>
StreamReader& LoadText(StreamReader& in, ComPtr<Interface>& json, Parse parse) noexcept
try
{
    // Empty text is how SaveJSON writes a null object, so it is read back as null and not given to
    // the parser.
    if (const auto text = in.Read<String>(); in)
        json = text.empty() ? nullptr : parse(text);
    return in;
}
catch (...)
{
    return in.Check(ResultFromCaughtException());
}

} // namespace

HRESULT JSONDeserializerPlexa::ToICacheInfo(IJSONObject* tileInfo, ICacheInfo** info) noexcept
try
{
    RETURN_IF_FAILED(ClearOut(info));
    const auto made = Make<CacheInfo>();
    // Values() yields references to the members, so assigning to it fills the new object. Both
    // parts are built first; if either throws, info stays cleared and the error is returned.
    made->Values() = std::tuple(ReadTiling(tileInfo), MakeTileImageInfo(Json::Text(tileInfo, L"format").value_or(L"")));
    return Answer(info, made);
}
CATCH_RETURN()

ComPtr<ITimeValue> JSONDeserializerPlexa::GetTimeValue(IJSONArray* times)
{
    const std::vector<Variant> values = Json::Values(times);
    // Gives nothing for an index beyond the array, so a short array reads like one padded with
    // nulls.
    const auto at = [&](size_t index) { return index < values.size() ? NumberOf(values[index]) : std::nullopt; };
    // Neither end is known, which holds for an empty array as well as for one with two nulls.
    if (!at(0) && !at(1))
        return nullptr;
    // A lone value is an instant. It can be read without a test, because at(1) is empty here and
    // the check above then guarantees at(0).
    if (values.size() == 1)
        return MakeTimeInstant(*at(0));
    // One end may be missing: [null, 5] gives an extent with no start and the end 5.
    return MakeTimeExtent(at(0), at(1));
}

MapUnits JSONDeserializerPlexa::ConvertStringUnit(TextView text) noexcept
{
    if (text == L"tolmMeters")
        return MapUnits::Metres;
    if (text == L"tolmFeet")
        return MapUnits::Feet;
    // The match is exact, including case; other text gives Unknown rather than an error.
    return text == L"tolmDecimalDegrees" ? MapUnits::Degrees : MapUnits::Unknown;
}

String JSONDeserializerPlexa::GetRestSpatialReference(ISpatialReference* spatialReference)
{
    // A reference with a code is written as the bare number, such as 4326, and null as empty text.
    // The rest, one without a code, goes on to be written out as JSON.
    if (const long code = CodeOf(spatialReference); code > 0 || !spatialReference)
        return code > 0 ? Format(L"%ld", code) : String();
    const auto json = Json::NewObject();
    const auto converter = Create<IJSONGeometryConverter>(CLSID_JSONGeometryConverter);
    ThrowIfFailed(converter->SpatialReferenceToJSON(spatialReference, json));
    return Json::ToString(json);
}

void JSONDeserializerPlexa::InitCommonLayerProperties(IJSONObject* webMapLayer, ILayer* layer)
{
    // Here and below, a member missing from the JSON leaves the layer's own value alone; an empty
    // title counts as missing. Results of the setters are not passed on.
    if (const String title = Json::Text(webMapLayer, L"title").value_or(L""); !title.empty())
        layer->put_Name(BString(title));
    if (const auto visible = Json::Boolean(webMapLayer, L"visibility"))
        layer->put_Visible(ToVariantBool(*visible));
    if (const auto scale = Json::Double(webMapLayer, L"minScale"))
        layer->put_MinimumScale(*scale);
    if (const auto scale = Json::Double(webMapLayer, L"maxScale"))
        layer->put_MaximumScale(*scale);
    const auto effects = As<ILayerEffects>(layer);
    // A layer without ILayerEffects keeps its look, since there is nowhere to store the opacity.
    if (const auto opacity = Json::Double(webMapLayer, L"opacity"); opacity && effects)
        effects->put_Transparency(ToTransparency(*opacity));
}

short JSONDeserializerPlexa::ToTransparency(double opacity) noexcept
{
    // 1 - 0.9 falls just short of 0.1, and would be cut to 9 percent.
    constexpr double slack = 1e-9;
    // The cast cuts off the fraction. With 0.9 the product is just below 10, and the slack lifts
    // it over, giving 10; 0.5 gives 50. Clamping comes before the cast, because converting a
    // double outside the range of short is undefined.
    return static_cast<short>(std::clamp((1 - opacity) * 100 + slack, double{SHRT_MIN}, double{SHRT_MAX}));
}

String JSONSerializerPlexa::TimeValueToParameterStr(ITimeValue* time)
{
    return TimeParameterText(time);
}

StreamWriter& JSONSerializerPlexa::SaveJSON(StreamWriter& out, IUnknown* json) noexcept
try
{
    // Null is written as empty text, so that each save has exactly one string to load.
    return out << (json ? Json::ToString(json) : String());
}
catch (...)
{
    return out.Check(ResultFromCaughtException());
}

StreamReader& JSONSerializerPlexa::LoadJSON(StreamReader& in, ComPtr<IJSONObject>& object) noexcept
{
    return LoadText(in, object, [](TextView text) { return Json::ParseObject(text); });
}

StreamReader& JSONSerializerPlexa::LoadJSON(StreamReader& in, ComPtr<IJSONArray>& array) noexcept
{
    return LoadText(in, array, Json::ParseArray);
}
