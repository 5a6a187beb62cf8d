#pragma once

#include "layer/BasicLayer.h"
#include "layer/DynamicImages.h"
#include "plexa/ClassIds.h"
#include "plexa/Rest.h"
#include "rest/ServiceLegend.h"
#include "rest/ServiceTime.h"

// An image service, drawn as one exported picture for each view.
class RESTImageServiceLayer final
    : public Extends<EffectsLayer<>, IRESTServiceLayerImpl, ServiceTime, ServiceLegend, SavedFromDocumentVersion<5>>
{
public:
    static constexpr ClassInfo info{L"RESTImageServiceLayer", CLSID_RESTImageServiceLayer};
    RESTImageServiceLayer() : Extends(info) { drawingPropsChanged_ = VARIANT_TRUE; }

    HRESULT InitFromJSON(IJSONObject* webMapLayer, BSTR* warnings) noexcept override;
    HRESULT putref_ConnectionProperties(IUnknown* properties) noexcept override;

    HRESULT get_Valid(VARIANT_BOOL* valid) noexcept override { return Answer(valid, visible_); }
    HRESULT get_LayerExtent(IEnvelope** extent) noexcept override { return Answer(extent, extent_); }
    HRESULT Draw(long phase, IDisplay* display, ITrackCancel* cancel) noexcept override;
    HRESULT get_SpatialReference(ISpatialReference** reference) noexcept override;
    HRESULT get_Extent(IEnvelope** extent) noexcept override { return Answer(extent, extent_); }
    HRESULT get_DisplayFlagC(VARIANT_BOOL* flag) noexcept override { return Answer(flag, true); }
    HRESULT put_UseTime(VARIANT_BOOL use) noexcept override;

    HRESULT Load(IStream* stream) noexcept override;
    HRESULT Save(IStream* stream, BOOL clearDirty) noexcept override;

private:
    void BuildLegend() override;

    IServiceDownload* Connection();
    HRESULT DownloadJSON(TextView url, IJSONObject** answer) noexcept;
    HRESULT Connect(String& warnings);
    void DropService() noexcept;
    void ReadRequestOptions(IJSONObject* webMapLayer, String& warnings);

    String BuildExportParameters(const ImageView& view) const;
    String FetchImage(const ImageView& view);
    String RequestImageLink(TextView request);

    String serviceUrl_;
    // What every export and legend request ends with, percent-encoded; empty until the layer is initialised.
    String extraQuery_;
    MapImageFormat imageFormat_ = MapImageFormat::None;
    // Set once the link in an answer could not be followed.
    bool asksForImageItself_ = false;
    ComPtr<IServiceDownload> connection_;
    ComPtr<IEnvelope> extent_;
    DynamicImages images_;

    // Only kept for documents.
    ComPtr<ISpatialReference> datasetSpatialReference_;
    double persistedDouble1_ = 0;
    double persistedDouble2_ = 0;
};
