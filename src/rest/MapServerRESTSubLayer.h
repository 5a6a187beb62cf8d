/*
 * Joins a mostly read-only layer, a possible group of further sublayers and a client of the map
 * service in one COM object. Its values come from the service through Init or from a stream
 * through Load. Setters for what the service decides answer E_NOTIMPL, while visibility and the
 * time options can be changed locally and flow into later requests. Requests go through the proxy,
 * and the parent adds the time and resolution of the map.
 */
#pragma once

#include "rest/MapServiceLayerBase.h"
#include "rest/ServiceLegend.h"

// One layer of a REST map service. It never draws: its parent puts what it holds into one request for the whole map.
class MapServerRESTSubLayer final
    : public Extends<MapServiceLayerBase<ILayer2, ILayerGeneralProperties2>, ServiceLegend, IReadOnly, ITimeDataDisplay,
                     IMapServerRESTSubLayerImpl, IFind>
{
public:
    static constexpr ClassInfo info{L"MapServerRESTSubLayer", CLSID_MapServerRESTSubLayer};
    MapServerRESTSubLayer() : Extends(info) {}

    // From its item in the service's "layers", and from the layer's own description.
    void Init(MapServerRESTLayer& owner, IJSONObject* serviceLayerItem);
    // The parent has been reset or has ended.
    void ForgetParent() noexcept { parent_ = nullptr; }

    long LayerId() const noexcept { return layerId_; }
    bool IsVisible() const noexcept { return visible_ != VARIANT_FALSE; }
    bool IsShownAt(double scale) const noexcept;
    const String& DefinitionExpression() const noexcept { return definitionExpression_; }
    // Borrowed: the pointer is good only while this layer holds the description, and is null if
    // none was set.
    IJSONObject* WebMapLayer() const noexcept { return webMapLayer_; }
    // Its own time options and those of its visible descendants, by layer id.
    void CollectOwnTimeOptions(IJSONObject* target);

    void SetDefinitionExpression(TextView expression) { definitionExpression_ = expression; }
    void SetWebMapLayer(IJSONObject* description) noexcept { webMapLayer_ = description; }
    void SetTimeOptionsJSON(IJSONObject* options);

    HRESULT put_Name(BSTR) noexcept override { return E_NOTIMPL; }
    HRESULT get_Valid(VARIANT_BOOL* valid) noexcept override;
    HRESULT get_LayerExtent(IEnvelope** extent) noexcept override;
    HRESULT put_Visible(VARIANT_BOOL visible) noexcept override;
    HRESULT get_CacheFlag(VARIANT_BOOL* flag) noexcept override { return Answer(flag, false); }
    HRESULT put_CacheFlag(VARIANT_BOOL) noexcept override { return E_NOTIMPL; }
    // A null display is reported before the missing support, so the two mistakes can be told
    // apart.
    HRESULT Draw(long, IDisplay* display, ITrackCancel*) noexcept override { return display ? E_NOTIMPL : E_POINTER; }
    HRESULT get_ScaleRangeReadOnly(VARIANT_BOOL* readOnly) noexcept override { return Answer(readOnly, true); }
    // Replaces only the extent handed out by get_LayerExtent; get_Extent and the spatial reference
    // still follow extent_.
    HRESULT putref_LayerExtent(IEnvelope* extent) noexcept override { return Store(layerExtent_, extent); }

    HRESULT get_SpatialReference(ISpatialReference** reference) noexcept override;
    HRESULT get_Extent(IEnvelope** extent) noexcept override { return Answer(extent, extent_); }

    HRESULT get_DisplayFlagC(VARIANT_BOOL* flag) noexcept override { return Answer(flag, true); }
    HRESULT put_DrawingPropsChanged(VARIANT_BOOL changed) noexcept override;
    // Accepted without effect, so that a host setting it on all its layers meets no error.
    HRESULT put_EffectsFlag(short) noexcept override { return S_OK; }
    // S_FALSE passes SUCCEEDED, yet tells a caller who looks closely that nothing was changed.
    HRESULT put_Brightness(short) noexcept override { return S_FALSE; }
    HRESULT put_Contrast(short) noexcept override { return S_FALSE; }

    HRESULT get_PropertiesEditable(VARIANT_BOOL* editable) noexcept override;
    HRESULT get_GeneralFlag(VARIANT_BOOL* flag) noexcept override { return Answer(flag, true); }
    HRESULT get_ReadOnly(VARIANT_BOOL* readOnly) noexcept override { return Answer(readOnly, true); }

    HRESULT get_HasTimeInfo(VARIANT_BOOL* hasTime) noexcept override { return Answer(hasTime, hasTimeInfo_); }
    HRESULT put_UseTime(VARIANT_BOOL use) noexcept override;
    HRESULT put_TimeDataCumulative(VARIANT_BOOL cumulative) noexcept override;
    HRESULT get_TimeDataCumulative(VARIANT_BOOL* value) noexcept override { return Answer(value, timeDataCumulative_); }
    HRESULT put_TimeInterval(double) noexcept override { return E_NOTIMPL; }
    HRESULT get_TimeInterval(double* interval) noexcept override { return Answer(interval, timeInterval_); }
    HRESULT put_TimeIntervalUnits(long) noexcept override { return E_NOTIMPL; }
    HRESULT get_TimeIntervalUnits(long* units) noexcept override;
    HRESULT put_TimeOffset(double offset) noexcept override;
    HRESULT get_TimeOffset(double* offset) noexcept override { return Answer(offset, timeOffset_); }
    HRESULT put_TimeOffsetUnits(long units) noexcept override;
    HRESULT get_TimeOffsetUnits(long* units) noexcept override { return Answer(units, timeOffsetUnits_); }

    HRESULT get_ClientSubLayerId(long* id) noexcept override;
    HRESULT putref_ParentLayer(IMapServerRESTLayer* parent) noexcept override;
    HRESULT get_LayerJSON(IJSONObject** description) noexcept override;

    using MapServiceLayerBase::Identify;
    // Declaring this overload would hide those of the base class; the using-declaration above
    // keeps them callable.
    HRESULT Identify(IDisplay* display, IGeometry* shape, ITrackCancel* cancel, IArray** results) noexcept override;
    HRESULT Find(BSTR text, VARIANT_BOOL contains, VARIANT fields, ITrackCancel* cancel,
                 IArray** results) noexcept override;
    HRESULT get_SearchFields(VARIANT* fields) noexcept override;
    HRESULT get_DisplayField(BSTR* field) noexcept override { return Answer(field, displayField_); }

    HRESULT Load(IStream* stream) noexcept override;
    HRESULT Save(IStream* stream, BOOL clearDirty) noexcept override;

private:
    void FinalRelease() noexcept override;
    bool Refuses(REFIID iid) const noexcept override;
    void BuildChildren() override;
    void BuildLegend() override;

    // Reads through get_LayerJSON and therefore needs proxy_. Callers fall back to defaults for
    // members that they do not find.
    ComPtr<IJSONObject> LayerDescription();
    void InitFromServiceLayerItem(IJSONObject* item);
    void InitFromLayerJSON(IJSONObject* layer);
    long LegendLayerId() const;

    // Field is deduced from both the reference and the value, so the two must have exactly the
    // same type. Member may differ, as JSON needs a boolean or text where the field holds a
    // VARIANT_BOOL or a number.
    template <class Field, class Member>
    HRESULT PutTimeOption(Field& field, Field value, TextView name, const Member& member) noexcept;

    ComPtr<IJSONObject> BuildIdentifyParameters(IDisplay* display);
    // True means that the parameters now describe the layer in full, and the caller must not add
    // layers, layerDefs or time options.
    bool AddDynamicLayer(IJSONObject* parameters) const;
    void AddDefinitionExpression(IJSONObject* parameters) const;
    void AddOwnTimeOptions(IJSONObject* parameters);
    using ResultMaker = std::function<ComPtr<IUnknown>(IJSONObject* row, long position)>;
    // Turns each result row into an object through make, which must accept a null row.
    HRESULT SendQuery(TextView operation, IJSONObject* parameters, const ResultMaker& make, IArray** results);

    // Not counted: the parent owns its sublayers, and tells them when it goes.
    MapServerRESTLayer* parent_ = nullptr;
    // Stays -1 until an item or a stream gives the id. Requests name the layer by it, and it is
    // the key of its time options.
    long layerId_ = -1;
    // Taken from the description or the stream, not from the children, because those are built
    // only when wanted. It decides whether the composite interfaces are offered and whether
    // Identify does anything.
    VARIANT_BOOL hasSubLayers_ = VARIANT_FALSE;
    String definitionExpression_;
    String displayField_;
    // Unset means not asked yet; an empty Variant inside means asked, with no field found. The
    // difference saves a second request.
    std::optional<Variant> searchFields_;
    // The service's extent, also the source of the spatial reference. layerExtent_ starts as a
    // clone of it and may be replaced.
    ComPtr<IEnvelope> extent_;
    ComPtr<IEnvelope> layerExtent_;
    // Null unless a web map's description was set or loaded. It supplies the dynamic layer in
    // requests, the client id and the legend's layer id.
    ComPtr<IJSONObject> webMapLayer_;

    // Visibility of the first legend group: Save refreshes it from the group, and BuildLegend
    // passes it on when the group is made anew.
    VARIANT_BOOL legendGroupState_ = VARIANT_FALSE;
    // The collection is empty only for want of an answer.
    bool legendUnanswered_ = false;

    VARIANT_BOOL hasTimeInfo_ = VARIANT_FALSE;
    VARIANT_BOOL timeDataCumulative_ = VARIANT_FALSE;
    double timeInterval_ = 0;
    long timeIntervalUnits_ = 0;
    double timeOffset_ = 0;
    long timeOffsetUnits_ = 0;
    // Null until an option is first set or loaded. Whoever changes one of the mirrored fields has
    // to change this too, or the service is asked for something else than the getters report.
    ComPtr<IJSONObject> timeOptions_;

    // Only kept for documents.
    short storedFlag1_ = 0;
    short storedFlag2_ = 0;
    String storedText_;

    const KnownObject<IMapServerRESTSubLayerImpl> known_{this};
};
