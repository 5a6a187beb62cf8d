/*
 * Carries one identify hit to the host: name, layer and row are stored as given, and the
 * attributes are read from the row whenever they are asked for. The window, flash and menu calls
 * answer E_NOTIMPL.
 */
#pragma once

#include "framework/Unknown.h"
#include "plexa/ClassIds.h"
#include "plexa/Rest.h"

// One identified feature of either kind of map-service layer: a name, and the server's row.
class SimpleMapServerIdentifyObject final : public Object<IIdentifyObj, IIdentifyObject, IMapServerIdentifyObject>
{
public:
    static constexpr ClassInfo info{L"SimpleMapServerIdentifyObject", CLSID_SimpleMapServerIdentifyObject};
    SimpleMapServerIdentifyObject() : Object(info) {}

    HRESULT AcceptLayer(ILayer* layer, VARIANT_BOOL* accepted) noexcept override
    {
        // The answer is written first, so when that fails layer_ keeps its value. A null layer is
        // not accepted: it clears layer_ and gives S_FALSE.
        RETURN_IF_FAILED(Answer(accepted, layer != nullptr));
        layer_ = layer;
        return layer ? S_OK : S_FALSE;
    }

    HRESULT get_Window(OLE_HANDLE*) noexcept override { return E_NOTIMPL; }
    HRESULT get_Name(BSTR* name) noexcept override { return Answer(name, name_); }
    HRESULT get_Layer(ILayer** layer) noexcept override { return Answer(layer, layer_); }
    HRESULT Flash(IDisplay*) noexcept override { return E_NOTIMPL; }
    HRESULT ShowMenu(long, long) noexcept override { return E_NOTIMPL; }

    HRESULT put_Name(BSTR name) noexcept override { return Store(name_, name); }

    HRESULT get_Fields(IPropertySet** fields) noexcept override
    {
        if (!fields)
            return E_POINTER;
        // putref_Row takes any object, so the check comes here: no row, or one without
        // IIdentifyResult, gives E_FAIL.
        const auto row = As<IIdentifyResult>(row_);
        return row ? row->get_Attributes(fields) : E_FAIL;
    }

    HRESULT putref_Fields(IPropertySet*) noexcept override { return E_NOTIMPL; }

    HRESULT putref_Row(IUnknown* row) noexcept override { return Store(row_, row); }
    HRESULT get_Row(IUnknown** row) noexcept override { return Answer(row, row_); }

private:
    String name_;
    ComPtr<ILayer> layer_;
    ComPtr<IUnknown> row_;
};
