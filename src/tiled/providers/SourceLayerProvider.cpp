#include "tiled/providers/SourceLayerProvider.h"

#include "platform/Settings.h"

#include <algorithm>
#include <cmath>

namespace
{
std::optional<WKSEnvelope> UsableExtentOf(ISpatialReference* reference)
{
    WKSEnvelope extent;
    if (const auto projected = As<IProjectedExtent>(reference))
        ThrowIfFailed(projected->GetUsableExtent(VARIANT_TRUE, &extent));
    else if (const auto geographic = As<IGeographicExtent>(reference))
        ThrowIfFailed(geographic->GetUsableExtent(&extent));
    else
        return {};
    return extent;
}
} // namespace

SourceLayerProvider::SourceLayerProvider(const ClassInfo& info, long dpi, TextView name, TextView description)
    : Extends(info), dpi_(dpi)
{
    layerIds_ = {0};
    name_ = name;
    description_ = description;
}

HRESULT SourceLayerProvider::GetTileURL(long row, long column, long level, long, BSTR* url) noexcept
try
{
    RETURN_IF_FAILED(ClearOut(url));
    if (!tileCacheInfo_ || !HasRequest())
        return E_PENDING;
    const auto tile = TileEnvelope(row, column, level);
    return tile ? TileURL(*tile, url) : S_FALSE;
}
CATCH_RETURN()

HRESULT SourceLayerProvider::get_TilingScheme(long, ITilingScheme** scheme) noexcept
try
{
    RETURN_IF_FAILED(ClearOut(scheme));
    if (!tileCacheInfo_)
        tileCacheInfo_ = MakeTileCacheInfo();
    if (!tileImageInfo_)
        tileImageInfo_ = MakeTileImageInfo(ChooseTileFormat());
    return Answer(scheme, MakeTilingScheme(tileCacheInfo_, tileImageInfo_));
}
CATCH_RETURN()

// One tile across the extent at the first level, and half the resolution at each next one.
ComPtr<ITileCacheInfo> SourceLayerProvider::MakeTileCacheInfo()
{
    // A provider that was saved before it had a grid knows its spatial reference only from its extent.
    const auto reference = spatialReference_ ? spatialReference_ : SpatialReferenceOf(fullExtent_);
    if (const auto usable = UsableExtentOf(reference); usable && fullExtent_)
        ThrowIfFailed(fullExtent_->Intersect(MakeEnvelope(*usable)));
    const WKSEnvelope extent = BoundsOf(fullExtent_).value_or(WKSEnvelope());
    if (extent.Width() <= 0)
        throw ComFailure(Fail(E_FAIL, L"The map has no extent that could be cut into tiles."));

    std::vector<TileLevel> levels;
    for (long level = 0; level < levelCount_; ++level)
        levels.push_back({.level = level, .resolution = std::ldexp(extent.Width() / tileWidth_, -level)});

    const auto grid = Create<ITileCacheInfo>(CLSID_TileCacheInfo);
    ThrowIfFailed(grid->putref_SpatialReference(reference));
    ThrowIfFailed(grid->putref_Origin(MakePoint({extent.xMin, extent.yMax}, reference)));
    ThrowIfFailed(grid->put_TileCols(tileWidth_));
    ThrowIfFailed(grid->put_TileRows(tileHeight_));
    ThrowIfFailed(grid->put_DPI(dpi_));
    ThrowIfFailed(grid->putref_Levels(MakeLevelArray(levels)));
    ThrowIfFailed(grid->ComputeScales());
    return grid;
}

std::optional<WKSEnvelope> SourceLayerProvider::TileEnvelope(long row, long column, long level) const
{
    const auto levels = ElementsOf(Get(tileCacheInfo_, &ITileCacheInfo::get_Levels));
    const auto found = std::ranges::find(levels, level, &TileLevel::level);
    const auto origin = CoordinatesOf(Get(tileCacheInfo_, &ITileCacheInfo::get_Origin));
    if (found == levels.end() || !origin)
        return {};

    const double width = Get(tileCacheInfo_, &ITileCacheInfo::get_TileCols) * found->resolution;
    const double height = Get(tileCacheInfo_, &ITileCacheInfo::get_TileRows) * found->resolution;
    const double left = origin->x + column * width;
    const double top = origin->y - row * height;
    return WKSEnvelope{left, top - height, left + width, top};
}

String SourceLayerProvider::StoredPassword(short version) const
{
    return version == newestVersion ? Encrypt::ToString(Encrypt::EncryptString(password_)) : String();
}

void SourceLayerProvider::ReadPassword(StreamReader& in, short version)
{
    const auto stored = in.Read<String>();
    if (in)
        password_ = version == newestVersion ? Encrypt::DecryptString(Encrypt::FromString(stored)) : stored;
}
