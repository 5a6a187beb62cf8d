// Interfaces that the library's object framework answers for every class.
#pragma once

#include "platform/Com.h"

struct COM_INTERFACE(IClassID, IUnknown, "9F9650F1-5F49-4041-BA0F-D10BAFF1D7BC")
{
    virtual HRESULT get_CLSID(CLSID* clsid) noexcept = 0;
    virtual HRESULT get_ProgID(BSTR* progId) noexcept = 0;
};

// Answered by the class factory of a class that has one instance per thread.
struct COM_INTERFACE(ISingleton, IUnknown, "932AB930-A190-11D1-8467-0000F875B9C6")
{
    // Drops the calling thread's instance if nobody else holds it.
    virtual HRESULT ReleaseThreadInstance() noexcept = 0;
};
