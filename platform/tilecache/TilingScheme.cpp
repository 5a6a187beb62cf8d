#include "platform/Geometry.h"
#include "platform/Xml.h"
#include "tilecache/StorageOptions.h"

#include <cmath>

namespace
{

constexpr double metresPerInch = 0.0254;
constexpr double largestDpi = 100000;

class LevelOfDetail final : public ValueObject<LevelOfDetail, CLSID_LevelOfDetail, ILevelOfDetail>
{
public:
    explicit LevelOfDetail(TileLevel values = {}) noexcept : values_(values) {}

    HRESULT get_Level(long* level) noexcept override { return Answer(level, values_.level); }
    HRESULT get_Scale(double* scale) noexcept override { return Answer(scale, values_.scale); }
    HRESULT put_Scale(double scale) noexcept override { return Store(values_.scale, scale); }
    HRESULT get_Resolution(double* resolution) noexcept override { return Answer(resolution, values_.resolution); }
    HRESULT put_Resolution(double resolution) noexcept override { return Store(values_.resolution, resolution); }
    auto Values() noexcept { return std::tie(values_.level, values_.scale, values_.resolution); }

private:
    TileLevel values_;
};

class LevelOfDetailArray final : public ValueObject<LevelOfDetailArray, CLSID_LevelOfDetailArray, ILevelOfDetailArray>
{
public:
    HRESULT get_Count(long* count) noexcept override { return Answer(count, levels_.size()); }

    HRESULT get_Element(long index, ILevelOfDetail** level) noexcept override
    {
        RETURN_IF_FAILED(ClearOut(level));
        if (!Holds(index))
            return E_INVALIDARG;
        // A damaged stream can leave a gap.
        return levels_[index] ? Answer(level, levels_[index]) : E_FAIL;
    }

    HRESULT Add(ILevelOfDetail* level) noexcept override
    try
    {
        if (!level)
            return E_POINTER;
        levels_.emplace_back(level);
        return S_OK;
    }
    CATCH_RETURN()

    auto Values() noexcept { return std::tie(levels_); }

private:
    bool Holds(long index) const noexcept { return index >= 0 && index < std::ssize(levels_); }

    std::vector<ComPtr<ILevelOfDetail>> levels_;
};

template <class Visit>
void ForEachLevel(ILevelOfDetailArray* levels, Visit visit)
{
    const long count = TryGet(levels, &ILevelOfDetailArray::get_Count);
    for (long index = 0; index < count; ++index)
    {
        ComPtr<ILevelOfDetail> level;
        ThrowIfFailed(levels->get_Element(index, &level));
        visit(level.Get());
    }
}

class TileCacheInfo final : public ValueObject<TileCacheInfo, CLSID_TileCacheInfo, ITileCacheInfoEx>
{
public:
    HRESULT get_SpatialReference(ISpatialReference** reference) noexcept override
    {
        return Answer(reference, reference_);
    }
    HRESULT putref_SpatialReference(ISpatialReference* reference) noexcept override
    {
        return Store(reference_, reference);
    }
    HRESULT get_Origin(IPoint** origin) noexcept override { return Answer(origin, origin_); }
    HRESULT putref_Origin(IPoint* origin) noexcept override { return Store(origin_, origin); }
    HRESULT get_TileCols(long* width) noexcept override { return Answer(width, width_); }
    HRESULT put_TileCols(long width) noexcept override { return Store(width_, width); }
    HRESULT get_TileRows(long* height) noexcept override { return Answer(height, height_); }
    HRESULT put_TileRows(long height) noexcept override { return Store(height_, height); }
    HRESULT get_DPI(long* dpi) noexcept override
    {
        return Answer(dpi, std::abs(dpi_) < largestDpi ? std::lround(dpi_) : 0);
    }
    HRESULT put_DPI(long dpi) noexcept override { return Store(dpi_, dpi); }
    HRESULT get_Levels(ILevelOfDetailArray** levels) noexcept override { return Answer(levels, levels_); }
    HRESULT putref_Levels(ILevelOfDetailArray* levels) noexcept override { return Store(levels_, levels); }

    HRESULT ComputeScales() noexcept override
    try
    {
        ForEachLevel(levels_, [factor = ScalePerResolution()](ILevelOfDetail* level) {
            level->put_Scale(Get(level, &ILevelOfDetail::get_Resolution) * factor);
        });
        return S_OK;
    }
    CATCH_RETURN()

    HRESULT ComputeResolutions() noexcept override
    try
    {
        ForEachLevel(levels_, [factor = ScalePerResolution()](ILevelOfDetail* level) {
            level->put_Resolution(Get(level, &ILevelOfDetail::get_Scale) / factor);
        });
        return S_OK;
    }
    CATCH_RETURN()

    HRESULT get_PreciseDPI(double* dpi) noexcept override { return Answer(dpi, dpi_); }
    HRESULT put_PreciseDPI(double dpi) noexcept override { return Store(dpi_, dpi); }

    auto Values() noexcept { return std::tie(reference_, origin_, width_, height_, dpi_, levels_); }

private:
    double ScalePerResolution() const
    {
        ThrowIfFailed(dpi_ > 0 ? S_OK : E_FAIL);
        return MetresPerUnit(reference_) * dpi_ / metresPerInch;
    }

    ComPtr<ISpatialReference> reference_;
    ComPtr<IPoint> origin_;
    long width_ = 256;
    long height_ = 256;
    double dpi_ = 96;
    ComPtr<ILevelOfDetailArray> levels_;
};

class TileImageInfo final : public ValueObject<TileImageInfo, CLSID_TileImageInfo, ITileImageInfo>
{
public:
    explicit TileImageInfo(TextView format = {}) : format_(format) {}

    HRESULT get_Format(BSTR* format) noexcept override { return Answer(format, format_); }
    HRESULT put_Format(BSTR format) noexcept override { return Store(format_, format); }
    auto Values() noexcept { return std::tie(format_); }

private:
    String format_;
};

class TilingScheme final : public ValueObject<TilingScheme, CLSID_TilingScheme, ITilingScheme, ITilingSchemeOptions>
{
public:
    explicit TilingScheme(ITileCacheInfo* info = nullptr, ITileImageInfo* imageInfo = nullptr)
        : info_(info), imageInfo_(imageInfo)
    {
    }

    HRESULT get_TileCacheInfo(ITileCacheInfo** info) noexcept override { return Answer(info, info_); }
    HRESULT get_TileImageInfo(ITileImageInfo** info) noexcept override { return Answer(info, imageInfo_); }
    HRESULT get_StorageOptions(ITileStorageOptions** options) noexcept override { return Answer(options, options_); }
    auto Values() noexcept { return std::tie(info_, imageInfo_); }

private:
    ComPtr<ITileCacheInfo> info_;
    ComPtr<ITileImageInfo> imageInfo_;
    const ComPtr<StorageOptions> options_ = Make<StorageOptions>();
};

const Served<LevelOfDetail> levelOfDetail(CLSID_LevelOfDetail);
const Served<LevelOfDetailArray> levelOfDetailArray(CLSID_LevelOfDetailArray);
const Served<TileCacheInfo> tileCacheInfo(CLSID_TileCacheInfo);
const Served<TileImageInfo> tileImageInfo(CLSID_TileImageInfo);
const Served<TilingScheme> tilingScheme(CLSID_TilingScheme);

} // namespace

std::vector<TileLevel> ElementsOf(ILevelOfDetailArray* levels)
{
    std::vector<TileLevel> elements;
    ForEachLevel(levels, [&](ILevelOfDetail* level) {
        elements.push_back({Get(level, &ILevelOfDetail::get_Level), Get(level, &ILevelOfDetail::get_Scale),
                            Get(level, &ILevelOfDetail::get_Resolution)});
    });
    return elements;
}

ComPtr<ILevelOfDetailArray> MakeLevelArray(std::span<const TileLevel> levels)
{
    const auto array = Make<LevelOfDetailArray>();
    for (const TileLevel& level : levels)
        ThrowIfFailed(array->Add(Make<LevelOfDetail>(level)));
    return array;
}

ComPtr<ITileImageInfo> MakeTileImageInfo(TextView format)
{
    return Make<TileImageInfo>(format);
}

ComPtr<ITilingScheme> MakeTilingScheme(ITileCacheInfo* info, ITileImageInfo* imageInfo)
{
    return Make<TilingScheme>(info, imageInfo);
}

ComPtr<ITilingScheme> ReadSchemeFile(TextView path)
{
    ComPtr<IUnknown> described;
    ThrowIfFailed(ReadObjectFile(path, &described));
    if (const auto info = As<ITileCacheInfo>(described))
        return MakeTilingScheme(info, nullptr);
    return Require<ITilingScheme>(described);
}
