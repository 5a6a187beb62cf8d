/*
 * Builds the table that ties each creatable class to its id, name, factory and component
 * categories. DllGetClassObject searches it to create objects, DllCanUnloadNow goes through its
 * factories, and registration writes a set of registry keys for each row. A class that is missing
 * here can be neither created through the library nor registered by it. The table is built once,
 * when the library is loaded, and does not change afterwards.
 */
#include "module/ClassMap.h"

#include "featureservice/datasource/FeatureServiceAttachmentManager.h"
#include "featureservice/datasource/FeatureServiceWorkspaceFactory.h"
#include "featureservice/layers/FeatureServerLayerFactory.h"
#include "featureservice/layers/FeatureServiceEditExtension.h"
#include "framework/ClassFactory.h"
#include "mapservice/MapServerTileReader.h"
#include "mapservice/Quorvel.h"
#include "mapservice/QuorvelFactory.h"
#include "mapservice/Sublayers.h"
#include "rest/MapServerREST.h"
#include "rest/MapServerRESTLayer.h"
#include "rest/MapServerRESTSubLayer.h"
#include "rest/MapServerRESTTileReader.h"
#include "rest/RESTImageServiceLayer.h"
#include "rest/SimpleMapServerIdentifyObject.h"
#include "tiled/CacheRasterDatasetName.h"
#include "tiled/InternetTileReader.h"
#include "tiled/InternetTiledLayer.h"
#include "tiled/InternetTiledLayerName.h"
#include "tiled/MapTileReader.h"
#include "tiled/providers/GoogleMapsLayerProvider.h"
#include "tiled/providers/KestroOnlineProvider.h"
#include "tiled/providers/MSVirtualEarthLayerProvider.h"
#include "tiled/providers/OpenStreetMapProvider.h"
#include "tiled/providers/QVRLayerProvider.h"
#include "tiled/providers/WMSLayerProvider.h"
#include "tiled/providers/YahooMapsLayerProvider.h"
#include "tiled/wmts/WMTSLayer.h"
#include "tiled/wmts/WMTSLayerFactory.h"
#include "tiled/wmts/WMTSLayerProvider.h"

namespace
{

// Given to the rows of QuorvelFactory, FeatureServerLayerFactory and WMTSLayerFactory;
// registration adds each of those classes to the category.
constexpr CATID layerFactories = Guid("34C20001-4D3C-11D0-92D8-00805F7C28B0");
constexpr CATID workspaceFactories = Guid("07BC056E-DB8A-11D1-AA81-00C04FA33A15");
// Given to FeatureServiceNativeType alone.
constexpr CATID nativeTypes = Guid("D80D64ED-0B0F-4C45-B68C-F71F1C310353");

// Takes the id and name from T::info, so a row cannot disagree with its class. The second
// parameter replaces the usual factory, as the workspace factory's row does with
// SingletonClassFactory.
template <class T, class Factory = ClassFactory<T>>
ClassMapEntry Row(std::vector<CATID> categories = {})
{
    // The factory is made here, once for each row, and the row's ComPtr holds it for as long as
    // the table exists.
    return {T::info.clsid, T::info.name, Make<Factory>(), std::move(categories)};
}

// As a global, this is built before the body of DllMain runs, so the constructors of the factories
// must not count on ModuleInstance or ResourceModule being set. Lookup by class id stops at the
// first match, which means that a second row with the same id would never be reached.
const std::vector<ClassMapEntry> classMap{
    Row<Quorvel>(),
    Row<QuorvelFactory>({layerFactories}),
    Row<FeatureServerLayerFactory>({layerFactories}),
    Row<SimpleMapServerIdentifyObject>(),
    Row<MapServerBasicSublayer>(),
    Row<MapServerIdentifySublayer>(),
    Row<MapServerFindSublayer>(),
    Row<MapServerQuerySublayer>(),
    Row<InternetTiledLayer>(),
    Row<InternetTileReader>(),
    Row<MSVirtualEarthLayerProvider>(),
    Row<GoogleMapsLayerProvider>(),
    Row<YahooMapsLayerProvider>(),
    Row<QVRLayerProvider>(),
    Row<WMSLayerProvider>(),
    Row<InternetTiledLayerName>(),
    Row<KestroOnlineProvider>(),
    Row<MapTileReader>(),
    Row<MapServerTileReader>(),
    Row<CacheRasterDatasetName>(),
    Row<OpenStreetMapProvider>(),
    Row<RESTImageServiceLayer>(),
    Row<MapServerREST>(),
    Row<MapServerRESTLayer>(),
    Row<MapServerRESTSubLayer>(),
    Row<FeatureServiceWorkspaceFactory, SingletonClassFactory<FeatureServiceWorkspaceFactory>>({workspaceFactories}),
    Row<FeatureServiceNativeType>({nativeTypes}),
    Row<FeatureServiceEditExtension>(),
    Row<FeatureServiceLayerEditExtension>(),
    Row<FeatureServiceAttachmentManager>(),
    Row<WMTSLayerFactory>({layerFactories}),
    Row<WMTSLayerProvider>(),
    Row<WMTSLayer>(),
    Row<MapServerRESTTileReader>(),
};

} // namespace

std::span<const ClassMapEntry> ClassMap() noexcept
{
    // The caller gets a view and no copy, valid until the library is unloaded. Initialisers of
    // globals in other source files must not call this, as the table may not have been built by
    // then.
    return classMap;
}
