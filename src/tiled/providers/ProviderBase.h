#pragma once

#include "framework/Unknown.h"
#include "platform/Stream.h"
#include "plexa/Tiled.h"

// The answers that most providers share. A provider adds its layers, grids, tile URLs, stream and document versions;
// "Leading" are its own interfaces that come before the shared ones.
template <class... Leading>
class ProviderBaseWith : public Object<Leading..., IInternetLayerProvider, IInternetLayerProviderImpl,
                                       IInternetURLParser, AlwaysDirtyPersistStream>
{
public:
    using ProviderBaseWith::Object::Object;

    HRESULT get_Name(BSTR* name) noexcept override { return Answer(name, name_); }
    HRESULT get_ServerURL(BSTR* url) noexcept override { return Answer(url, serverText_); }
    HRESULT get_Description(BSTR* text) noexcept override { return Answer(text, description_); }
    HRESULT get_LayerIDs(ILongArray** ids) noexcept override
    try
    {
        return Answer(ids, MakeLongArray(layerIds_));
    }
    CATCH_RETURN()
    HRESULT get_InitialExtent(long id, IEnvelope** extent) noexcept override
    {
        return this->get_FullExtent(id, extent);
    }
    HRESULT get_LayerObject(long, IColor** color) noexcept override { return ClearOut(color); }
    HRESULT get_CopyrightText(long, BSTR* text) noexcept override { return Answer(text, copyrightText_); }
    HRESULT get_User(BSTR* user) noexcept override { return Answer(user, user_); }
    HRESULT put_User(BSTR user) noexcept override { return Store(user_, user); }
    HRESULT put_Password(BSTR password) noexcept override { return Store(password_, password); }
    HRESULT get_IsAccessible(long, VARIANT_BOOL* accessible) noexcept override { return Answer(accessible, true); }

    HRESULT get_IsTransparent(long, VARIANT_BOOL* transparent) noexcept override { return Answer(transparent, false); }
    HRESULT GetTileClip(long, long*, long*, long*, long*, VARIANT_BOOL* use) noexcept override { return ClearOut(use); }
    HRESULT get_Password(BSTR* password) noexcept override { return Answer(password, password_); }
    HRESULT get_AllowPermanentCache(VARIANT_BOOL* allow) noexcept override
    {
        return Answer(allow, allowPermanentCache_);
    }
    HRESULT put_AllowPermanentCache(VARIANT_BOOL allow) noexcept override { return Store(allowPermanentCache_, allow); }
    HRESULT ClearCredentials() noexcept override { return S_OK; }
    HRESULT get_IsSecure(VARIANT_BOOL* secure) noexcept override { return Answer(secure, false); }
    HRESULT put_Description(BSTR text) noexcept override { return Store(description_, text); }
    HRESULT put_CopyrightText(BSTR text) noexcept override { return Store(copyrightText_, text); }
    HRESULT put_ServiceName(BSTR) noexcept override { return S_OK; }
    HRESULT put_CustomURL(BSTR) noexcept override { return S_OK; }
    HRESULT get_Culture(BSTR*) noexcept override { return E_NOTIMPL; }
    HRESULT put_Culture(BSTR) noexcept override { return E_NOTIMPL; }
    HRESULT put_SaveCulture(VARIANT_BOOL) noexcept override { return E_NOTIMPL; }
    HRESULT get_HasChanged(VARIANT_BOOL* changed) noexcept override { return Answer(changed, false); }
    HRESULT put_HasChanged(VARIANT_BOOL) noexcept override { return S_OK; }
    HRESULT put_Key(BSTR) noexcept override { return E_NOTIMPL; }
    HRESULT put_URLTemplate(BSTR) noexcept override { return E_NOTIMPL; }

    HRESULT get_BaseURL(BSTR* url) noexcept override { return ClearOut(url); }

    // Providers do not tell their class through IClassID.
    HRESULT GetCLSID(CLSID* clsid) noexcept override { return ClearOut(clsid); }

protected:
    String name_;
    String serverText_;
    std::vector<long> layerIds_;
    String user_;
    String password_;
    String description_;
    VARIANT_BOOL allowPermanentCache_ = VARIANT_TRUE;
    String copyrightText_;
};

using ProviderBase = ProviderBaseWith<>;
