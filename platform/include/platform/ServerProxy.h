// How the host's server connections hand a proxy what it needs to reach its service.
#pragma once

#include "platform/ServerNames.h"

struct COM_INTERFACE(IZPNServerObject, IUnknown, "2E07DAA3-6DEC-4DC3-A7ED-2F29E2ECFE4A")
{
    virtual HRESULT get_ServerObjectName(IName** name) noexcept = 0;
};

struct COM_INTERFACE(IZPNServerObject2, IZPNServerObject, "7C25FB69-EAC4-433C-B08C-7AE39E83FFBD")
{
    virtual HRESULT put_LongValue(long value) noexcept = 0;
    virtual HRESULT get_LongValue(long* value) noexcept = 0;
};

struct COM_INTERFACE(IServerObjectProxy, IUnknown, "17CDFF93-5FC6-4292-A96E-421026FC6AE4")
{
    virtual HRESULT putref_ServerObjectName(IName* name) noexcept = 0;
};

struct COM_INTERFACE(IMessageProxy, IUnknown, "7FFB09DE-025F-4437-B9E3-8A7721E286C0")
{
    virtual HRESULT get_RequestHandler(IRequestHandler** handler) noexcept = 0;
    virtual HRESULT putref_RequestHandler(IUnknown* handler) noexcept = 0;
    virtual HRESULT get_URL(BSTR* url) noexcept = 0;
    virtual HRESULT put_URL(BSTR url) noexcept = 0;
    virtual HRESULT put_Text(BSTR text) noexcept = 0;
};

struct COM_INTERFACE(IServerObjectInternetProxy, IUnknown, "D12D2642-90F0-4DBF-84E5-1F9F330E66EC")
{
    virtual HRESULT putref_Connection(IUnknown* connection) noexcept = 0;
};

struct COM_INTERFACE(IServerObjectInternetProxy2, IServerObjectInternetProxy, "9E9FF602-DC36-40A3-8E14-BC320C168ED7")
{
    virtual HRESULT get_Connection(IUnknown** connection) noexcept = 0;
};

// Answered by a connection that wants to know when the proxy of one of its services ends.
struct COM_INTERFACE(IServerObjectConnection, IUnknown, "5B38851D-36DE-47C9-B758-C5F8F77A9008")
{
    virtual HRESULT ReleaseServerObject(BSTR name, BSTR type) noexcept = 0;
};
