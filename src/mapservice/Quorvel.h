#pragma once

#include "layer/DynamicImages.h"
#include "layer/LayerTimeDisplay.h"
#include "layer/MapServicePublishing.h"
#include "layer/TrackedLayer.h"
#include "mapservice/MapServerSublayerBase.h"
#include "mapservice/WithoutPopups.h"
#include "platform/UrlDownload.h"
#include "plexa/ClassIds.h"
#include "tilecache/TiledDrawing.h"

// One map of a map server, drawn as one image or from the service's tiles, with a sublayer for each of its layers.
class Quorvel final
    : public Extends<WithoutPopups<TrackedLayer>, KvURLDownloadHelper, IQuorvel, ICompositeLayer2,
                     SavedFromDocumentVersion<1>, ILayerStatus, MapServicePublishing, IIdentify, IIdentify2,
                     IIdentifyGroup, IQuorvelImpl2, IDataLayer2, ILayerSymbologyExtents, IMapServerGroupLayer,
                     ISecureLayer2, IRasterResamplingControl, ILayerRefreshAdmin, IServiceLayerImageFormat,
                     IIdentifyDisplay, ITimeData2, LayerTimeDisplay, ICachedQuorvel>
{
public:
    static constexpr ClassInfo info{L"Quorvel", CLSID_Quorvel};
    Quorvel();

    // Layer properties: Quorvel.cpp.
    HRESULT get_Valid(VARIANT_BOOL* valid) noexcept override { return Answer(valid, valid_ && mapServer_); }
    HRESULT get_LayerExtent(IEnvelope** extent) noexcept override;
    HRESULT putref_SpatialReference(ISpatialReference* reference) noexcept override;
    HRESULT get_SpatialReference(ISpatialReference** out) noexcept override { return Answer(out, map_.reference); }
    HRESULT get_Extent(IEnvelope** extent) noexcept override;
    HRESULT ExpandForSymbols(IDisplay* display, IEnvelope* region) noexcept override;
    HRESULT get_Count(long* count) noexcept override { return sublayers_.GetCount(count); }
    HRESULT get_Layer(long index, ILayer** layer) noexcept override { return sublayers_.GetLayer(index, layer); }
    HRESULT get_CompositeFlag(VARIANT_BOOL* flag) noexcept override { return Answer(flag, compositeFlag_); }
    HRESULT put_CompositeFlag(VARIANT_BOOL flag) noexcept override { return Store(compositeFlag_, flag); }
    HRESULT SetVisibleSublayers(VARIANT_BOOL show, ILongArray* ids) noexcept override;
    HRESULT put_Transparency(short percent) noexcept override;
    HRESULT put_DrawingPropsChanged(VARIANT_BOOL changed) noexcept override;
    HRESULT get_DisplayFlagC(VARIANT_BOOL* flag) noexcept override;
    HRESULT putref_Status(IUnknown* status) noexcept override { return status ? Store(status_, status) : E_POINTER; }
    HRESULT get_RefreshSupported(VARIANT_BOOL* supported) noexcept override { return Answer(supported, true); }
    HRESULT get_ResamplingType(long* type) noexcept override { return Answer(type, resamplingType_); }
    HRESULT put_ResamplingType(long type) noexcept override;
    HRESULT get_MapBackgroundColor(IColor** color) noexcept override;
    HRESULT putref_MapBackgroundColor(IColor* color) noexcept override;
    HRESULT get_TransparentColor(IColor** color) noexcept override { return Answer(color, transparentColor_); }

    // Connecting: QuorvelConnection.cpp.
    HRESULT ConnectToMapFile(BSTR path, BSTR mapName) noexcept override;
    HRESULT ServerConnect(IServerObjectName* name, BSTR mapName) noexcept override;
    HRESULT ConnectWithProperties(IPropertySet* properties) noexcept override;
    HRESULT Connect(IName* name, VARIANT_BOOL* connected) noexcept override;
    HRESULT ReleaseConnections() noexcept override;
    HRESULT put_MapName(BSTR name) noexcept override { return Store(mapName_, name); }

    // What the service is and offers: QuorvelService.cpp.
    HRESULT GetConnectionInfo(IServerObjectName** name, BSTR* filePath, BSTR* mapName) noexcept override;
    HRESULT get_DataSourceName(IName** name) noexcept override { return Answer(name, As<IName>(serverObjectName_)); }
    HRESULT putref_DataSourceName(IName* name) noexcept override;
    HRESULT get_DataSourceSupported(IName* name, VARIANT_BOOL* supported) noexcept override;
    HRESULT get_SourceText(BSTR* text) noexcept override { return Answer(text, L""); }
    HRESULT Reserved() noexcept override { return E_NOTIMPL; }
    HRESULT ReservedFlag(IUnknown*, VARIANT_BOOL* flag) noexcept override { return Answer(flag, false); }
    HRESULT ClearCredentials(VARIANT_BOOL) noexcept override;
    HRESULT get_IsSecured(VARIANT_BOOL* secured) noexcept override;
    HRESULT get_MapServerInfo(IUnknown** info) noexcept override;
    HRESULT get_ServerLegendInfos(IUnknown** infos) noexcept override;
    HRESULT Identify(IGeometry* shape, IArray** results) noexcept override { return Identify(shape, nullptr, results); }
    HRESULT Identify(IGeometry* shape, ITrackCancel* cancel, IArray** results) noexcept override;
    HRESULT Identify(IDisplay* display, IGeometry* shape, ITrackCancel* cancel, IArray** results) noexcept override;
    HRESULT put_Scale(double scale) noexcept override { return Store(identifyScale_, scale); }
    HRESULT get_HasTimeInfo(VARIANT_BOOL* hasTime) noexcept override;
    HRESULT get_UseTime(VARIANT_BOOL* use) noexcept override { return Answer(use, useTime_); }
    HRESULT put_UseTime(VARIANT_BOOL use) noexcept override;
    HRESULT get_TimeReference(IUnknown** reference) noexcept override;
    HRESULT get_TimeExtent(ITimeExtent** extent) noexcept override;
    HRESULT get_HasLiveData(VARIANT_BOOL* live) noexcept override { return Answer(live, hasLiveData_); }
    HRESULT put_HasLiveData(VARIANT_BOOL live) noexcept override { return Store(hasLiveData_, live); }

    // Image formats: QuorvelFormats.cpp.
    HRESULT get_ImageFormatCount(long* count) noexcept override { return Answer(count, map_.imageFormats.size()); }
    HRESULT get_ImageFormat(long index, long* format) noexcept override;
    HRESULT get_CurrentImageFormat(long* format) noexcept override { return Answer(format, ImageFormat()); }
    HRESULT put_CurrentImageFormat(long format) noexcept override;
    HRESULT QueryRequestSetting(long* format) noexcept override { return get_CurrentImageFormat(format); }

    // Drawing: QuorvelDrawing.cpp.
    HRESULT Draw(long phase, IDisplay* display, ITrackCancel* cancel) noexcept override;
    HRESULT SyncSublayers(IUnknown* mapDescription, IUnknown* imageDescription, IUnknown** answer) noexcept override;
    HRESULT ClearImageCache() noexcept override;

    // The service's tiles: QuorvelCache.cpp.
    HRESULT get_CacheInfo(IUnknown** tiling) noexcept override;
    HRESULT get_CacheInfoItem(IUnknown** tileImages) noexcept override;
    HRESULT get_TileCacheInfo(IUnknown** out) noexcept override { return Answer(out, map_.tileCacheInfo); }
    HRESULT get_HasMapCache(VARIANT_BOOL* has) noexcept override { return Answer(has, map_.hasMapCache); }
    HRESULT get_HasMultiLayerCache(VARIANT_BOOL* has) noexcept override { return Answer(has, map_.hasMultiLayerCache); }
    HRESULT get_ClientCachingAllowed(VARIANT_BOOL* out) noexcept override { return Answer(out, map_.cachingAllowed); }
    HRESULT get_CacheRasterDataset(IUnknown** dataset) noexcept override;
    HRESULT get_CacheTiledMapServer(IUnknown** server) noexcept override;
    HRESULT get_TileCache(BSTR* folder) noexcept override { return tiles_.GetFolder(folder); }
    HRESULT put_CacheFolder(BSTR folder) noexcept override;
    HRESULT get_LocalCacheMode(long* mode) noexcept override { return Answer(mode, localCacheMode_); }
    HRESULT put_LocalCacheMode(long mode) noexcept override;
    HRESULT put_CheckCachedInfo(VARIANT_BOOL on) noexcept override
    {
        return Store(checkCachedInfo_, on == VARIANT_TRUE);
    }
    HRESULT get_CheckCachedInfo(VARIANT_BOOL* on) noexcept override { return Answer(on, checkCachedInfo_); }
    HRESULT putref_TransparentColor(IColor* color) noexcept override;
    HRESULT RefreshCache() noexcept override;

    // Publishing: QuorvelDetails.cpp.
    HRESULT get_DataValid(VARIANT_BOOL* valid) noexcept override { return Answer(valid, valid_); }

    // QuorvelPersistence.cpp.
    HRESULT Save(IStream* stream, BOOL clearDirty) noexcept override;
    HRESULT Load(IStream* stream) noexcept override;

private:
    enum class LocalCacheMode : long
    {
        Keep = 0,
        Temporary = 1,
        NoReuse = 2,
    };

    // All that is known of one map of one service. It is dropped as a whole when the layer connects anew.
    struct MapState
    {
        ComPtr<IMapServerInfo> info;
        ComPtr<IServerLegendInfos> legendInfos;
        ComPtr<IPropertySet> serviceProperties;
        ComPtr<ISpatialReference> reference;
        ComPtr<IEnvelope> fullExtent;
        ComPtr<IEnvelope> defaultExtent;
        String capabilities;
        bool identifyAllowed = true;
        bool hideSublayers = false;
        ImageReturnKind imageReturnKind = ImageReturnKind::Data;
        std::vector<MapImageFormat> imageFormats;

        String cacheFolder;
        bool loadedFromCacheFile = false;
        ComPtr<ICacheInfo> tileCacheInfo;
        ComPtr<ITileCacheInfo> tiling;
        ComPtr<ITileImageInfo> tileImageInfo;
        VARIANT_BOOL hasMapCache = VARIANT_FALSE;
        VARIANT_BOOL hasMultiLayerCache = VARIANT_FALSE;
        VARIANT_BOOL cachingAllowed = VARIANT_TRUE;
    };

    // Tiles whose format is called just "PNG".
    static constexpr auto pngTileFormat = static_cast<MapImageFormat>(15);

    bool Refuses(REFIID iid) const noexcept override
    {
        return !map_.identifyAllowed && IsOneOf<IIdentify, IIdentify2, IIdentifyGroup, IIdentifyDisplay>(iid);
    }

    // Below, what returns no HRESULT throws its failure, and what returns one may throw as well.
    ComPtr<IEnvelope> OwnFullExtent() const;
    ComPtr<IEnvelope> ComputeFullExtent() const;
    ComPtr<IEnvelope> ComputeDefinitionExtent() const;

    void ForgetMap() noexcept;
    IMapServer* GetMapServer(bool force = false);
    HRESULT OpenMapServer();
    void ReadCapabilities();
    HRESULT InitFromServer(String mapName);
    void InitFromStoredInfo();
    void InitFromCacheInfoFile();
    void ReadMapSettings();
    void RebuildSublayers();
    void UpdateSublayers() noexcept;

    ComPtr<IMapServerInfo> MapServerInfo()
    {
        return As<IMapServerInfo>(TryGet(this, &IQuorvelImpl::get_MapServerInfo));
    }
    ComPtr<IMapRequestDescription> DefaultMapDescription() const;
    String UserName() const { return PropertyText(ConnectionPropertiesOf(serverObjectName_), L"USER"); }

    MapImageFormat ImageFormat() const noexcept { return TryGet(imageType_, &IImageRequestType::get_Format); }
    void GetSupportedImageFormats();
    static MapImageFormat ImageFormatNamed(TextView name);

    HRESULT DrawDynamicImage(IDisplay* display, ITrackCancel* cancel);
    void BuildImageRequest(IDisplay* display, const ImageView& view);
    HRESULT FetchMapImage(const ImageView& view, IDisplay* display, ITrackCancel* cancel) noexcept;
    String RequestImage(const ImageView& view, ITrackCancel* cancel);
    String DownloadImageToFile(const ImageView& view, TextView url, ITrackCancel* cancel);
    void ShowStatusText(ITrackCancel* cancel, UINT textId) const;

    void ChooseLocalCacheFolder() noexcept;
    bool HasCacheInfoFile() const;
    void ReadCacheInfoFile(TextView wantedMapName);
    HRESULT WriteCacheInfoFile(bool replace = false);
    HRESULT RefreshCacheInfoFile();
    HRESULT Reconnect();
    void ReadTileCacheInfo();
    void ApplyCacheKind();
    void ApplyTileCacheInfo();
    HRESULT SetUpCacheDrawing() noexcept;
    void CreateTileReader();
    void CreateTileRenderer();
    Variant TransparentColorOfTiles();
    String TileFormatText();
    HRESULT DrawFromCache(IDisplay* display, ITrackCancel* cancel) noexcept;

    String ServiceDetails(TextView prefix) override;
    String CacheDetails();

    void TakeMapNameForOldDocument();
    bool ConnectAfterLoad();
    void BindLoadedSublayers();
    MapImageFormat LoadLaterFields(StreamReader& in, short version);
    void InitFromServerKeepingLoadedSettings(short version);

    ComPtr<IServerObjectName> serverObjectName_;
    String filePath_;
    String mapName_;
    ComPtr<IMapServer> mapServer_;
    MapState map_;
    bool valid_ = false;
    bool connectionFailed_ = false;
    bool secured_ = false;

    const ComPtr<IMapRequestDescription> mapRequest_ = Create<IMapRequestDescription>(CLSID_MapRequestDescription);
    const ComPtr<IMapExtent> mapArea_ = Create<IMapExtent>(CLSID_MapRequestArea);
    const ComPtr<IImageRequestDescription> imageRequest_ =
        Create<IImageRequestDescription>(CLSID_ImageRequestDescription);
    const ComPtr<IImageRequestType> imageType_ = Create<IImageRequestType>(CLSID_ImageRequestType);
    const ComPtr<IImageRequestDisplay> imageDisplay_ = Create<IImageRequestDisplay>(CLSID_ImageRequestDisplay);
    // The map that the current image format was chosen for.
    String formatOwner_;
    ComPtr<IUnknown> lastDatumTransformation_;
    ComPtr<IUnknown> status_;
    DynamicImages images_;

    TiledDrawing tiles_;
    LocalCacheMode localCacheMode_ = LocalCacheMode::Keep;
    bool tileReaderStale_ = false;
    bool checkCachedInfo_ = true;
    long resamplingType_ = 1;

    ComPtr<IColor> transparentColor_;
    ComPtr<IColor> mapBackgroundColor_;
    VARIANT_BOOL compositeFlag_ = VARIANT_FALSE;
    VARIANT_BOOL useTime_ = VARIANT_FALSE;
    VARIANT_BOOL hasLiveData_ = VARIANT_FALSE;
    double identifyScale_ = 0;
    SublayerTree sublayers_;
};
