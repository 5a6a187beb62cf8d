/*
 * Declares a persistent name object for one layer of a tile provider, and the check that the
 * provider lists that layer. Provider and id are set together by SetProviderAndLayer or read
 * together by Load, and Open needs both. The name text is stored beside them and plays no part in
 * opening.
 */
#pragma once

#include "framework/Unknown.h"
#include "platform/RasterName.h"
#include "plexa/ClassIds.h"
#include "plexa/Tiled.h"

// S_OK when the provider lists the id, E_INVALIDARG when it lists only others.
HRESULT CheckProviderLayer(IInternetLayerProvider* provider, long id) noexcept;

// Stands for a layer of a provider, and opens as a connected InternetTiledLayer.
class InternetTiledLayerName final : public Object<IInternetTiledLayerName, IName, AlwaysDirtyPersistStream, NoMetadata,
                                                   NoMetadataEdit, SavedFromDocumentVersion<3>>
{
public:
    static constexpr ClassInfo info{L"InternetTiledLayerName", CLSID_InternetTiledLayerName};
    InternetTiledLayerName() : Object(info) {}

    HRESULT get_Provider(IInternetLayerProvider** provider) noexcept override { return Answer(provider, provider_); }
    HRESULT get_LayerID(long* id) noexcept override { return Answer(id, layerId_); }
    HRESULT SetProviderAndLayer(long id, IInternetLayerProvider* provider) noexcept override;

    HRESULT put_NameString(BSTR text) noexcept override { return Store(nameText_, text); }
    HRESULT get_NameString(BSTR* text) noexcept override { return Answer(text, nameText_); }
    HRESULT Open(IUnknown** layer) noexcept override;

    HRESULT Save(IStream* stream, BOOL clearDirty) noexcept override;
    HRESULT Load(IStream* stream) noexcept override;

private:
    // Lists IPersist as an interface to refuse, although the object does save itself to a stream.
    bool Refuses(REFIID iid) const noexcept override { return IsOneOf<IPersist>(iid); }

    ComPtr<IInternetLayerProvider> provider_;
    // Marks a name that has no layer yet; Open answers S_FALSE while this value stands.
    long layerId_ = noProviderLayer;
    String nameText_;
};
