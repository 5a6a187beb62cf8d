#pragma once

#include "platform/Values.h"

// Mix-in: the operations of IStream that none of the platform's streams supports.
class StreamBase : public IStream
{
public:
    using Interface = IStream;

    HRESULT SetSize(ULARGE_INTEGER) noexcept override { return STG_E_INVALIDFUNCTION; }
    HRESULT CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) noexcept override
    {
        return STG_E_INVALIDFUNCTION;
    }
    HRESULT Commit(DWORD) noexcept override { return S_OK; }
    HRESULT Revert() noexcept override { return STG_E_INVALIDFUNCTION; }
    HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) noexcept override { return STG_E_INVALIDFUNCTION; }
    HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) noexcept override { return STG_E_INVALIDFUNCTION; }
    HRESULT Clone(IStream**) noexcept override { return STG_E_INVALIDFUNCTION; }
};
