/*
 * Presents one WMTS layer to the host as a map layer. The WMTS settings go straight to the
 * provider, while the dirty state is asked of the aggregated inner layer. The data source calls
 * are thin aliases: they end in get_ConnectionName, Connect or CanConnect, so the logic for
 * connecting has one home.
 */
#pragma once

#include "tiled/wmts/WMTSLayerProvider.h"

// The map layer for one layer of a WMTS service. It aggregates an internet tiled layer, which draws and answers the
// host's other layer interfaces, and feeds it a WMTS provider.
class WMTSLayer final : public Object<IWMTSLayer, IPersistStream, IDataLayer, SavedFromDocumentVersion<5>>
{
public:
    static constexpr ClassInfo info{L"WMTSLayer", CLSID_WMTSLayer};
    WMTSLayer();

    HRESULT InternalQueryInterface(REFIID iid, void** object) noexcept override;

    HRESULT CanConnect(IName* name, VARIANT_BOOL* connected) noexcept override;
    HRESULT get_ConnectionName(IName** name) noexcept override;
    HRESULT Connect(IName* name) noexcept override;
    HRESULT get_ServiceDescription(IUnknown** service) noexcept override
    {
        return provider_->get_ServiceDescription(service);
    }
    HRESULT get_LayerIdentifier(BSTR* layer) noexcept override { return provider_->get_LayerIdentifier(layer); }
    HRESULT put_Dimensions(IPropertySet* values) noexcept override { return provider_->put_Dimensions(values); }
    HRESULT get_Dimensions(IPropertySet** values) noexcept override { return provider_->get_Dimensions(values); }
    HRESULT put_TileMatrixSet(BSTR set) noexcept override { return provider_->put_TileMatrixSet(set); }
    HRESULT get_TileMatrixSet(BSTR* set) noexcept override { return provider_->get_TileMatrixSet(set); }
    HRESULT get_Option(BSTR* option) noexcept override { return provider_->get_Option(option); }
    HRESULT put_Option(BSTR option) noexcept override { return provider_->put_Option(option); }
    HRESULT put_Style(BSTR style) noexcept override { return provider_->put_Style(style); }
    HRESULT get_Style(BSTR* style) noexcept override { return provider_->get_Style(style); }

    HRESULT get_DataSourceName(IName** name) noexcept override { return get_ConnectionName(name); }
    HRESULT putref_DataSourceName(IName* name) noexcept override { return Connect(name); }
    HRESULT get_DataSourceSupported(IName* name, VARIANT_BOOL* supported) noexcept override;
    // Here the outcome arrives in connected, by way of CanConnect. The overload with one argument,
    // which putref_DataSourceName picks, has just its HRESULT to tell.
    HRESULT Connect(IName* name, VARIANT_BOOL* connected) noexcept override { return CanConnect(name, connected); }
    HRESULT get_SourceText(BSTR* text) noexcept override { return ClearOut(text); }
    HRESULT Reserved() noexcept override { return S_OK; }

    HRESULT IsDirty() noexcept override { return Inner<IPersistStream>()->IsDirty(); }
    HRESULT GetSizeMax(ULARGE_INTEGER* size) noexcept override;
    HRESULT Save(IStream* stream, BOOL clearDirty) noexcept override;
    HRESULT Load(IStream* stream) noexcept override;

private:
    // Lets go of the inner layer while this object is still whole. Left to the destructor,
    // provider_ would go first, as the later member, and the aggregated object could call on an
    // outer object that is half gone.
    void FinalRelease() noexcept override { tiledLayer_.Reset(); }

    // The reference counts on this object, so it is never kept.
    template <class Interface>
    ComPtr<Interface> Inner() const noexcept
    {
        // The query must start from the non-delegating unknown. Through another interface of the
        // inner layer it would be handed to this object, and IsDirty, for one, would find its own
        // IPersistStream and call itself.
        return As<Interface>(tiledLayer_);
    }

    void CatchUpWithService();

    // Its non-delegating unknown.
    ComPtr<IUnknown> tiledLayer_;
    // Exists from construction on, so the forwarding methods use it without a null test.
    ComPtr<WMTSLayerProvider> provider_ = Make<WMTSLayerProvider>();
};
