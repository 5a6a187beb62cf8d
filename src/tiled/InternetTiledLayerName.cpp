/*
 * Keeps a provider together with a layer id, and turns the pair back into a connected layer on
 * request. SetProviderAndLayer stores the pair and reports through CheckProviderLayer whether the
 * id is listed; Open hands the pair to Connect of a new layer, which runs the same check again.
 * Save and Load must treat the fields in the same order.
 */
#include "tiled/InternetTiledLayerName.h"

#include <algorithm>

namespace
{

constexpr short streamVersion = 1;

} // namespace

HRESULT CheckProviderLayer(IInternetLayerProvider* provider, long id) noexcept
try
{
    const std::vector<long> ids = ElementsOf(Get(provider, &IInternetLayerProvider::get_LayerIDs));
    if (ids.empty())
        return Fail(E_FAIL, L"The tile provider offers no layer");
    return std::ranges::count(ids, id) > 0 ? S_OK
                                           : Fail(E_INVALIDARG, Format(L"The tile provider has no layer %d", id));
}
CATCH_RETURN()

HRESULT InternetTiledLayerName::SetProviderAndLayer(long id, IInternetLayerProvider* provider) noexcept
{
    if (!provider)
        return E_POINTER;
    // Both are stored before the check, so a failing result still leaves the new pair in place.
    layerId_ = id;
    provider_ = provider;
    return CheckProviderLayer(provider, id);
}

HRESULT InternetTiledLayerName::Open(IUnknown** layer) noexcept
{
    RETURN_IF_FAILED(ClearOut(layer));
    // S_FALSE passes for success, so a caller has to test the returned pointer as well.
    if (!provider_ || layerId_ == noProviderLayer)
        return S_FALSE;

    ComPtr<IInternetTiledLayer> opened;
    RETURN_IF_FAILED(Create(CLSID_InternetTiledLayer, &opened));
    RETURN_IF_FAILED(opened->Connect(provider_, layerId_));
    return Answer(layer, opened);
}

HRESULT InternetTiledLayerName::Save(IStream* stream, BOOL clearDirty) noexcept
{
    StreamWriter out(stream, clearDirty);
    out << streamVersion << nameText_ << layerId_ << provider_;
    return out.Result();
}

HRESULT InternetTiledLayerName::Load(IStream* stream) noexcept
{
    StreamReader in(stream);
    in.ReadVersion(streamVersion);
    in >> nameText_ >> layerId_ >> provider_;
    return in.Result();
}
