/*
 * Gives a layer class the complete set of pop-up interfaces without any behaviour behind them, so
 * that a derived class overrides just the methods it can serve. The template puts itself between
 * the given base and the derived class and inherits the constructors, which lets a ClassInfo pass
 * straight through. MapServerIdentifySublayer is built on it this way.
 */
#pragma once

#include "platform/ComObject.h"
#include "platform/Popups.h"

// Adds the pop-up interfaces to a layer, with every operation declined.
template <class Base>
class WithoutPopups : public Extends<Base, IHTMLPopupInfo, IHTMLPopupInfo2, IHTMLPopupIdentify, IHTMLPopupIdentify2>
{
public:
    using Extends<Base, IHTMLPopupInfo, IHTMLPopupInfo2, IHTMLPopupIdentify, IHTMLPopupIdentify2>::Extends;

    // Declined getters leave their output untouched, so a caller has to test the result before it
    // reads the value.
    HRESULT get_PopupFlag(VARIANT_BOOL*) noexcept override { return E_NOTIMPL; }
    HRESULT put_PopupFlag(VARIANT_BOOL) noexcept override { return E_NOTIMPL; }
    HRESULT get_PopupValue(long*) noexcept override { return E_NOTIMPL; }
    HRESULT put_PopupValue(long) noexcept override { return E_NOTIMPL; }
    HRESULT get_LinkStart(BSTR*) noexcept override { return E_NOTIMPL; }
    HRESULT put_LinkStart(BSTR) noexcept override { return E_NOTIMPL; }
    HRESULT get_LinkField(BSTR*) noexcept override { return E_NOTIMPL; }
    HRESULT put_LinkField(BSTR) noexcept override { return E_NOTIMPL; }
    HRESULT get_LinkEnd(BSTR*) noexcept override { return E_NOTIMPL; }
    HRESULT put_LinkEnd(BSTR) noexcept override { return E_NOTIMPL; }
    HRESULT get_PageTemplate(BSTR*) noexcept override { return E_NOTIMPL; }
    HRESULT put_PageTemplate(BSTR) noexcept override { return E_NOTIMPL; }
    // Succeeds where its neighbours decline: put_PageTemplate accepts no template, so there is
    // nothing to reset.
    HRESULT ResetPageTemplate() noexcept override { return S_OK; }
    HRESULT get_PageWidth(long*) noexcept override { return E_NOTIMPL; }
    HRESULT put_PageWidth(long) noexcept override { return E_NOTIMPL; }
    HRESULT get_PageHeight(long*) noexcept override { return E_NOTIMPL; }
    HRESULT put_PageHeight(long) noexcept override { return E_NOTIMPL; }
    HRESULT get_PageTitle(BSTR*) noexcept override { return E_NOTIMPL; }
    HRESULT put_PageTitle(BSTR) noexcept override { return E_NOTIMPL; }
    HRESULT GetSamplePage(BSTR*) noexcept override { return E_NOTIMPL; }
    // MapServerIdentifySublayer overrides this and GetPopupHTMLWithOptions, while GetPopupLink
    // stays declined there.
    HRESULT GetPopupHTML(IPoint*, double, BSTR*) noexcept override { return E_NOTIMPL; }
    HRESULT GetPopupLink(IPoint*, double, BSTR*) noexcept override { return E_NOTIMPL; }

    HRESULT GetPopupHTMLWithOptions(IDisplay*, IGeometry*, IPropertySet*, IStringArray**,
                                    IStringArray**) noexcept override
    {
        return E_NOTIMPL;
    }
};
