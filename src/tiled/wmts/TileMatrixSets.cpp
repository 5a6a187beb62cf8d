/*
 * Builds a tiling scheme from the tile matrix sets of a WMTS service. ChooseTileMatrixSet finds
 * the set that a layer links to, ReadTileGrid makes the scheme and its extent from it, and
 * ReadTileRanges gives the limits that RangeHolds tests. A level is the position of its matrix in
 * the set, in the grid and the ranges alike. ReadTileGrid works in a fixed order, because the
 * extent may be calculated from the origin and resolutions already stored in the scheme.
 */
#include "tiled/wmts/TileMatrixSets.h"

#include <limits>
#include <map>

namespace
{
// About that of the standard's pixel of 0.28 mm. Documents hold this very number.
constexpr double wmtsDpi = 90.7142857142743;

// The result can be null without a failure, so both callers test it before use.
ComPtr<ISpatialReference> SpatialReferenceOfCrs(TextView crs)
{
    ComPtr<ISpatialReference> reference;
    ThrowIfFailed(WMSClientHelpers::CreateSpatialReferenceFromOWSUrn(crs, &reference));
    return reference;
}

// The system of the set's bounding box, where it has one, goes before the one that it says it supports.
String CrsOf(IWMTSTileMatrixSet* set)
{
    // The box's system counts only if the box itself is there; a system named without a box is
    // passed over.
    const String boxCrs = Get(set, &IWMTSTileMatrixSet::get_BoundingBoxCRS);
    const bool hasBox = !boxCrs.empty() && Get(set, &IWMTSTileMatrixSet::get_BoundingBox);
    return hasBox ? boxCrs : Get(set, &IWMTSTileMatrixSet::get_SupportedCRS);
}

// Some EPSG systems put the northing first, and the document then writes the corner that way. For
// EPSG:4326 a corner of 90, -180 becomes x -180 and y 90. Names from other authorities keep the
// order as written.
WKSPoint TopLeftCornerOf(IWMTSTileMatrix* matrix, TextView crs, ISpatialReference* reference)
{
    WKSPoint corner;
    ThrowIfFailed(matrix->GetTopLeftCorner(&corner.x, &corner.y));
    // The two spellings are those of the colon-separated names and of the path-like ones.
    const bool isEpsg = Contains(crs, L"EPSG:") || Contains(crs, L"/EPSG/");
    return isEpsg && WMSClientHelpers::SwapAxis(CodeOf(reference)) ? WKSPoint{corner.y, corner.x} : corner;
}

// A scale times the factor is the size of a pixel in the system's units: with a factor of 0.00028,
// a scale of 1000 gives 0.28. The first scale that is not positive ends the loop, and the levels
// from there on keep the resolution they had.
void SetResolutionsFromScales(std::span<TileLevel> levels, ISpatialReference* reference, bool standardPixel)
{
    const double factor = MapServiceHelpers::ResolutionToScaleFactorForWMTS(reference, wmtsDpi, standardPixel);
    for (TileLevel& level : levels)
    {
        if (level.scale <= 0)
            break;
        level.resolution = level.scale * factor;
    }
}

// Resolutions come from one of two places: calculated here from the scales, or by the scheme
// object itself. The levels are taken by value because the first way writes into them.
void SetLevels(const TileGrid& grid, std::vector<TileLevel> levels, IWMTSServiceDescription* service,
               IWMTSTileMatrixSet* set)
{
    const bool standardPixel = EqualsNoCase(Get(set, &IWMTSTileMatrixSet::get_Identifier), L"default028mm");
    // All three must hold: the set has the standard name, the service also has a native set, and
    // the title is not the one excluded here.
    const bool gridDerivesResolutions =
        standardPixel && FindByIdentifier(TileMatrixSetsOf(service), L"nativeTileMatrixSet") &&
        !EqualsNoCase(Get(set, &IWMTSTileMatrixSet::get_Title), L"TileMatrix using 0.28mm");

    if (!gridDerivesResolutions)
        SetResolutionsFromScales(levels, grid.spatialReference, standardPixel);
    // ComputeResolutions works on the levels that the scheme holds, so they have to be stored
    // first.
    ThrowIfFailed(grid.info->putref_Levels(MakeLevelArray(levels)));
    if (gridDerivesResolutions)
        ThrowIfFailed(grid.info->ComputeResolutions());
}

// Takes the narrowest description that the system offers: the area of use if it is projected, the
// usable extent if geographic, else its whole domain. The result is clipped to the domain in each
// case.
ComPtr<IEnvelope> DefaultExtentOfSpatialReference(ISpatialReference* reference)
{
    WKSEnvelope usable;
    if (const auto projected = As<IProjectedAreaOfUse>(reference))
        ThrowIfFailed(projected->GetAreaOfUse(&usable));
    else if (const auto geographic = As<IGeographicExtent>(reference))
        ThrowIfFailed(geographic->GetUsableExtent(&usable));
    else
        ThrowIfFailed(reference->GetDomain(&usable.xMin, &usable.xMax, &usable.yMin, &usable.yMax));

    const auto extent = MakeEnvelope(usable, reference);
    ThrowIfFailed(CliptToSRDomainExtent(extent, reference));
    return extent;
}

// What the tiles of the matrix cover.
ComPtr<IEnvelope> ExtentOfMatrix(const TileGrid& grid, IWMTSTileMatrix* matrix)
{
    const WKSPoint origin = CoordinatesOf(Get(grid.info, &ITileCacheInfo::get_Origin)).value();
    // The last level belongs to the last matrix, which is the one passed in. ReadTileGrid has
    // refused a set without matrices, so there is one.
    const double resolution = ElementsOf(Get(grid.info, &ITileCacheInfo::get_Levels)).back().resolution;
    // With a resolution of 10, tiles 256 pixels wide and 4 columns, the width is 10 * 256 * 4 =
    // 10240.
    const double width =
        resolution * Get(matrix, &IWMTSTileMatrix::get_TileWidth) * Get(matrix, &IWMTSTileMatrix::get_MatrixWidth);
    const double height =
        resolution * Get(matrix, &IWMTSTileMatrix::get_TileHeight) * Get(matrix, &IWMTSTileMatrix::get_MatrixHeight);
    // The origin is the top left corner, so the extent grows to the right and downwards from it.
    return MakeEnvelope({origin.x, origin.y - height, origin.x + width, origin.y}, grid.spatialReference);
}

ComPtr<IEnvelope> ExtentOfLayer(const TileGrid& grid, IWMTSLayerInfo* layer, IWMTSTileMatrix* lastMatrix)
{
    // Of a system that degrees cannot be projected into, neither the layer's place nor the area of use is known.
    if (!Projection::Between(SpatialReferenceFromCode(wgs84Code), grid.spatialReference))
        return ExtentOfMatrix(grid, lastMatrix);

    // A copy, because the projection below changes it in place. A layer without an extent gets
    // that of the system.
    const auto extent = CloneAs<IEnvelope>(Get(layer, &IWMTSLayerInfo::get_Extent));
    if (!extent)
        return DefaultExtentOfSpatialReference(grid.spatialReference);
    ThrowIfFailed(extent->Project(grid.spatialReference));
    return extent;
}
} // namespace

// Links are tried in the layer's order, and one whose set the service does not list is skipped. A
// set asked for by name is taken whatever its system, so that ReadTileGrid can report an unknown
// one.
std::optional<LinkedSet> ChooseTileMatrixSet(IWMTSServiceDescription* service, IWMTSLayerInfo* layer,
                                             TextView identifier)
{
    const auto sets = TileMatrixSetsOf(service);
    for (const auto& link : LinksOf(layer))
    {
        const String linked = Get(link, &IWMTSTileMatrixSetLink::get_Identifier);
        const auto set = FindByIdentifier(sets, linked);
        if (set &&
            (identifier.empty() ? SpatialReferenceOfCrs(Get(set, &IWMTSTileMatrixSet::get_SupportedCRS)) != nullptr
                                : EqualsNoCase(linked, identifier)))
            return LinkedSet{link, set};
    }
    return {};
}

// The envelopes hold no coordinates: x stands for rows and y for columns. A matrix 4 high and 8
// wide gives 0, 0, 3, 7.
std::vector<WKSEnvelope> ReadTileRanges(IWMTSTileMatrixSetLink* link, IWMTSTileMatrixSet* set)
{
    constexpr double unbounded = std::numeric_limits<long>::max();
    std::vector<WKSEnvelope> ranges;
    std::map<String, size_t> levelOf;
    for (const auto& matrix :
         ListOf(set, &IWMTSTileMatrixSet::get_TileMatrixCount, &IWMTSTileMatrixSet::get_TileMatrix))
    {
        // A matrix that gives no width or height leaves its rows or columns unbounded.
        const auto last = [](long tiles) { return tiles > 0 ? tiles - 1.0 : unbounded; };
        // The size before the push is the position of the new range. Of matrices with the same
        // identifier the first keeps its place in the map.
        levelOf.try_emplace(Get(matrix, &IWMTSTileMatrix::get_Identifier), ranges.size());
        ranges.push_back({0, 0, last(TryGet(matrix, &IWMTSTileMatrix::get_MatrixHeight)),
                          last(TryGet(matrix, &IWMTSTileMatrix::get_MatrixWidth))});
    }

    for (const auto& entry :
         ListOf(link, &IWMTSTileMatrixSetLink::get_LimitsCount, &IWMTSTileMatrixSetLink::get_Limits))
    {
        const auto level = levelOf.find(PropertyText(entry, L"TileMatrix"));
        std::vector<double> values;
        // The names stand in the order of the envelope's fields. A value that is missing or not a
        // 32-bit integer leaves fewer than four, and the whole entry is ignored.
        for (const TextView name : {L"MinTileRow", L"MinTileCol", L"MaxTileRow", L"MaxTileCol"})
            if (const Variant value = PropertyOf(entry, name); value.vt == VT_I4)
                values.push_back(value.lVal);
        if (level == levelOf.end() || values.size() != 4)
            continue;
        WKSEnvelope& range = ranges[level->second];
        // Limits can only narrow a range: rows 0 to 7 with limits 2 to 9 become 2 to 7.
        range = {std::max(range.xMin, values[0]), std::max(range.yMin, values[1]), std::min(range.xMax, values[2]),
                 std::min(range.yMax, values[3])};
    }
    return ranges;
}

bool RangeHolds(std::span<const WKSEnvelope> ranges, long level, long row, long column) noexcept
{
    if (level < 0 || static_cast<size_t>(level) >= ranges.size())
        return true;
    // Both ends belong to the range. Limits that lie outside the matrix leave a minimum above the
    // maximum, which holds no tile.
    const WKSEnvelope& range = ranges[level];
    return row >= range.xMin && row <= range.xMax && column >= range.yMin && column <= range.yMax;
}

TileGrid ReadTileGrid(IWMTSServiceDescription* service, IWMTSLayerInfo* layer, IWMTSTileMatrixSet* set)
{
    const String name = Get(set, &IWMTSTileMatrixSet::get_Identifier);
    const String crs = CrsOf(set);
    const auto matrices = ListOf(set, &IWMTSTileMatrixSet::get_TileMatrixCount, &IWMTSTileMatrixSet::get_TileMatrix);
    const auto info = Create<ITileCacheInfoEx>(CLSID_TileCacheInfo);
    // The grid and the local pointer share one scheme object, so what is set through info below
    // also shows in grid.info.
    TileGrid grid{SpatialReferenceOfCrs(crs), info};
    if (!grid.spatialReference)
        throw ComFailure(
            Fail(E_FAIL, Format(L"The tile matrix set \"%s\" is in the unknown system \"%s\".", name, crs)));
    if (matrices.empty())
        throw ComFailure(Fail(E_FAIL, Format(L"The tile matrix set \"%s\" has no tile matrices.", name)));

    std::vector<TileLevel> levels;
    for (const auto& matrix : matrices)
    {
        // The resolution is still missing here; SetLevels sees to it. The identifiers are stored
        // in the same order, since the requests look them up by level.
        levels.push_back({static_cast<long>(levels.size()), Get(matrix, &IWMTSTileMatrix::get_ScaleDenominator)});
        grid.tileMatrices.push_back(Get(matrix, &IWMTSTileMatrix::get_Identifier));
    }

    IWMTSTileMatrix* last = matrices.back();
    ThrowIfFailed(info->putref_SpatialReference(grid.spatialReference));
    ThrowIfFailed(info->put_PreciseDPI(wmtsDpi));
    ThrowIfFailed(
        info->putref_Origin(MakePoint(TopLeftCornerOf(last, crs, grid.spatialReference), grid.spatialReference)));
    ThrowIfFailed(info->put_TileCols(Get(last, &IWMTSTileMatrix::get_TileWidth)));
    ThrowIfFailed(info->put_TileRows(Get(last, &IWMTSTileMatrix::get_TileHeight)));
    // Has to come before the extent, which may need the last level's resolution.
    SetLevels(grid, std::move(levels), service, set);
    grid.extent = ExtentOfLayer(grid, layer, last);
    return grid;
}

TextView ImageFormatOf(TextView tileFormat) noexcept
{
    // Tested first, since "image/jpgpng" also contains "jpg" and would otherwise pass for JPEG.
    if (ContainsNoCase(tileFormat, L"jpgpng"))
        return L"MIXED";
    if (ContainsNoCase(tileFormat, L"jpeg") || ContainsNoCase(tileFormat, L"jpg"))
        return L"JPEG";
    return ContainsNoCase(tileFormat, L"png") ? L"PNG" : L"MIXED";
}
