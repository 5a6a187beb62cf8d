#include "rest/ServiceLegend.h"

#include "platform/Layer.h"

namespace
{

constexpr double pointsPerHimetric = 72.0 / 2540;

// An entry whose picture cannot be loaded still has its symbol.
ComPtr<ISymbol> SymbolOf(IJSONObject* entry)
{
    const auto symbol = Create<IPictureSymbol>(CLSID_PictureSymbol);
    const String url = Format(L"data:%s;base64,%s", Json::Text(entry, L"contentType").value_or(L""),
                              Json::Text(entry, L"imageData").value_or(L""));
    Require<IPictureSymbolURL>(symbol)->LoadFromURL(BString(url));

    const auto picture = As<IPicture>(TryGet(symbol, &IPictureSymbol::get_Picture));
    if (OLE_YSIZE_HIMETRIC height = 0; picture && SUCCEEDED(picture->get_Height(&height)) && height != 0)
        symbol->put_Size(height * pointsPerHimetric);
    return Require<ISymbol>(symbol);
}

} // namespace

HRESULT ServiceLegend::get_LegendGroupCount(long* count) noexcept
{
    RETURN_IF_FAILED(ClearOut(count));
    if (!TryGet(As<ILayer>(this), &ILayer::get_Valid))
        return E_FAIL;
    RETURN_IF_FAILED(EnsureLegend());
    return legendGroups_ ? legendGroups_->get_Count(count) : S_OK;
}

HRESULT ServiceLegend::get_LegendGroup(long index, ILegendGroup** group) noexcept
{
    RETURN_IF_FAILED(ClearOut(group));
    RETURN_IF_FAILED(EnsureLegend());
    return legendGroups_ ? legendGroups_->get_Item(index, group) : E_FAIL;
}

HRESULT ServiceLegend::EnsureLegend() noexcept
try
{
    if (!legendGroups_)
        BuildLegend();
    return S_OK;
}
CATCH_RETURN()

void ServiceLegend::AddLegendGroup(IJSONArray* entries, VARIANT_BOOL visible)
{
    const auto group = Create<ILegendGroup>(CLSID_LegendGroup);
    for (const auto& entry : Json::Objects(entries))
    {
        const auto legendClass = Create<ILegendClass>(CLSID_LegendClass);
        ThrowIfFailed(legendClass->put_Label(BString(Json::Text(entry, L"label").value_or(L""))));
        ThrowIfFailed(legendClass->putref_Symbol(SymbolOf(entry)));
        ThrowIfFailed(group->AddClass(legendClass));
    }
    group->put_Editable(VARIANT_FALSE);
    group->put_Visible(visible);
    ThrowIfFailed(legendGroups_->Add(group));
}
