#pragma once

#include "layer/BasicLayer.h"
#include "layer/LayerExtensions.h"
#include "mapservice/ServerQueries.h"
#include "mapservice/SublayerTree.h"

// One layer of a service's map. It never draws: it describes to its parent how the server is to draw it. What it knows
// comes from the server's layer info, which one that was loaded from a document reads once it has a parent and a
// server.
class MapServerSublayerBase
    : public Extends<BasicLayer<ILayer2>, SavedFromDocumentVersion<1>, IMapServerSublayer, IMapServerSublayer2,
                     IMapServerSublayerImpl, ICompositeLayer2, ILegendInfo, ILayerGeneralProperties2, IReadOnly,
                     ILayerSymbologyExtents, IMapServerGroupLayer, LayerExtensions, ITimeData2, ITimeDataDisplay>
{
public:
    explicit MapServerSublayerBase(const ClassInfo& info) : Extends(info) {}

    long LayerId() const noexcept { return layerId_; }
    bool IsGroupLayer() const noexcept { return groupLayer_; }
    const SublayerTree& Children() const noexcept { return children_; }
    // True only once: a document can name one object many times, but a sublayer has one place in the tree.
    bool ClaimLoaded() noexcept { return !std::exchange(claimed_, true); }
    // Marks all below a layer that has a cache of its own.
    void PropagateStateFlags() noexcept;

    HRESULT IsDirty() noexcept override { return S_OK; }
    HRESULT GetSizeMax(ULARGE_INTEGER* size) noexcept override { return ClearOut(size); }
    HRESULT Save(IStream* stream, BOOL clearDirty) noexcept override;
    HRESULT Load(IStream* stream) noexcept override;

    HRESULT get_SupportsOption1(VARIANT_BOOL* supported) noexcept override;
    HRESULT get_Option1(VARIANT_BOOL* option) noexcept override { return Answer(option, option1_); }
    HRESULT put_Option1(VARIANT_BOOL option) noexcept override;
    HRESULT get_Option2(VARIANT_BOOL* option) noexcept override { return AnswerLoaded(option, option2_); }
    HRESULT put_Option2(VARIANT_BOOL option) noexcept override { return Store(option2_, option); }
    HRESULT get_ServerLayerDescription(IServerLayerDescription** description) noexcept override;
    HRESULT get_DefinitionExpression(BSTR* text) noexcept override { return Answer(text, definitionExpression_); }
    HRESULT put_DefinitionExpression(BSTR expression) noexcept override;

    HRESULT Init(IArray* layerInfos, long layerId, IMapServer* server, BSTR mapName) noexcept override;
    HRESULT SetDescriptionObjects(IMapRequestDescription* map, IImageRequestDisplay* display) noexcept override;
    HRESULT putref_MapServer(IMapServer* server) noexcept override;
    HRESULT put_ParentLayer(IQuorvel* parent) noexcept override;
    HRESULT put_StateFlag1(VARIANT_BOOL flag) noexcept override { return Store(inCachedGroup_, flag); }
    HRESULT get_StateFlag1(VARIANT_BOOL* flag) noexcept override { return Answer(flag, inCachedGroup_); }
    HRESULT get_StateFlag2(VARIANT_BOOL* flag) noexcept override { return Answer(flag, hasLayerCache_); }
    HRESULT putref_Extent(IEnvelope* extent) noexcept override { return Store(fullExtent_, extent); }
    HRESULT put_StateFlag2(VARIANT_BOOL flag) noexcept override { return Store(hasLayerCache_, flag); }
    HRESULT Disconnect() noexcept override;
    HRESULT get_LayerInfo(IServerLayerInfo** info) noexcept override { return Answer(info, layerInfo_); }

    HRESULT get_Name(BSTR* name) noexcept override { return AnswerLoaded(name, name_); }
    HRESULT get_Valid(VARIANT_BOOL* valid) noexcept override { return Answer(valid, layerDescription_ != nullptr); }
    HRESULT get_LayerExtent(IEnvelope** extent) noexcept override;
    HRESULT get_MinimumScale(double* scale) noexcept override { return AnswerScale(scale, minimumScale_); }
    HRESULT put_MinimumScale(double) noexcept override { return S_FALSE; }
    HRESULT get_MaximumScale(double* scale) noexcept override { return AnswerScale(scale, maximumScale_); }
    HRESULT put_MaximumScale(double) noexcept override { return S_FALSE; }
    HRESULT put_Visible(VARIANT_BOOL visible) noexcept override;
    HRESULT put_ShowPointText(VARIANT_BOOL) noexcept override { return S_FALSE; }
    HRESULT get_PointText(double, double, double, BSTR* text) noexcept override { return Clear(text, S_FALSE); }
    HRESULT get_CacheFlag(VARIANT_BOOL* flag) noexcept override { return Answer(flag, false); }
    HRESULT put_CacheFlag(VARIANT_BOOL) noexcept override { return S_FALSE; }
    HRESULT get_DrawPhases(long* phases) noexcept override { return Clear(phases, E_NOTIMPL); }
    HRESULT putref_SpatialReference(ISpatialReference* reference) noexcept override;
    HRESULT Draw(long, IDisplay*, ITrackCancel*) noexcept override { return S_FALSE; }
    HRESULT get_ScaleRangeReadOnly(VARIANT_BOOL* readOnly) noexcept override { return Answer(readOnly, true); }
    HRESULT putref_LayerExtent(IEnvelope* extent) noexcept override { return Store(layerExtent_, extent); }
    HRESULT put_DrawingPropsChanged(VARIANT_BOOL changed) noexcept override;

    HRESULT get_SpatialReference(ISpatialReference** out) noexcept override { return Answer(out, serverReference_); }
    HRESULT get_Extent(IEnvelope** extent) noexcept override;
    HRESULT ExpandForSymbols(IDisplay* display, IEnvelope* region) noexcept override;

    HRESULT get_Count(long* count) noexcept override;
    HRESULT get_Layer(long index, ILayer** layer) noexcept override;
    HRESULT get_CompositeFlag(VARIANT_BOOL* flag) noexcept override { return Answer(flag, compositeFlag_); }
    HRESULT put_CompositeFlag(VARIANT_BOOL flag) noexcept override { return Store(compositeFlag_, flag); }
    HRESULT SetVisibleSublayers(VARIANT_BOOL show, ILongArray* ids) noexcept override;

    HRESULT get_LegendGroupCount(long* count) noexcept override;
    HRESULT get_LegendGroup(long index, ILegendGroup** group) noexcept override;
    HRESULT get_LegendItem(IUnknown** item) noexcept override { return Answer(item, legendItem_); }
    HRESULT get_LegendFlag(VARIANT_BOOL* flag) noexcept override { return Answer(flag, false); }
    HRESULT put_LegendFlag(VARIANT_BOOL) noexcept override { return S_OK; }

    HRESULT get_PreviousMinimumScale(double* out) noexcept override { return AnswerLoaded(out, previousMinimumScale_); }
    HRESULT get_PreviousMaximumScale(double* out) noexcept override { return AnswerLoaded(out, previousMaximumScale_); }
    HRESULT get_Description(BSTR* description) noexcept override { return AnswerLoaded(description, description_); }
    HRESULT put_Description(BSTR description) noexcept override { return Store(description_, description); }
    HRESULT get_PropertiesEditable(VARIANT_BOOL* editable) noexcept override;
    HRESULT get_GeneralFlag(VARIANT_BOOL* flag) noexcept override { return Answer(flag, true); }
    HRESULT get_ReadOnly(VARIANT_BOOL* readOnly) noexcept override { return Answer(readOnly, true); }

    HRESULT get_HasTimeInfo(VARIANT_BOOL* hasTime) noexcept override { return Answer(hasTime, HasTime()); }
    HRESULT get_UseTime(VARIANT_BOOL* use) noexcept override { return Answer(use, time_.useTime); }
    HRESULT put_UseTime(VARIANT_BOOL use) noexcept override { return ChangeDrawing(time_.useTime, use); }
    HRESULT get_TimeReference(IUnknown** reference) noexcept override;
    HRESULT get_TimeExtent(ITimeExtent** extent) noexcept override;
    HRESULT get_HasLiveData(VARIANT_BOOL* live) noexcept override { return Answer(live, false); }
    HRESULT put_HasLiveData(VARIANT_BOOL) noexcept override { return S_OK; }

    HRESULT put_TimeDataCumulative(VARIANT_BOOL on) noexcept override { return ChangeDrawing(time_.cumulative, on); }
    HRESULT get_TimeDataCumulative(VARIANT_BOOL* on) noexcept override { return Answer(on, time_.cumulative); }
    HRESULT put_TimeInterval(double) noexcept override { return E_NOTIMPL; }
    HRESULT get_TimeInterval(double* interval) noexcept override;
    HRESULT put_TimeIntervalUnits(long) noexcept override { return E_NOTIMPL; }
    HRESULT get_TimeIntervalUnits(long* units) noexcept override;
    HRESULT put_TimeOffset(double offset) noexcept override { return ChangeDrawing(time_.offset, offset); }
    HRESULT get_TimeOffset(double* offset) noexcept override { return Answer(offset, time_.offset); }
    HRESULT put_TimeOffsetUnits(long units) noexcept override { return ChangeDrawing(time_.offsetUnits, units); }
    HRESULT get_TimeOffsetUnits(long* units) noexcept override { return Answer(units, time_.offsetUnits); }

protected:
    bool Refuses(REFIID iid) const noexcept override
    {
        return !groupLayer_ && IsOneOf<ICompositeLayer, ICompositeLayer2, IIdentifyGroup>(iid);
    }

    // For a question to the server about this layer, as it is set now.
    RequestContext Context();
    // The same, with the transformation to the host's datum.
    RequestContext ProjectedContext();
    HRESULT AnswerSearchFields(VARIANT* fields) noexcept;

    ComPtr<IServerLayerInfo> layerInfo_;
    String displayField_;
    VARIANT_BOOL popupFlag_ = VARIANT_FALSE;
    long popupValue_ = 0;

private:
    ComPtr<IQuorvelImpl2> Parent() const noexcept { return As<IQuorvelImpl2>(parent_); }
    ComPtr<IMapServerInfo> MapServerInfo() const;
    ComPtr<IMapLayerTimeInfo> TimeInfo() const noexcept { return As<IMapLayerTimeInfo>(layerInfo_); }
    bool HasTime() const noexcept { return TryGet(TimeInfo(), &IMapLayerTimeInfo::get_HasTime); }
    bool ParentHasMapCache() const noexcept { return TryGet(Parent(), &IQuorvelImpl::get_HasMapCache); }
    void NotifyDrawingPropertiesChanged() noexcept;
    void DropParentImages() noexcept;
    HRESULT CheckOptionsAllowed() const noexcept;
    HRESULT AnswerScale(double* out, const double& scale) noexcept;

    HRESULT LoadServerLayerInfo() noexcept;
    void ReadLayerInfo();
    void ReadDefaultDescription();
    void ReadLayerCacheFlag();
    void RebuildChildren(IArray* layerInfos);

    void EnsureLegend();
    void FetchLegend(IArray* serverGroups);
    void SaveLegend(StreamWriter& out) const;
    void LoadLegend(StreamReader& in);

    template <class Out, class T>
    HRESULT AnswerLoaded(Out* out, const T& field) noexcept
    {
        LoadServerLayerInfo();
        return Answer(out, field);
    }

    // For a setting that the parent's kept images show, but that asks for no redraw.
    template <class T>
    HRESULT ChangeDrawing(T& field, T value) noexcept
    {
        if (std::exchange(field, value) != value)
            DropParentImages();
        return S_OK;
    }

    template <class T>
    static HRESULT Clear(T* out, HRESULT result) noexcept
    {
        RETURN_IF_FAILED(ClearOut(out));
        return result;
    }

    IQuorvel* parent_ = nullptr;
    ComPtr<IMapServer> mapServer_;
    String mapName_;
    ComPtr<IMapRequestDescription> mapRequest_;
    ComPtr<IImageRequestDisplay> imageDisplay_;
    ComPtr<IServerLayerDescription> layerDescription_ = Create<IServerLayerDescription>(CLSID_ServerLayerDescription);
    SublayerTree children_;
    bool initialised_ = false;
    bool claimed_ = false;

    long layerId_ = -1;
    bool groupLayer_ = false;
    VARIANT_BOOL compositeFlag_ = VARIANT_FALSE;
    VARIANT_BOOL hasLayerCache_ = VARIANT_FALSE;
    VARIANT_BOOL inCachedGroup_ = VARIANT_FALSE;
    String description_;
    double previousMinimumScale_ = 0;
    double previousMaximumScale_ = 0;
    ComPtr<IEnvelope> layerExtent_;
    ComPtr<IEnvelope> fullExtent_;
    ComPtr<ISpatialReference> serverReference_;
    std::optional<Variant> searchFields_;

    VARIANT_BOOL option1Supported_ = VARIANT_FALSE;
    VARIANT_BOOL option1_ = VARIANT_FALSE;
    VARIANT_BOOL option2Supported_ = VARIANT_FALSE;
    VARIANT_BOOL option2_ = VARIANT_FALSE;
    String layerDescriptionText_;
    String definitionExpression_;
    LayerTimeOptions time_;

    // The legend built from the server's, and the one that is handed out and saved.
    ComPtr<ILegendGroupCollection> fetchedLegend_;
    ComPtr<ILegendGroupCollection> keptLegend_;
    ComPtr<IUnknown> legendItem_;
    VARIANT_BOOL legendVisible_ = VARIANT_FALSE;
};

// The server layer descriptions of the sublayers, brought up to date.
ComPtr<IArray> CollectLayerDescriptions(const Sublayers& sublayers);
