/*
 * Turns tile addresses into request URLs for one WMTS layer and describes the tiling grid they
 * belong to. Connect opens the server behind a connection name, selects the layer and fills
 * request_; from this and a tile matrix set the tiling scheme is built. A changed setting drops
 * the scheme, and the next get_TilingScheme builds it anew. The reason for a missing scheme or a
 * failed connection stays in problem_ as text.
 */
#pragma once

#include "platform/Layer.h"
#include "platform/TiledRaster.h"
#include "plexa/ClassIds.h"
#include "plexa/Wmts.h"
#include "tiled/TileBounds.h"
#include "tiled/providers/ProviderBase.h"
#include "tiled/wmts/TileRequest.h"

// The tiles of one layer of a WMTS service. A loaded provider draws from its stored scheme, and asks the service only
// when it needs its description.
class WMTSLayerProvider final
    : public Extends<ProviderBaseWith<IWMTSLayerProvider>, SavedFromDocumentVersion<5>, IPublishLayer>,
      public TileBounds
{
public:
    static constexpr ClassInfo info{L"WMTSLayerProvider", CLSID_WMTSLayerProvider};
    static constexpr long layerId = 0;
    // Indexed by document version: 0 to 4 do not hold this class, and 5 writes stream version 1,
    // the number that Load passes to ReadVersion.
    static constexpr short saveVersions[] = {notSaved, notSaved, notSaved, notSaved, notSaved, 1};
    WMTSLayerProvider();

    HRESULT get_Title(BSTR* title) noexcept { return Answer(title, title_); }
    // Why the provider has no tiling scheme, for the failures that its operations do not pass on.
    const String& Problem() const noexcept { return problem_; }

    HRESULT Connect(IWMTSConnectionName* name) noexcept override;
    HRESULT get_ServiceDescription(IUnknown** description) noexcept override;
    HRESULT get_ConnectionName(IWMTSConnectionName** name) noexcept override { return Answer(name, connectionName_); }
    HRESULT get_LayerIdentifier(BSTR* identifier) noexcept override { return Answer(identifier, request_.layer); }
    // Values are merged by name, and the scheme is dropped even if they are equal to the held
    // ones.
    HRESULT put_Dimensions(IPropertySet* dimensions) noexcept override;
    HRESULT get_Dimensions(IPropertySet** dimensions) noexcept override;
    // Like put_Option and put_Style, this refuses null and, on a real change, drops the scheme and
    // marks the provider as changed.
    HRESULT put_TileMatrixSet(BSTR set) noexcept override { return ChangeSetting(request_.tileMatrixSet, set); }
    HRESULT get_TileMatrixSet(BSTR* set) noexcept override { return Answer(set, request_.tileMatrixSet); }
    HRESULT get_Option(BSTR* option) noexcept override { return Answer(option, option_); }
    HRESULT put_Option(BSTR option) noexcept override { return ChangeSetting(option_, option); }
    HRESULT put_Style(BSTR style) noexcept override { return ChangeSetting(request_.style, style); }
    HRESULT get_Style(BSTR* style) noexcept override { return Answer(style, request_.style); }

    HRESULT get_LayerName(long id, BSTR* name) noexcept override;
    HRESULT get_ResamplingType(long, long* type) noexcept override { return Answer(type, Resampling::Bilinear); }
    HRESULT get_TilingScheme(long id, ITilingScheme** scheme) noexcept override;
    // Hands out what is held and does not connect. Before a scheme has been built or loaded there
    // is no extent.
    HRESULT get_FullExtent(long, IEnvelope** extent) noexcept override { return Answer(extent, extent_); }
    HRESULT get_IsTransparent(long, VARIANT_BOOL* transparent) noexcept override { return Answer(transparent, true); }
    HRESULT put_Description(BSTR) noexcept override { return S_OK; }
    HRESULT put_CopyrightText(BSTR) noexcept override { return S_OK; }
    HRESULT get_CacheFolderName(BSTR* name) noexcept override { return Answer(name, cacheFolderName_); }
    // A null pointer is tolerated here and answered with S_OK.
    HRESULT get_Culture(BSTR* culture) noexcept override { return culture ? ClearOut(culture) : S_OK; }
    HRESULT put_Culture(BSTR) noexcept override { return S_OK; }
    HRESULT put_SaveCulture(VARIANT_BOOL) noexcept override { return S_OK; }
    HRESULT get_HasChanged(VARIANT_BOOL* changed) noexcept override { return Answer(changed, hasChanged_); }
    HRESULT put_HasChanged(VARIANT_BOOL changed) noexcept override;
    HRESULT GetTileURL(long row, long column, long level, long id, BSTR* url) noexcept override;
    // The tiles outside the chosen set's matrices and its limits, which the service cannot have.
    bool MayHold(const TileAddress& tile) const noexcept override;

    HRESULT Save(IStream* stream, BOOL clearDirty) noexcept override;
    HRESULT Load(IStream* stream) noexcept override;

    HRESULT get_SupportsPublishing(VARIANT_BOOL* supported) noexcept override { return Answer(supported, true); }
    HRESULT get_DataSourceType(BSTR* type) noexcept override { return get_Description(type); }
    // Tries to connect if no service is open, so it can take as long as a request to the server.
    HRESULT get_DataValid(VARIANT_BOOL* valid) noexcept override;
    HRESULT get_DataDetails(BSTR prefix, BSTR* text) noexcept override;
    HRESULT ReservedForPublishing() noexcept override { return S_OK; }

private:
    void Reset();
    bool EnsureConnected() noexcept;
    HRESULT OpenServer() noexcept;
    void SelectLayer();
    HRESULT ReadCapabilities() noexcept;
    HRESULT NoteProblem(HRESULT result) noexcept;
    HRESULT ChangeSetting(String& setting, BSTR value) noexcept;
    String ConnectionProperty(TextView name) const;
    String BuildPublishDetails();

    // Outlives Reset, and is all that EnsureConnected needs to open the service later.
    ComPtr<IWMTSConnectionName> connectionName_;
    // The opened server.
    ComPtr<IWMTSServiceDescription> service_;
    // Null while service_ is set means that the service does not have the wanted layer.
    ComPtr<IWMTSLayerInfo> layerInfo_;
    // Null also after a changed setting, until get_TilingScheme is next called.
    ComPtr<ITilingScheme> scheme_;
    ComPtr<ISpatialReference> spatialReference_;
    ComPtr<IEnvelope> extent_;
    // Mixes what the caller set (style, tile matrix set, dimensions) with what SelectLayer read
    // from the service (addresses, format, version). Both are saved, which lets a loaded provider
    // form URLs at once.
    TileRequest request_;
    // The rows and columns of each level's tiles.
    std::vector<WKSEnvelope> limits_;
    // The service type as the service gives it, or a constant after Load.
    String cacheFolderName_;
    String option_;
    String title_;
    // Emptied when a server is opened and when a scheme is built, so an old reason does not
    // outlast a success.
    String problem_;
    // Saved with the provider, so a change not yet dealt with is still marked after loading.
    VARIANT_BOOL hasChanged_ = VARIANT_FALSE;
};
