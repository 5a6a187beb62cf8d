#include "tiled/wmts/WMTSLayer.h"

#include <algorithm>

namespace
{
// Null for a provider of another class.
ComPtr<WMTSLayerProvider> AsWmtsProvider(IInternetLayerProvider* provider) noexcept
{
    CLSID clsid{};
    const auto persist = As<IPersist>(provider);
    const bool isWmts = persist && SUCCEEDED(persist->GetClassID(&clsid)) && clsid == CLSID_WMTSLayerProvider;
    return isWmts ? static_cast<WMTSLayerProvider*>(provider) : nullptr;
}
} // namespace

WMTSLayer::WMTSLayer() : Object(info)
{
    ThrowIfFailed(ComPtrCreateAggregated(tiledLayer_, CLSID_InternetTiledLayer, static_cast<IWMTSLayer*>(this),
                                         CLSCTX_INPROC_SERVER));
}

HRESULT WMTSLayer::InternalQueryInterface(REFIID iid, void** object) noexcept
{
    const HRESULT result = Object::InternalQueryInterface(iid, object);
    return result == E_NOINTERFACE && tiledLayer_ ? tiledLayer_->QueryInterface(iid, object) : result;
}

HRESULT WMTSLayer::CanConnect(IName* name, VARIANT_BOOL* connected) noexcept
{
    const HRESULT cleared = ClearOut(connected);
    RETURN_IF_FAILED(name ? cleared : E_INVALIDARG);
    const HRESULT result = Connect(name);
    *connected = ToVariantBool(SUCCEEDED(result));
    return result;
}

HRESULT WMTSLayer::get_ConnectionName(IName** name) noexcept
{
    return Answer(name, As<IName>(TryGet(provider_, &IWMTSLayerProvider::get_ConnectionName)));
}

HRESULT WMTSLayer::get_DataSourceSupported(IName* name, VARIANT_BOOL* supported) noexcept
{
    return Answer(supported, As<IWMTSConnectionName>(name) != nullptr);
}

HRESULT WMTSLayer::Connect(IName* name) noexcept
try
{
    const auto connectionName = As<IWMTSConnectionName>(name);
    if (!connectionName)
        return name ? E_INVALIDARG : E_POINTER;

    // The tiled layer fails in its turn when the provider has, but only the provider knows why.
    provider_->Connect(connectionName);
    const HRESULT result = Inner<IInternetTiledLayer>()->Connect(provider_, WMTSLayerProvider::layerId);

    if (const auto layer = Inner<ILayer>(); TryGet(layer, &ILayer::get_Name).empty())
        layer->put_Name(BString(Get(provider_, &WMTSLayerProvider::get_Title)));
    return FAILED(result) && !provider_->Problem().empty() ? Fail(result, provider_->Problem()) : result;
}
CATCH_RETURN()

HRESULT WMTSLayer::GetSizeMax(ULARGE_INTEGER* size) noexcept
{
    RETURN_IF_FAILED(ClearOut(size));
    const HRESULT result = Inner<IPersistStream>()->GetSizeMax(size);
    if (size->QuadPart)
        size->QuadPart += sizeof(short);
    return result;
}

HRESULT WMTSLayer::Save(IStream* stream, BOOL clearDirty) noexcept
{
    StreamWriter out(stream, clearDirty);
    if (out << out.VersionFrom(WMTSLayerProvider::saveVersions))
        out.Check(Inner<IPersistStream>()->Save(stream, clearDirty));
    out << provider_->ControllingUnknown();
    return out.Result();
}

HRESULT WMTSLayer::Load(IStream* stream) noexcept
try
{
    StreamReader in(stream);
    in.ReadVersion(1);
    if (in)
        in.Check(Inner<IPersistStream>()->Load(stream));
    const auto stored = in.Read<ComPtr<IInternetLayerProvider>>();
    if (!stored)
        return in.Result();

    const auto provider = AsWmtsProvider(stored);
    if (!provider)
        return Fail(E_FAIL, L"The document's WMTS layer has a tile provider of another kind.");
    provider_ = provider;

    // The stream may have given the tiled layer a copy, which the settings would not reach. A set-up that fails now
    // leaves the layer not valid, and the document still opens.
    const auto tiledLayer = Inner<IInternetTiledLayer>();
    if (const auto drawing = TryGet(tiledLayer, &IInternetTiledLayer::get_Provider); drawing && drawing != stored)
        tiledLayer->Connect(stored, WMTSLayerProvider::layerId);
    CatchUpWithService();
    return S_OK;
}
CATCH_RETURN()

// The service may have changed since the layer was saved. Until it answers, the stored scheme serves.
void WMTSLayer::CatchUpWithService()
{
    const auto service = As<IWMTSServiceDescription>(Get(provider_, &IWMTSLayerProvider::get_ServiceDescription));
    if (!service)
        return;
    ThrowIfFailed(provider_->put_HasChanged(VARIANT_TRUE));

    const String set = Get(provider_, &IWMTSLayerProvider::get_TileMatrixSet);
    const auto layer = FindByIdentifier(LayersOf(service), Get(provider_, &IWMTSLayerProvider::get_LayerIdentifier));
    if (auto links = LinksOf(layer); layer && !set.empty() && !FindByIdentifier(links, set))
    {
        std::ranges::reverse(links);
        const String fallback = TryGet(FindByIdentifier(links, L"default"), &IWMTSTileMatrixSetLink::get_Identifier);
        ThrowIfFailed(provider_->put_TileMatrixSet(BString(fallback)));
    }

    // A document that is saved again before any draw must still hold a scheme.
    ComPtr<ITilingScheme> scheme;
    provider_->get_TilingScheme(WMTSLayerProvider::layerId, &scheme);
}
