// The sign-in to the hosted services, which gives tokens for the tile services that they license.
#pragma once

#include "platform/Core.h"

// The first sign-in sends PLEXA_HOSTED_USER and PLEXA_PASSWORD to the service, whose address PLEXA_SIGN_IN can change.
// The ticket that it gets is kept, encrypted, in this value of the user's registry, and serves from then on.
inline constexpr CLSID CLSID_HostedSignIn = Guid("97680A31-938C-496A-8959-4FC2AFBAECD3");
inline constexpr TextView hostedSignInKey = L"SOFTWARE\\TOLM\\InternetTiledLayer\\Settings";
inline constexpr TextView hostedSignInValue = L"KestroOnlineAuthenticationInfo";

// An expiry is in seconds since 1970, UTC.
struct COM_INTERFACE(IHostedTileAccess, IUnknown, "9A0FB7F6-3CF9-4F8C-8515-BFA1BB2A423E")
{
    // The token is good only with that referrer.
    virtual HRESULT GetTileAccess(BSTR imagerySet, BSTR* token, BSTR* referrer, long long* expiry,
                                  BSTR* urlTemplate) noexcept = 0;
};

struct COM_INTERFACE(IHostedTokenSource, IUnknown, "248EE92D-3BB6-4A11-9A47-4D374A913A16")
{
    virtual HRESULT GetToken(BSTR* token, long long* expiry) noexcept = 0;
};
