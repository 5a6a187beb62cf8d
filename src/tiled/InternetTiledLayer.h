/*
 * Shows a provider's tiles as a map layer and answers for them through the layer, dataset,
 * publishing and security interfaces. A provider and a layer id identify the source, the members
 * hold its grid, image format and extents, and a TiledDrawing owns the cache, dataset and
 * renderer. Simple getters answer straight from these members, so before a connection they have
 * little or nothing to give. Public methods are noexcept and report by HRESULT, while part of the
 * private helpers throw.
 */
#pragma once

#include "layer/TrackedLayer.h"
#include "platform/Display.h"
#include "platform/RasterName.h"
#include "plexa/ClassIds.h"
#include "plexa/Tiled.h"
#include "tilecache/TiledDrawing.h"

// Shows one layer of a tile provider, through a cache folder that all layers of that service share.
class InternetTiledLayer final
    : public Extends<TrackedLayer, IDocumentVersionSupport, IRasterResamplingControl, FixedRasterDataset, IDataLayer,
                     IPublishLayer, IReadOnly, ILayerNotRepairable, ISecureLayer2, IInternetTiledLayer,
                     IInternetTiledLayerImpl, ILayerAttribution>
{
public:
    static constexpr ClassInfo info{L"InternetTiledLayer", CLSID_InternetTiledLayer};
    InternetTiledLayer() : Extends(info, LayerIcons{IDB_TILED_LAYER_SMALL, IDB_TILED_LAYER_LARGE}) {}

    // IInternetTiledLayer
    HRESULT Connect(IInternetLayerProvider* provider, long id) noexcept override;
    // Until a connection sets another id, layerId_ holds noProviderLayer.
    HRESULT get_LayerID(long* id) noexcept override;
    HRESULT get_Provider(IInternetLayerProvider** provider) noexcept override
    {
        return AnswerIfAny(provider, provider_);
    }

    // IInternetTiledLayerImpl
    HRESULT get_Raster(IUnknown** raster) noexcept override { return AnswerIfAny(raster, drawing_.Raster()); }
    // The renderer belongs to drawing_ and is replaced when that is rebuilt, so a caller that
    // keeps it may hold an outdated one.
    HRESULT get_Renderer(IUnknown** renderer) noexcept override { return AnswerIfAny(renderer, drawing_.Renderer()); }
    HRESULT get_TileImageInfo(IUnknown** images) noexcept override { return AnswerIfAny(images, imageInfo_); }
    HRESULT get_TileCacheInfo(IUnknown** grid) noexcept override { return AnswerIfAny(grid, cacheInfo_); }
    HRESULT ResetTileCache() noexcept override;
    HRESULT put_AccessChecked(VARIANT_BOOL checked) noexcept override { return Store(accessChecked_, checked); }
    HRESULT get_AccessChecked(VARIANT_BOOL* checked) noexcept override { return Answer(checked, accessChecked_); }
    // Fails with E_FAIL while drawing_ has no cache.
    HRESULT QueryTileCache(BSTR* folder) noexcept override { return drawing_.GetFolder(folder); }
    HRESULT get_CacheMode(CacheMode* mode) noexcept override { return Answer(mode, cacheMode_); }
    HRESULT put_CacheMode(CacheMode mode) noexcept override;
    HRESULT put_AccessOption(VARIANT_BOOL option) noexcept override
    {
        // Only VARIANT_TRUE, which is -1, turns the option on; a caller that passes 1 turns it
        // off. The setter for accessChecked_ stores its value without this comparison.
        return Store(accessOption_, option == VARIANT_TRUE);
    }
    HRESULT get_AccessOption(VARIANT_BOOL* option) noexcept override { return Answer(option, accessOption_); }

    // ILayer and IGeoDataset
    HRESULT get_Name(BSTR* name) noexcept override { return TrackedLayer::get_Name(name); }
    HRESULT get_Valid(VARIANT_BOOL* valid) noexcept override;
    HRESULT get_LayerExtent(IEnvelope** extent) noexcept override;
    HRESULT putref_SpatialReference(ISpatialReference* reference) noexcept override;
    HRESULT Draw(long phase, IDisplay* display, ITrackCancel* cancel) noexcept override;
    HRESULT get_SpatialReference(ISpatialReference** reference) noexcept override;
    HRESULT get_Extent(IEnvelope** extent) noexcept override;

    // ILayerEffects and IRasterResamplingControl
    HRESULT put_Transparency(short percent) noexcept override;
    HRESULT get_ResamplingType(long* type) noexcept override { return Answer(type, resamplingType_); }
    HRESULT put_ResamplingType(long type) noexcept override;

    // IDataset and IDataLayer
    HRESULT get_FullName(IName** name) noexcept override { return get_DataSourceName(name); }
    HRESULT get_Workspace(IWorkspace** workspace) noexcept override;
    HRESULT get_DataSourceName(IName** name) noexcept override;
    HRESULT putref_DataSourceName(IName* name) noexcept override;
    HRESULT get_DataSourceSupported(IName* name, VARIANT_BOOL* supported) noexcept override;
    // An overload for data source names, apart from the Connect above that takes a provider and a
    // layer id.
    HRESULT Connect(IName* name, VARIANT_BOOL* connected) noexcept override;
    // Succeeds with a null BSTR, which by COM custom means an empty string.
    HRESULT get_SourceText(BSTR* text) noexcept override { return ClearOut(text); }
    HRESULT Reserved() noexcept override { return S_OK; }

    // IPublishLayer
    HRESULT get_SupportsPublishing(VARIANT_BOOL* supported) noexcept override { return Answer(supported, true); }
    HRESULT get_DataSourceType(BSTR* type) noexcept override;
    HRESULT get_DataValid(VARIANT_BOOL* valid) noexcept override
    {
        // Tells whether a dataset has been built, without regard to valid_.
        return Answer(valid, drawing_.Dataset() != nullptr);
    }
    HRESULT get_DataDetails(BSTR prefix, BSTR* text) noexcept override;
    HRESULT ReservedForPublishing() noexcept override { return S_OK; }

    // IReadOnly, ISecureLayer2 and ILayerAttribution
    HRESULT get_ReadOnly(VARIANT_BOOL* readOnly) noexcept override { return Answer(readOnly, true); }
    HRESULT ClearCredentials(VARIANT_BOOL) noexcept override;
    HRESULT get_IsSecured(VARIANT_BOOL* secured) noexcept override;
    HRESULT get_AttributionText(IEnvelope* extent, double scale, long, BSTR* text) noexcept override;

    // IPersistStream and IDocumentVersionSupport
    HRESULT Save(IStream* stream, BOOL clearDirty) noexcept override;
    HRESULT Load(IStream* stream) noexcept override;
    HRESULT get_SupportsDocumentVersion(long version, VARIANT_BOOL* supported) noexcept override;
    HRESULT GetObjectForDocumentVersion(long, IUnknown** substitute) noexcept override;

private:
    // T is deduced from the out pointer alone, because type_identity_t takes the object out of
    // deduction. For get_Renderer T is IUnknown, so the renderer pointer converts to its base;
    // without this the two arguments would give different types and the call would not compile. A
    // ComPtr member converts the same way.
    template <class T>
    static HRESULT AnswerIfAny(T** out, std::type_identity_t<T>* object) noexcept
    {
        return object ? Answer(out, object) : AnswerNothing(out);
    }

    // The provider's further operations; a provider need not have them.
    ComPtr<IInternetLayerProviderImpl> ProviderImpl() const noexcept
    {
        // Callers must test the result for null before they use it.
        return As<IInternetLayerProviderImpl>(provider_);
    }
    bool AllowsPermanentCache() const noexcept;

    // The provider comes by value, so it stays alive during the call even if provider_ is replaced
    // meanwhile. The helpers from here to DrawTiles are noexcept: where they use the throwing ones
    // below, they must catch, since an exception that leaves a noexcept function ends the program.
    HRESULT ConnectTo(ComPtr<IInternetLayerProvider> provider, long id) noexcept;
    HRESULT InitFromProvider() noexcept;
    // Has no result, so a caller cannot learn from it that the refresh failed.
    void RefreshIfProviderChanged() noexcept;
    HRESULT PrepareCacheFolder(String& folder) noexcept;
    HRESULT DrawTiles(IDisplay* display, ITrackCancel* cancel) noexcept;

    // These throw.
    void CheckAccess() const;
    void ReadTilingScheme();
    void ReadLayerProperties();
    // TiledDrawing needs its steps in order: cache, dataset, reader, renderer. Its setters do
    // nothing while their object is missing, so transparency, resampling and the like must be
    // applied after the objects exist, and again after each rebuild.
    void BuildDrawing(const String& folder);
    void ApplyTileClip();
    // A reader made under another cache mode is out of date, which readerDirty_ records.
    void ReplaceReader();
    ComPtr<IEnvelope> ComputeExtent() const;

    // Null until a provider is connected.
    ComPtr<IInternetLayerProvider> provider_;
    long layerId_ = noProviderLayer;
    bool valid_ = false;

    String cacheKey_;
    ComPtr<ITileCacheInfo> cacheInfo_;
    ComPtr<ITileImageInfo> imageInfo_;
    ComPtr<ISpatialReference> tileSpatialReference_;
    ComPtr<IEnvelope> fullExtent_;
    ComPtr<IEnvelope> initialExtent_;
    ComPtr<IColor> color_;
    // Starts empty, and its accessors return null until the objects are created, so uses of them
    // need a null test.
    TiledDrawing drawing_;

    ComPtr<IEnvelope> storedExtent_;
    short reserved_ = 0;
    // Kept in the layer as well as in the renderer, so the choice outlives a renderer that is
    // replaced and can be read without one.
    long resamplingType_ = Resampling::Bilinear;
    // Starts as not checked; put_AccessChecked lets a caller change it from outside.
    VARIANT_BOOL accessChecked_ = VARIANT_FALSE;
    bool accessOption_ = true;
    // Permanent is only the starting value; AllowsPermanentCache is a separate question.
    CacheMode cacheMode_ = CacheMode::Permanent;
    // The cache mode has changed since the reader was made.
    bool readerDirty_ = false;
};
