#pragma once

#include "framework/Module.h"
#include "platform/Layer.h"

// Mix-in: what a layer factory says of itself, from the string table.
template <UINT nameId, UINT descriptionId>
class LayerFactory : public ILayerFactory
{
public:
    using Interface = ILayerFactory;

    HRESULT get_Name(BSTR* name) noexcept override { return AnswerText(name, nameId); }
    HRESULT get_Description(BSTR* description) noexcept override { return AnswerText(description, descriptionId); }
    HRESULT Reserved() noexcept override { return E_NOTIMPL; }

private:
    static HRESULT AnswerText(BSTR* text, UINT id) noexcept
    try
    {
        return Answer(text, LoadText(id));
    }
    CATCH_RETURN()
};

using MapServerLayerFactory = LayerFactory<IDS_MAP_SERVER_FACTORY_NAME, IDS_MAP_SERVER_FACTORY_DESCRIPTION>;
