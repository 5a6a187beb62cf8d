/*
 * Declares a layer that joins a proxy for the service, a table of sublayers and two ways of
 * drawing. Connecting creates the proxy, then fills the traits, extents and capabilities from the
 * service's JSON and may set up the tiles. Draw picks tiles or export from that state, and
 * exported images are kept in images_ for the next draw. Whatever changes the export request must
 * drop those images. Reset undoes a connection and runs before a new one and at the final release.
 */
#pragma once

#include "layer/DynamicImages.h"
#include "layer/LayerTimeDisplay.h"
#include "layer/MapServicePublishing.h"
#include "plexa/Tiled.h"
#include "rest/MapServiceLayerBase.h"
#include "tilecache/TiledDrawing.h"

#include <map>
#include <set>

// A map service reached over REST. It draws exported images, or tiles when the service has one cache for the whole map.
class MapServerRESTLayer final
    : public Extends<MapServiceLayerBase<ILayer, ILayerGeneralProperties>, IRESTServiceLayerImpl, IDataLayer2,
                     MapServicePublishing, IServiceLayerImageFormat, ISecureLayer2, ICachedQuorvel,
                     IRasterResamplingControl, ILayerSymbologyExtents, LayerTimeDisplay, IMapServerRESTLayer,
                     IMapServerRESTLayerImpl>
{
public:
    static constexpr ClassInfo info{L"MapServerRESTLayer", CLSID_MapServerRESTLayer};
    MapServerRESTLayer();
    ~MapServerRESTLayer() override;

    // For the sublayers. An id has one sublayer, made when it is first wanted; null for an id that the service lacks.
    MapServerRESTSubLayer* CreateSubLayer(long layerId);
    // The set holds bare pointers and no references. A sublayer has to detach before it is
    // destroyed, or Reset would call ForgetParent on a dead object. Attaching twice leaves one
    // entry.
    void Attach(MapServerRESTSubLayer& subLayer) { attached_.insert(std::addressof(subLayer)); }
    // Detaching a sublayer that is not in the set does nothing, so it may also be called after
    // Reset has emptied the set.
    void Detach(MapServerRESTSubLayer& subLayer) noexcept { attached_.erase(std::addressof(subLayer)); }
    // The next export draw then finds no image for its view and asks the service again.
    void DropImages() noexcept { images_.Clear(); }
    // Borrowed, and null before a connection, after a failed one and after Reset. Callers have to
    // test it.
    IMapServerRESTImpl* Proxy() const noexcept { return proxy_; }
    // Before the first export this is the default of an ImageView.
    double LastDpi() const noexcept { return lastDpi_; }
    // The time that an export of the display sends; without a display, that of the last export. Null while the layer
    // leaves time out.
    ComPtr<ITimeValue> RequestTime(IDisplay* display) const;
    // ReadServiceJSON sets up the tiles only when this is true. Otherwise a new connection takes
    // the service's scale range.
    bool HasSingleFusedCache() const noexcept;

    HRESULT InitFromJSON(IJSONObject* webMapLayer, BSTR* warnings) noexcept override;
    HRESULT putref_ConnectionProperties(IUnknown* properties) noexcept override;
    HRESULT Connect(BSTR url) noexcept override;
    HRESULT get_Transparent(VARIANT_BOOL* transparent) noexcept override { return Answer(transparent, transparent_); }
    HRESULT put_Transparent(VARIANT_BOOL transparent) noexcept override;
    // A scale of 0 or less is stored like any other, but BuildExportParameters then leaves
    // mapScale out of the request.
    HRESULT put_MapScale(double scale) noexcept override { return ChangeRequest(mapScale_, scale); }

    HRESULT get_Valid(VARIANT_BOOL* valid) noexcept override { return get_DataValid(valid); }
    // This is the initial extent as read from the service, whereas get_Extent gives the full
    // extent projected to the output reference.
    HRESULT get_LayerExtent(IEnvelope** extent) noexcept override { return Answer(extent, initialExtent_); }
    HRESULT putref_SpatialReference(ISpatialReference* reference) noexcept override;
    HRESULT Draw(long phase, IDisplay* display, ITrackCancel* cancel) noexcept override;
    HRESULT get_SpatialReference(ISpatialReference** reference) noexcept override;
    HRESULT get_Extent(IEnvelope** extent) noexcept override;
    HRESULT ExpandForSymbols(IDisplay* display, IEnvelope* region) noexcept override;

    HRESULT put_Transparency(short percent) noexcept override;
    HRESULT put_Brightness(short value) noexcept override;
    HRESULT put_Contrast(short value) noexcept override;
    HRESULT get_DisplayFlagC(VARIANT_BOOL* flag) noexcept override;
    HRESULT get_ResamplingType(long* type) noexcept override { return Answer(type, resamplingType_); }
    HRESULT put_ResamplingType(long type) noexcept override;

    // Turning time on or off changes which parameters an export sends, so it goes through
    // ChangeRequest.
    HRESULT put_UseTime(VARIANT_BOOL use) noexcept override { return ChangeRequest(useTime_, use); }
    HRESULT get_HasLiveData(VARIANT_BOOL* live) noexcept override { return Answer(live, hasLiveData_); }
    // Not part of the export request, so the images at hand stay valid and a plain Store is
    // enough.
    HRESULT put_HasLiveData(VARIANT_BOOL live) noexcept override { return Store(hasLiveData_, live); }

    HRESULT get_ImageFormatCount(long* count) noexcept override { return Answer(count, service_.imageFormats.size()); }
    HRESULT get_ImageFormat(long index, long* format) noexcept override;
    HRESULT get_CurrentImageFormat(long* format) noexcept override { return Answer(format, currentImageFormat_); }
    HRESULT put_CurrentImageFormat(long format) noexcept override;

    HRESULT get_DataSourceName(IName** name) noexcept override;
    HRESULT putref_DataSourceName(IName* name) noexcept override;
    HRESULT get_DataSourceSupported(IName* name, VARIANT_BOOL* supported) noexcept override;
    HRESULT Connect(IName* name, VARIANT_BOOL* connected) noexcept override;
    HRESULT get_SourceText(BSTR* text) noexcept override { return Answer(text, L""); }
    HRESULT Reserved() noexcept override { return E_NOTIMPL; }
    HRESULT ReleaseConnections() noexcept override { return E_NOTIMPL; }
    HRESULT ReservedFlag(IUnknown*, VARIANT_BOOL* flag) noexcept override { return Answer(flag, false); }
    HRESULT ClearCredentials(VARIANT_BOOL unused) noexcept override;
    HRESULT get_IsSecured(VARIANT_BOOL* secured) noexcept override;

    HRESULT get_DataValid(VARIANT_BOOL* valid) noexcept override;

    HRESULT get_CacheInfo(IUnknown** tiling) noexcept override;
    HRESULT get_HasMapCache(VARIANT_BOOL* hasCache) noexcept override;
    HRESULT get_CacheRasterDataset(IUnknown** dataset) noexcept override;
    // Without a cache there is nothing to reset, and the call succeeds.
    HRESULT RefreshCache() noexcept override { return tiles_.Cache() ? tiles_.Cache()->ResetCache() : S_OK; }
    HRESULT get_CacheInfoItem(IUnknown** tileImages) noexcept override;
    HRESULT get_TileCache(BSTR* folder) noexcept override { return tiles_.GetFolder(folder); }
    HRESULT get_LocalCacheMode(long* mode) noexcept override { return Answer(mode, localCacheMode_); }
    HRESULT put_LocalCacheMode(long mode) noexcept override;
    HRESULT get_HasMultiLayerCache(VARIANT_BOOL* hasCache) noexcept override { return Answer(hasCache, false); }
    HRESULT get_ClientCachingAllowed(VARIANT_BOOL* allowed) noexcept override { return Answer(allowed, true); }
    HRESULT put_CheckCachedInfo(VARIANT_BOOL check) noexcept override;
    HRESULT get_CheckCachedInfo(VARIANT_BOOL* check) noexcept override { return Answer(check, checkCachedInfo_); }
    HRESULT ClearImageCache() noexcept override;
    HRESULT get_CacheTiledMapServer(IUnknown** server) noexcept override;

    using MapServiceLayerBase::Identify;
    // The using-declaration is needed because this override would otherwise hide the other
    // Identify overloads of the base class.
    HRESULT Identify(IDisplay* display, IGeometry* shape, ITrackCancel* cancel, IArray** results) noexcept override;

    HRESULT Load(IStream* stream) noexcept override;
    HRESULT Save(IStream* stream, BOOL clearDirty) noexcept override;

private:
    // Stands in for a width or height that the service does not give, or gives as less than 1.
    static constexpr long usualImageLimit = 2048;

    // What the service has said of itself, beyond what the layer's interfaces hold.
    struct ServiceTraits
    {
        // Decides whether AddStaticLayers puts braces around the layer definitions. It is 0 when
        // the service names no version.
        double version = 0;
        // Taken from the address by SetUrl and not from the JSON, so it has to be set after Reset
        // has cleared these traits.
        bool isGPServer = false;
        MapUnits units = MapUnits::Unknown;
        SIZE imageLimit{usualImageLimit, usualImageLimit};
        // The position in this list is the index that get_ImageFormat takes.
        std::vector<MapImageFormat> imageFormats;
    };

    // For a setting that goes into the export request: the images at hand no longer show what is asked for.
    template <class T>
    HRESULT ChangeRequest(T& field, T value) noexcept
    {
        // The comparison must come before Store, which overwrites the old value. Setting a scale
        // of 5000 when it is already 5000 keeps the images and spares a request.
        if (value != field)
            DropImages();
        return Store(field, value);
    }

    // The sublayers may outlive the layer, so Reset makes them forget it while its members still
    // exist.
    void FinalRelease() noexcept override { Reset(); }
    void BuildChildren() override;

    // "message" receives the text for the user when it fails.
    HRESULT ConnectTo(const String& url, String& message);
    void Reset() noexcept;
    void SetUrl(TextView url);
    void CreateProxy();
    // With "loading" true, the scale range and the time settings already in the layer are kept.
    // ConnectTo passes false.
    void ReadServiceJSON(bool loading);
    void ReadExtents();
    void ReadTimeInfo(IJSONObject* timeInfo, bool loading);
    ComPtr<IRequestHandler> RequestHandler() const;
    String UserName() const;

    ComPtr<IJSONArray> TakeDynamicLayers(IJSONArray* webMapLayers);
    void ShowDynamicLayers(IJSONArray* dynamicLayers);
    void ShowOnly(std::span<const long> layerIds);
    void ApplyLayerDefinitions(IJSONArray* webMapLayers);

    HRESULT DrawExported(IDisplay* display, ITrackCancel* cancel);
    String GetImage(const ImageView& view);
    ComPtr<IJSONObject> BuildExportParameters(const ImageView& view);
    bool AddStaticLayers(IJSONObject* parameters);
    // False when no dynamic layer was collected, which BuildExportParameters turns into a failure.
    bool AddDynamicLayers(IJSONObject* parameters);
    String SendExport(IJSONObject* parameters, const ImageView& view);

    // ReadServiceJSON ignores the result, so a failure here must leave the layer able to draw by
    // export.
    HRESULT SetUpTiledDrawing() noexcept;
    void PrepareCacheFolder(ITileCacheInfo* grid);
    void SetNewTileReader();
    void ProjectTiles() noexcept;
    HRESULT DrawTiled(IDisplay* display, ITrackCancel* cancel);

    String ServiceDetails(TextView prefix) override;
    String CacheDetails() const;

    // Compared without regard to case to tell whether a connection is new. Cleared when connecting
    // fails.
    String url_;
    VARIANT_BOOL connected_ = VARIANT_FALSE;
    // Connection properties that came before there was a request handler. ConnectTo takes them out
    // and applies them once the proxy exists.
    ComPtr<IUnknown> pendingConnection_;
    // Carries the user and the password. Reset leaves it alone, so the name outlasts a change of
    // service.
    ComPtr<IServerObjectName> dataSourceName_;
    ServiceTraits service_;
    ComPtr<ISpatialReference> serviceSpatialReference_;
    // Kept in the service's reference and handed out only as a projected copy.
    ComPtr<IEnvelope> fullExtent_;
    ComPtr<IEnvelope> initialExtent_;
    VARIANT_BOOL hasLiveData_ = VARIANT_FALSE;

    // Owns the sublayers made by CreateSubLayer, whereas attached_ only points to them.
    std::map<long, ComPtr<MapServerRESTSubLayer>> allSubLayers_;
    // Every sublayer that points to this layer, also those that a document brought.
    std::set<MapServerRESTSubLayer*> attached_;
    long nextClientSubLayerId_ = 1000;
    // Chooses between dynamicLayers and the layers list in an export. It is separate from
    // supportsDynamicLayers_, which makes Draw choose export over tiles.
    VARIANT_BOOL useDynamicLayers_ = VARIANT_FALSE;

    // Finds images by view alone, so the other settings of a request are not part of the key.
    DynamicImages images_;
    MapImageFormat currentImageFormat_ = MapImageFormat::None;
    VARIANT_BOOL transparent_ = VARIANT_TRUE;
    double mapScale_ = 0;
    double lastDpi_ = ImageView().dpi;
    // Set for each piece before its image is fetched, so that RequestTime can answer without a
    // display.
    ComPtr<ITimeValue> lastTime_;
    String gdbVersion_;

    // Used by Draw only when it has a renderer and the service does not support dynamic layers.
    TiledDrawing tiles_;
    String cacheFolder_;
    CacheMode localCacheMode_ = CacheMode::Permanent;
    bool cacheModeChanged_ = false;
    bool checkCachedInfo_ = true;
    long resamplingType_ = Resampling::Bilinear;

    // Only kept for documents.
    VARIANT_BOOL persistedFlag_ = VARIANT_TRUE;
    short persistedShort_ = 0;
    double persistedDouble1_ = 0;
    double persistedDouble2_ = 0;

    // Declared last, so it is constructed after the other members and destroyed before them.
    const KnownObject<IMapServerRESTLayer> known_{this};
};
