#include "map/FeaturePainter.h"
#include "map/MapMembers.h"

#include "platform/MapJson.h"
#include "platform/PlugIn.h"

#include <algorithm>

namespace
{

constexpr COLORREF defaultColor = RGB(128, 128, 128);
constexpr CLSID CLSID_FeatureRenderer = Guid("4F8A26D1-B70C-4E93-85D2-E63A19C7B0F4");

std::optional<COLORREF> ColorOf(IJSONObject* symbol)
{
    const auto parts = Json::Longs(Json::Array(symbol, L"color"));
    return parts.size() >= 3 ? std::optional<COLORREF>(RGB(parts[0], parts[1], parts[2])) : std::nullopt;
}

class FeatureRenderer final : public ValueObject<FeatureRenderer, CLSID_FeatureRenderer, IFeatureRenderer>
{
public:
    FeatureRenderer() = default;

    explicit FeatureRenderer(IJSONObject* json)
        : field_(Json::Text(json, L"field1").value_or(String())),
          otherColor_(ColorOf(Json::Object(json, L"symbol"))
                          .value_or(ColorOf(Json::Object(json, L"defaultSymbol")).value_or(defaultColor)))
    {
        for (IJSONObject* info : Json::Objects(Json::Array(json, L"uniqueValueInfos")))
        {
            values_.push_back(Json::Text(info, L"value").value_or(String()));
            colors_.push_back(ColorOf(Json::Object(info, L"symbol")).value_or(otherColor_));
        }
    }

    HRESULT get_Field(BSTR* field) noexcept override { return Answer(field, field_); }
    HRESULT put_Field(BSTR field) noexcept override { return Store(field_, field); }

    HRESULT GetColor(VARIANT value, COLORREF* color) noexcept override
    try
    {
        const size_t index = std::ranges::find(values_, ToText(value)) - values_.begin();
        return Answer(color, index < std::min(values_.size(), colors_.size()) ? colors_[index] : otherColor_);
    }
    CATCH_RETURN()

    auto Values() noexcept { return std::tie(field_, otherColor_, values_, colors_); }

private:
    String field_;
    COLORREF otherColor_ = defaultColor;
    std::vector<String> values_;
    std::vector<COLORREF> colors_;
};

class FeatureLayer final
    : public Extends<HostLayer<DataView<ValueObject<FeatureLayer, CLSID_FeatureLayer>>, IFeatureLayer>,
                     IFeatureLayerRendering>
{
public:
    HRESULT get_FeatureClass(IFeatureClass** featureClass) noexcept override { return data_.Open(featureClass); }
    HRESULT putref_FeatureClass(IFeatureClass* featureClass) noexcept override { return data_.SetData(featureClass); }
    HRESULT put_DisplayField(BSTR field) noexcept override { return Store(displayField_, field); }
    HRESULT putref_Renderer(IFeatureRenderer* renderer) noexcept override { return Store(renderer_, renderer); }
    HRESULT get_Valid(VARIANT_BOOL* valid) noexcept override { return Connect(nullptr, valid); }

    // Null for a class that does not know its extent.
    HRESULT get_Extent(IEnvelope** extent) noexcept override
    {
        RETURN_IF_FAILED(ClearOut(extent));
        ComPtr<IFeatureClass> featureClass;
        RETURN_IF_FAILED(data_.Open(&featureClass));
        const auto dataset = As<IGeoDataset>(featureClass);
        return dataset ? dataset->get_Extent(extent) : S_OK;
    }

    HRESULT Draw(long phase, IDisplay* display, ITrackCancel* cancel) noexcept override
    try
    {
        const auto transformation = Get(display, &IDisplay::get_DisplayTransformation);
        if (phase != geographyPhase || !ShowsAt(Get(transformation, &IDisplayTransformation::get_ScaleRatio)))
            return S_OK;
        const auto featureClass = Require<IFeatureClass>(Get(this, &IFeatureLayer::get_FeatureClass));
        const long colorIndex =
            FieldIndex(Get(featureClass, &IClass::get_Fields), TryGet(renderer_, &IFeatureRenderer::get_Field));
        ComPtr<IFeatureCursor> cursor;
        RETURN_IF_FAILED(featureClass->Search(VisibleFeatures(display, transformation), VARIANT_TRUE, &cursor));

        std::optional<FeaturePainter> painter;
        while (const auto feature = IsCancelled(cancel) ? nullptr : Get(cursor, &IFeatureCursor::NextFeature))
        {
            const auto geometry = Get(feature, &IFeature::get_Geometry);
            if (geometry && !painter)
                painter.emplace(display, SpatialReferenceOf(geometry));
            if (geometry)
                painter->Paint(ShapeOf(geometry), FeatureColor(feature, colorIndex));
        }
        return display->FinishDrawing(nullptr);
    }
    CATCH_RETURN()

    auto Values() noexcept { return std::tuple_cat(LayerValues(), DataValues(), std::tie(displayField_, renderer_)); }

private:
    ComPtr<IQueryFilter> VisibleFeatures(IDisplay* display, IDisplayTransformation* transformation) const
    {
        const auto filter = Create<ISpatialFilter>(CLSID_SpatialFilter);
        ThrowIfFailed(filter->put_SpatialRelation(SpatialRelation::EnvelopeIntersects));
        ThrowIfFailed(filter->putref_Geometry(
            Get(Require<IOutputTransformation>(transformation), &IOutputTransformation::get_VisibleArea)));
        if (useTime)
            ThrowIfFailed(Require<IQueryFilterOptions>(filter)->putref_Time(
                TryGet(As<ITimeBounds>(display), &ITimeBounds::get_TimeValue)));
        return filter;
    }

    COLORREF FeatureColor(IFeature* feature, long fieldIndex) const
    {
        Variant value;
        COLORREF color = defaultColor;
        ThrowIfFailed(fieldIndex >= 0 ? feature->get_Value(fieldIndex, &value) : S_OK);
        ThrowIfFailed(renderer_ ? renderer_->GetColor(value, &color) : S_OK);
        return color;
    }

    String displayField_;
    ComPtr<IFeatureRenderer> renderer_;
};

const Served<FeatureRenderer> featureRenderer(CLSID_FeatureRenderer);
const Served<FeatureLayer> featureLayer(CLSID_FeatureLayer);

} // namespace

HRESULT JSONDeserializerPlexa::ToIFeatureRenderer(IJSONObject* json, IFeatureRenderer** renderer) noexcept
try
{
    RETURN_IF_FAILED(ClearOut(renderer));
    return json ? Answer(renderer, Make<FeatureRenderer>(json)) : E_INVALIDARG;
}
CATCH_RETURN()

HRESULT JSONDeserializerPlexa::FixServiceLayerRendererFields(IFeatureClass* featureClass,
                                                             IFeatureRenderer* renderer) noexcept
try
{
    const auto helper = TryGet(As<IPlugInClassAccess>(featureClass), &IPlugInClassAccess::get_DatasetHelper);
    const auto names = As<IPluginDatasetFieldHelperImpl>(helper);
    if (!names)
        return S_FALSE;
    BString localName;
    RETURN_IF_FAILED(names->GetValidatedFieldName(BString(Get(renderer, &IFeatureRenderer::get_Field)), &localName));
    return renderer->put_Field(localName);
}
CATCH_RETURN()

HRESULT JSONDeserializerPlexa::SetupTimeInfo(ITimeData* layerOrTable, IJSONObject* timeInfo) noexcept
try
{
    TimeSettings* const settings = Implementation<TimeSettings>(layerOrTable);
    if (!settings)
        return E_INVALIDARG;
    const bool hasTime = timeInfo != nullptr;
    *settings = {hasTime, hasTime, As<ITimeExtent>(GetTimeValue(Json::Array(timeInfo, L"timeExtent")))};
    return S_OK;
}
CATCH_RETURN()
