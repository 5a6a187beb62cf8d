#include "tiled/wmts/WMTSLayerFactory.h"

#include "framework/Enumerators.h"
#include "plexa/Wmts.h"

HRESULT WMTSLayerFactory::CanCreate(IUnknown* object, VARIANT_BOOL* canCreate) noexcept
{
    RETURN_IF_FAILED(Answer(canCreate, As<IWMTSConnectionName>(object) != nullptr));
    return *canCreate ? S_OK : S_FALSE;
}

HRESULT WMTSLayerFactory::Create(IUnknown* object, IEnumLayer** layers) noexcept
try
{
    RETURN_IF_FAILED(ClearOut(layers));
    if (!As<IWMTSConnectionName>(object))
        return S_FALSE;

    ComPtr<IWMTSLayer> layer;
    if (FAILED(::Create(CLSID_WMTSLayer, &layer)))
        return E_FAIL;
    // A layer that could not connect is handed out too: the host shows it as broken, and the user can repair it.
    VARIANT_BOOL connected = VARIANT_FALSE;
    layer->CanConnect(As<IName>(object), &connected);

    const ComPtr<ILayer> made[] = {Require<ILayer>(layer)};
    return Answer(layers, Make<SimpleEnumerator<IEnumLayer, ILayer>>(made));
}
CATCH_RETURN()
