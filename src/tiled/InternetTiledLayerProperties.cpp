// What the layer tells the host about its extent, its data source and its provider.
#include "tiled/InternetTiledLayer.h"

#include "platform/Url.h"
#include "tiled/providers/ServiceHosts.h"

namespace
{

// The server of an OpenStreetMap provider that has been pointed elsewhere; otherwise empty.
String CustomServerOf(IInternetLayerProvider* provider)
{
    CLSID clsid{};
    if (const auto persistent = As<IPersistStream>(provider))
        persistent->GetClassID(&clsid);
    const String server = TryGet(provider, &IInternetLayerProvider::get_ServerURL);
    // Case is ignored, so the standard host written in capitals still counts as the standard one
    // and gives an empty string.
    return clsid == CLSID_OpenStreetMapProvider && !EqualsNoCase(server, ServiceHosts::openStreetMap) ? server
                                                                                                      : String();
}

} // namespace

HRESULT InternetTiledLayer::get_Valid(VARIANT_BOOL* valid) noexcept
{
    RETURN_IF_FAILED(ClearOut(valid));
    // Comes before the answer, because a new set-up can turn valid_ either way.
    RefreshIfProviderChanged();
    return Answer(valid, valid_);
}

HRESULT InternetTiledLayer::get_LayerExtent(IEnvelope** extent) noexcept
try
{
    RETURN_IF_FAILED(ClearOut(extent));
    if (!initialExtent_)
        return E_POINTER;
    RefreshIfProviderChanged();

    // Project changes an envelope in place, so it works on a clone and initialExtent_ keeps its
    // own coordinates. The clone is taken after the refresh, which may have replaced
    // initialExtent_.
    const auto copy = CloneAs<IEnvelope>(initialExtent_);
    RETURN_IF_FAILED(copy ? copy->Project(outputSpatialReference_) : E_FAIL);
    return Answer(extent, copy);
}
CATCH_RETURN()

HRESULT InternetTiledLayer::get_SpatialReference(ISpatialReference** reference) noexcept
{
    RETURN_IF_FAILED(ClearOut(reference));
    RefreshIfProviderChanged();
    // This is the reference of the tile grid; the one given to putref_SpatialReference is held
    // apart, in outputSpatialReference_.
    return Answer(reference, tileSpatialReference_);
}

HRESULT InternetTiledLayer::get_Extent(IEnvelope** extent) noexcept
try
{
    RETURN_IF_FAILED(ClearOut(extent));
    RefreshIfProviderChanged();
    // Null while no full extent has been read. When neither extent has bounds, ComputeExtent
    // throws and CATCH_RETURN makes that the result.
    return Answer(extent, ComputeExtent());
}
CATCH_RETURN()

HRESULT InternetTiledLayer::get_Workspace(IWorkspace** workspace) noexcept
{
    // A layer whose drawing has no dataset yet clears the pointer and reports no error for the
    // missing dataset.
    const auto dataset = As<IDataset>(drawing_.Dataset());
    return dataset ? dataset->get_Workspace(workspace) : ClearOut(workspace);
}

HRESULT InternetTiledLayer::get_DataSourceName(IName** name) noexcept
{
    RETURN_IF_FAILED(ClearOut(name));
    ComPtr<IInternetTiledLayerName> layerName;
    RETURN_IF_FAILED(Create(CLSID_InternetTiledLayerName, &layerName));
    // This also checks the id, so an unconnected layer, or one whose provider no longer lists its
    // id, yields a failure instead of a name.
    RETURN_IF_FAILED(layerName->SetProviderAndLayer(layerId_, provider_));
    return SUCCEEDED(Query(layerName, name)) ? S_OK : E_FAIL;
}

HRESULT InternetTiledLayer::putref_DataSourceName(IName* name) noexcept
{
    if (!name)
        return E_POINTER;
    const auto layerName = As<IInternetTiledLayerName>(name);
    if (!layerName)
        return S_FALSE;
    long id = noProviderLayer;
    RETURN_IF_FAILED(layerName->get_LayerID(&id));
    // A name without a provider still goes to ConnectTo, where InitFromProvider answers E_FAIL and
    // the former connection is put back.
    return ConnectTo(TryGet(layerName, &IInternetTiledLayerName::get_Provider), id);
}

HRESULT InternetTiledLayer::get_DataSourceSupported(IName* name, VARIANT_BOOL* supported) noexcept
{
    return Answer(supported, As<IInternetTiledLayerName>(name) != nullptr);
}

HRESULT InternetTiledLayer::Connect(IName* name, VARIANT_BOOL* connected) noexcept
{
    if (!name)
        return E_INVALIDARG;
    // A missing name is answered before this line, with *connected left as it was.
    RETURN_IF_FAILED(ClearOut(connected));
    const HRESULT result = putref_DataSourceName(name);
    *connected = ToVariantBool(SUCCEEDED(result));
    return result;
}

HRESULT InternetTiledLayer::get_DataSourceType(BSTR* type) noexcept
try
{
    // The fixed text is for a layer without a provider, not for a provider whose description is
    // empty.
    return Answer(type, provider_ ? TryGet(provider_, &IInternetLayerProvider::get_Description)
                                  : String(L"Internet Tiled layer"));
}
CATCH_RETURN()

HRESULT InternetTiledLayer::get_DataDetails(BSTR prefix, BSTR* text) noexcept
try
{
    RETURN_IF_FAILED(ClearOut(text));
    // A provider that publishes its own details supplies the whole text, and nothing below is
    // added to it.
    if (const auto publisher = As<IPublishLayer>(provider_))
        return publisher->get_DataDetails(prefix, text);

    String details = Format(L"%s%s\t%s\r\n", prefix, LoadText(IDS_DATA_TYPE), LoadText(IDS_TILED_INTERNET_LAYER));
    // Just a redirected OpenStreetMap provider gets this line. The address goes through
    // WithoutUserInfo before it reaches text that people will read.
    if (const String server = CustomServerOf(provider_); !server.empty())
        details += Format(L"%s\t%s\r\n", LoadText(IDS_SERVER), WithoutUserInfo(server));
    return Answer(text, details);
}
CATCH_RETURN()

HRESULT InternetTiledLayer::ClearCredentials(VARIANT_BOOL) noexcept
{
    if (const auto impl = ProviderImpl())
        RETURN_IF_FAILED(impl->ClearCredentials());
    return S_OK;
}

HRESULT InternetTiledLayer::get_IsSecured(VARIANT_BOOL* secured) noexcept
{
    // Secured is the answer until the provider says otherwise, so a layer without ProviderImpl
    // reports true.
    RETURN_IF_FAILED(Answer(secured, true));
    const auto impl = ProviderImpl();
    return impl ? impl->get_IsSecure(secured) : S_OK;
}

HRESULT InternetTiledLayer::get_AttributionText(IEnvelope* extent, double scale, long, BSTR* text) noexcept
{
    RETURN_IF_FAILED(ClearOut(text));
    if (!extent)
        return S_OK;
    const auto attribution = As<ILayerAttribution>(provider_);
    if (!attribution)
        return Answer(text, copyrightText_);
    // The result is dropped, so an attribution that fails does not become an error of the layer.
    attribution->get_AttributionText(extent, scale, layerId_, text);
    return S_OK;
}
