// "add" for WMS and WMTS services.
#include "Host.h"
#include "platform/Wms.h"
#include "plexa/ClassIds.h"
#include "plexa/Tiled.h"
#include "plexa/Wmts.h"

namespace
{
// The properties are set before the name is handed out, because the callers open or connect with
// it at once. Name is the connection interface that fits clsid.
template <class Name>
ComPtr<IName> MakeConnectionName(REFCLSID clsid, const Source& source)
{
    const auto name = Create<Name>(clsid);
    const auto properties = Get(name, &Name::get_ConnectionProperties);
    const std::pair<TextView, TextView> values[] = {
        {L"URL", source.url}, {L"LAYERNAME", source.layer}, {L"USER", source.user}, {L"PASSWORD", source.password}};
    // An option that was not given is left unset rather than set to an empty text.
    for (const auto& [property, value] : values)
        if (!value.empty())
            ThrowIfFailed(SetProperty(properties, property, value));
    return Require<IName>(name);
}

// Opens the service as a layer first, then sets up a tile provider from that layer. The opened
// layer itself does not go into the document; the tiled layer connected to the provider does.
void AddWms(Document& document, const Source& source)
{
    const TextView what = L"cannot add the WMS service";
    ComPtr<IUnknown> opened;
    Check(MakeConnectionName<IWMSConnectionName>(CLSID_WMSConnectionName, source)->Open(&opened), what);
    const auto map = Require<ILayer>(opened);
    // Has to precede SetupFromLayer, which takes the map as it is at that moment.
    if (source.srid)
        Check(map->putref_SpatialReference(SpatialReferenceFromCode(*source.srid)), what);

    const auto provider = Create<IInternetLayerProvider>(CLSID_WMSLayerProvider);
    // The provider is an object of its own, so it gets the login as well as the connection name.
    Check(provider->put_User(BString(source.user)), what);
    Check(provider->put_Password(BString(source.password)), what);
    Check(Require<IQVRInternetProviderAdmin>(provider)->SetupFromLayer(map), what);

    const auto layer = Create<ILayer>(CLSID_InternetTiledLayer);
    // The service's title alone does not tell which of its layers failed.
    const String title = Get(map, &ILayer::get_Name);
    // A service titled "Roads" with --layer main becomes "Roads (main)"; without --layer it is
    // just "Roads".
    Check(layer->put_Name(BString(source.layer.empty() ? title : Format(L"%s (%s)", title, source.layer))), what);
    Check(Require<IInternetTiledLayer>(layer)->Connect(provider, 0), what);
    document.layers.push_back(layer);
}

// The layer's first tile matrix set in that spatial reference.
String FindTileMatrixSet(IWMTSLayer* layer, long code)
{
    // The description and the layer identifier are read from the layer, so AddWmts connects it
    // before calling this.
    const auto service = As<IWMTSServiceDescription>(Get(layer, &IWMTSLayer::get_ServiceDescription));
    const auto sets = TileMatrixSetsOf(service);
    // The links of a layer hold only identifiers; the spatial reference stands in the service's
    // set of the same identifier, hence the second lookup.
    for (const auto& link : LinksOf(FindByIdentifier(LayersOf(service), Get(layer, &IWMTSLayer::get_LayerIdentifier))))
    {
        const String identifier = Get(link, &IWMTSTileMatrixSetLink::get_Identifier);
        const String crs = TryGet(FindByIdentifier(sets, identifier), &IWMTSTileMatrixSet::get_SupportedCRS);
        ComPtr<ISpatialReference> reference;
        // A set whose reference cannot be made from its CRS is passed over, not treated as a
        // failure.
        if (WMSClientHelpers::CreateSpatialReferenceFromOWSUrn(crs, &reference) == S_OK &&
            IsSameSpatialReference(reference, SpatialReferenceFromCode(code)))
            return identifier;
    }
    throw HostFailure{Format(L"cannot add the WMTS service: it has no tiles of that layer in EPSG:%ld", code)};
}

// Without --srid one Connect is enough, and the layer keeps the tile matrix set it has then.
void AddWmts(Document& document, const Source& source)
{
    const TextView what = L"cannot add the WMTS service";
    const auto name = MakeConnectionName<IWMTSConnectionName>(CLSID_WMTSConnectionName, source);
    const auto layer = Create<IWMTSLayer>(CLSID_WMTSLayer);
    Check(layer->Connect(name), what);
    if (source.srid)
    {
        Check(layer->put_TileMatrixSet(BString(FindTileMatrixSet(layer, *source.srid))), what);
        // Connects again so that the layer works with the set just chosen; the first Connect was
        // needed to find it.
        Check(layer->Connect(name), what);
    }
    document.layers.push_back(Require<ILayer>(layer));
}

const SourceKind wms(L"wms", AddWms);
const SourceKind wmts(L"wmts", AddWmts);
} // namespace
