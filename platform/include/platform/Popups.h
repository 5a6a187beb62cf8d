// HTML pop-ups: their settings, and asking a layer for them.
#pragma once

#include "platform/Layer.h"

// Declares the COM contracts for a layer's HTML pop-ups: two interfaces hold the settings, and
// three take a place or shape and hand back page text or a link. Each derives straight from
// IUnknown, so a caller holding one reaches another through QueryInterface, never by a cast.
// Results come back through the out pointers, and the HRESULT tells whether they can be used.
struct IPoint;

struct COM_INTERFACE(IHTMLPopupInfo, IUnknown, "742678BC-AFF5-41DA-A523-36A8BD4E2C8B")
{
    // Whether the layer shows pop-ups.
    virtual HRESULT get_PopupFlag(VARIANT_BOOL* flag) noexcept = 0;
    // True is VARIANT_TRUE, which is -1, so a plain 1 does not compare equal to it.
    virtual HRESULT put_PopupFlag(VARIANT_BOOL flag) noexcept = 0;
    // 0 for a page of attributes, 1 for an address to go to.
    virtual HRESULT get_PopupValue(long* value) noexcept = 0;
    virtual HRESULT put_PopupValue(long value) noexcept = 0;
    // By COM's rules the caller frees the text a getter hands out, and keeps ownership of the text
    // it passes to a setter.
    virtual HRESULT get_LinkStart(BSTR* text) noexcept = 0;
    virtual HRESULT put_LinkStart(BSTR text) noexcept = 0;
    virtual HRESULT get_LinkField(BSTR* name) noexcept = 0;
    virtual HRESULT put_LinkField(BSTR name) noexcept = 0;
    virtual HRESULT get_LinkEnd(BSTR* text) noexcept = 0;
    virtual HRESULT put_LinkEnd(BSTR text) noexcept = 0;
    virtual HRESULT get_PageTemplate(BSTR* text) noexcept = 0;
    virtual HRESULT put_PageTemplate(BSTR text) noexcept = 0;
    virtual HRESULT ResetPageTemplate() noexcept = 0;
    virtual HRESULT get_PageWidth(long* pixels) noexcept = 0;
    virtual HRESULT put_PageWidth(long pixels) noexcept = 0;
    virtual HRESULT get_PageHeight(long* pixels) noexcept = 0;
    virtual HRESULT put_PageHeight(long pixels) noexcept = 0;
};

// Method order fixes the vtable, so additions need an interface with its own id, as here.
struct COM_INTERFACE(IHTMLPopupInfo2, IUnknown, "8A038CDB-0430-40D9-B8CE-8B055F11D511")
{
    virtual HRESULT get_PageTitle(BSTR* title) noexcept = 0;
    virtual HRESULT put_PageTitle(BSTR title) noexcept = 0;
    virtual HRESULT GetSamplePage(BSTR* html) noexcept = 0;
};

// The first two methods match getters of IHTMLPopupInfo exactly, so one override in a class that
// implements both serves both.
struct COM_INTERFACE(IHTMLPopupIdentify, IUnknown, "095CDD1A-FE17-4719-9072-15F303F82E69")
{
    virtual HRESULT get_PopupFlag(VARIANT_BOOL* flag) noexcept = 0;
    virtual HRESULT get_PopupValue(long* value) noexcept = 0;
    // The tolerance is in pixels.
    virtual HRESULT GetPopupHTML(IPoint* point, double tolerance, BSTR* html) noexcept = 0;
    virtual HRESULT GetPopupLink(IPoint* point, double tolerance, BSTR* url) noexcept = 0;
};

struct COM_INTERFACE(IHTMLPopupIdentify2, IUnknown, "8CC24376-C6E0-4AE0-8561-17FA049AEE03")
{
    // The option "MAX_COUNT" says how many are wanted.
    virtual HRESULT GetPopupHTMLWithOptions(IDisplay* display, IGeometry* geometry, IPropertySet* options,
                                            IStringArray** names, IStringArray** pages) noexcept = 0;
};

// Takes neither display nor options, so a caller cannot pass "MAX_COUNT" here.
struct COM_INTERFACE(IHTMLPopupIdentify3, IUnknown, "2A833733-E280-426A-A091-D586B306B5F2")
{
    // The shapes may be left out.
    virtual HRESULT QueryPopupContent(IGeometry* geometry, IStringArray** names, IStringArray** pages,
                                      IArray** shapes) noexcept = 0;
};
