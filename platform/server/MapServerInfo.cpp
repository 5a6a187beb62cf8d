#include "platform/GeometryJson.h"
#include "platform/MapJson.h"
#include "server/Answers.h"
#include "server/Requests.h"

namespace
{

constexpr CLSID CLSID_MapServerInfo = Guid("342BAF7B-A58D-4CCB-AB86-A96A6C768CF2");

// Adds what a map and a layer describe alike: texts, scale range and time.
template <class... Entries>
class Described : public Component<Entries...>
{
public:
    using Component<Entries...>::Component;

    HRESULT get_Description(BSTR* text) noexcept override { return AnswerText(text, L"description"); }
    HRESULT get_CopyrightText(BSTR* text) noexcept override { return AnswerText(text, L"copyrightText"); }
    HRESULT get_MinimumScale(double* scale) noexcept override { return AnswerNumber(scale, json_, L"minScale"); }
    HRESULT get_MaximumScale(double* scale) noexcept override { return AnswerNumber(scale, json_, L"maxScale"); }

    HRESULT get_FullTimeExtent(ITimeExtent** extent) noexcept override
    try
    {
        return Answer(extent, As<ITimeExtent>(TimeExtent()));
    }
    CATCH_RETURN()

    HRESULT get_DefaultTimeInterval(double* interval) noexcept override
    {
        return AnswerNumber(interval, timeInfo_, L"timeInterval");
    }

    HRESULT get_DefaultTimeIntervalUnits(long* units) noexcept override
    try
    {
        const String name = Json::Text(timeInfo_, L"timeIntervalUnits").value_or(L"");
        return Answer(units, PlexaXTimeHelpers::ConvertXMLStringToTimeUnits(name));
    }
    CATCH_RETURN()

protected:
    void Describe(IJSONObject* json)
    {
        json_ = json;
        timeInfo_ = Json::Object(json, L"timeInfo");
    }

    String Text(TextView name) const { return Json::Text(json_, name).value_or(L""); }

    ComPtr<ITimeValue> TimeExtent() const
    {
        return JSONDeserializerPlexa::GetTimeValue(Json::Array(timeInfo_, L"timeExtent"));
    }

    HRESULT AnswerText(BSTR* text, TextView name) const noexcept
    try
    {
        return Answer(text, Text(name));
    }
    CATCH_RETURN()

    static HRESULT AnswerNumber(double* number, IJSONObject* owner, TextView name) noexcept
    try
    {
        return Answer(number, Json::Double(owner, name).value_or(0));
    }
    CATCH_RETURN()

    ComPtr<IJSONObject> json_;
    ComPtr<IJSONObject> timeInfo_;
};

class ServerLayerInfo final : public Described<IServerLayerInfo, IServerLayerFieldAliases, IServerLayerInfoCopyright,
                                               IServerLayerInfoPopup, IMapLayerTimeInfo>
{
public:
    ServerLayerInfo(IJSONObject* json, ISpatialReference* reference)
        : id_(Json::Long(json, L"id").value_or(-1)), parentId_(Json::Long(json, L"parentLayerId").value_or(-1)),
          sublayerIds_(Json::Longs(Json::Array(json, L"subLayerIds"))), extent_(ReadExtent(json, L"extent", reference))
    {
        Describe(json);
        for (const auto& field : Json::Objects(Json::Array(json, L"fields")))
        {
            fieldNames_.push_back(Json::Text(field, L"name").value_or(L""));
            fieldAliases_.push_back(Json::Text(field, L"alias").value_or(L""));
        }
        const String capabilities = Text(L"capabilities");
        allowsQuery_ =
            (IsGroup() || !fieldNames_.empty()) && (capabilities.empty() || ContainsNoCase(capabilities, L"Query"));
        const String popup = Text(L"htmlPopupType");
        popupType_ = popup.ends_with(L"AsURL")        ? PopupType::Url
                     : popup.ends_with(L"AsHTMLText") ? PopupType::Html
                                                      : PopupType::None;
    }

    HRESULT get_LayerId(long* id) noexcept override { return Answer(id, id_); }
    HRESULT get_Name(BSTR* name) noexcept override { return AnswerText(name, L"name"); }
    HRESULT get_ParentLayerId(long* id) noexcept override { return Answer(id, parentId_); }
    HRESULT get_IsGroup(VARIANT_BOOL* isGroup) noexcept override { return Answer(isGroup, IsGroup()); }
    HRESULT get_Extent(IEnvelope** extent) noexcept override { return Answer(extent, extent_); }
    HRESULT get_AllowsQuery(VARIANT_BOOL* allowed) noexcept override { return Answer(allowed, allowsQuery_); }
    HRESULT get_AllowsData(VARIANT_BOOL* allowed) noexcept override { return Answer(allowed, !fieldNames_.empty()); }
    HRESULT get_DisplayField(BSTR* field) noexcept override { return AnswerText(field, L"displayField"); }
    HRESULT get_FieldNames(IStringArray** names) noexcept override { return AnswerTexts(names, fieldNames_); }
    HRESULT get_FieldAliases(IStringArray** aliases) noexcept override { return AnswerTexts(aliases, fieldAliases_); }
    HRESULT get_PopupType(PopupType* type) noexcept override { return Answer(type, popupType_); }
    HRESULT get_HasTime(VARIANT_BOOL* hasTime) noexcept override { return Answer(hasTime, timeInfo_ != nullptr); }

    // The export operation has no parameter for either option, and all times on the wire are in UTC.
    HRESULT get_SupportsOption1(VARIANT_BOOL* supported) noexcept override { return Answer(supported, false); }
    HRESULT get_SupportsOption2(VARIANT_BOOL* supported) noexcept override { return Answer(supported, false); }
    HRESULT get_TimeReference(ITimeReference** reference) noexcept override { return ClearOut(reference); }

    HRESULT get_SublayerIds(ILongArray** ids) noexcept override
    try
    {
        return Answer(ids, MakeLongArray(sublayerIds_));
    }
    CATCH_RETURN()

    ComPtr<IServerLayerDescription> DefaultDescription() const
    {
        const auto description = Make<ServerLayerDescription>();
        description->id = id_;
        description->visible = Json::Boolean(json_, L"defaultVisibility").value_or(true);
        description->time.useTime = ToVariantBool(timeInfo_);
        return description;
    }

private:
    bool IsGroup() const noexcept { return !sublayerIds_.empty(); }

    static HRESULT AnswerTexts(IStringArray** array, std::span<const String> texts) noexcept
    try
    {
        return Answer(array, MakeStringArray(texts));
    }
    CATCH_RETURN()

    const long id_;
    const long parentId_;
    const std::vector<long> sublayerIds_;
    const ComPtr<IEnvelope> extent_;
    std::vector<String> fieldNames_;
    std::vector<String> fieldAliases_;
    bool allowsQuery_ = false;
    PopupType popupType_ = PopupType::None;
};

class MapServerInfo final : public Described<IMapServerInfo, IMapServerInfoCopyright, IMapServiceTimeInfo,
                                             IMapServerInfoLiveData, IMapServerInfoScales, AlwaysDirtyPersistStream>
{
public:
    MapServerInfo() : Described(CLSID_MapServerInfo) {}

    void Read(IJSONObject* description)
    {
        Describe(description);
        defaults_ = Make<MapRequestDescription>();
        defaults_->mapName = Text(L"mapName");
        defaults_->reference = ReadSpatialReference(description);
        defaults_->time = TimeExtent();
        hasLiveData_ = Json::Boolean(timeInfo_, L"hasLiveData").value_or(false);
        ReadExtents();
        ReadLayers();
    }

    HRESULT get_FullExtent(IEnvelope** extent) noexcept override { return Answer(extent, fullExtent_); }
    HRESULT get_LayerInfos(IArray** infos) noexcept override { return Answer(infos, layerInfos_); }
    HRESULT get_HasLiveData(VARIANT_BOOL* live) noexcept override { return Answer(live, hasLiveData_); }

    HRESULT get_MapUnits(MapUnits* units) noexcept override
    {
        return Answer(units, UnitsOf(SpatialReferenceOf(fullExtent_)));
    }

    HRESULT get_DefaultMapDescription(IMapRequestDescription** description) noexcept override
    {
        return Answer(description, defaults_);
    }

    // Descriptions name no background: services draw on white.
    HRESULT get_BackgroundColor(IColor** color) noexcept override
    try
    {
        return Answer(color, MakeColor(RGB(255, 255, 255)));
    }
    CATCH_RETURN()

    HRESULT Save(IStream* stream, BOOL) noexcept override
    {
        StreamWriter out(stream);
        return JSONSerializerPlexa::SaveJSON(out, json_).Result();
    }

    HRESULT Load(IStream* stream) noexcept override
    try
    {
        StreamReader in(stream);
        ComPtr<IJSONObject> description;
        RETURN_IF_FAILED(JSONSerializerPlexa::LoadJSON(in, description).Result());
        Read(description);
        return S_OK;
    }
    CATCH_RETURN()

private:
    void ReadExtents()
    {
        const auto initial = ReadExtent(json_, L"initialExtent", defaults_->reference);
        fullExtent_ = ReadExtent(json_, L"fullExtent", defaults_->reference);
        const auto area = Make<MapRequestArea>();
        area->extent = BoundsOf(initial) ? initial : fullExtent_;
        if (!BoundsOf(area->extent))
            throw ComFailure{Fail(E_FAIL, L"The description of the map has no extent")};
        defaults_->area = area;
        if (!defaults_->reference)
            defaults_->reference = SpatialReferenceOf(area->extent);
    }

    void ReadLayers()
    {
        layerInfos_ = Create<IArray>(CLSID_Array);
        defaults_->layers = Create<IArray>(CLSID_Array);
        std::set<long> ids;
        for (const auto& layer : Json::Objects(Json::Array(json_, L"layers")))
        {
            const long id = Json::Long(layer, L"id").value_or(-1);
            if (id < 0 || !ids.insert(id).second)
                continue;
            const auto info = Make<ServerLayerInfo>(layer, defaults_->reference);
            ThrowIfFailed(layerInfos_->Add(info->ControllingUnknown()));
            ThrowIfFailed(defaults_->layers->Add(info->DefaultDescription()));
        }
    }

    ComPtr<MapRequestDescription> defaults_;
    ComPtr<IEnvelope> fullExtent_;
    ComPtr<IArray> layerInfos_;
    bool hasLiveData_ = false;
};

const Served<MapServerInfo> mapServerInfo(CLSID_MapServerInfo);

} // namespace

ComPtr<IMapServerInfo> MakeMapServerInfo(IJSONObject* description)
{
    const auto info = Make<MapServerInfo>();
    info->Read(description);
    return info;
}

ComPtr<IEnvelope> ReadExtent(IJSONObject* owner, TextView name, ISpatialReference* reference)
{
    ComPtr<IEnvelope> extent;
    if (const auto json = Json::Object(owner, name))
        Create<IJSONGeometryConverter>(CLSID_JSONGeometryConverter)->ToEnvelope(json, &extent);
    if (extent && !SpatialReferenceOf(extent))
        extent->putref_SpatialReference(reference);
    return extent;
}

ComPtr<ISpatialReference> ReadSpatialReference(IJSONObject* description)
{
    ComPtr<ISpatialReference> reference;
    if (const auto json = Json::Object(description, L"spatialReference"))
        Create<IJSONGeometryConverter>(CLSID_JSONGeometryConverter)->ToSpatialReference(json, &reference);
    return reference;
}

std::optional<String> ExpressionHelper::GetDisplayField(IServerLayerInfo* info)
{
    const String field = TryGet(info, &IServerLayerInfo::get_DisplayField);
    return field.empty() ? std::nullopt : std::optional(field);
}
