// Downloading an address into a file.
#pragma once

#include "platform/Display.h"

#include <urlmon.h>

// Mix-in: makes its owner the status callback of its own downloads.
class PLATFORM_API KvURLDownloadHelper : public IBindStatusCallback
{
public:
    using Interface = IBindStatusCallback;

    HRESULT OnStartBinding(DWORD, IBinding*) noexcept override { return S_OK; }
    HRESULT GetPriority(LONG* priority) noexcept override { return Answer(priority, THREAD_PRIORITY_NORMAL); }
    HRESULT OnLowResource(DWORD) noexcept override { return S_OK; }
    // E_ABORT once the cancel tracker says stop.
    HRESULT OnProgress(ULONG done, ULONG total, ULONG status, LPCWSTR text) noexcept override;
    HRESULT OnStopBinding(HRESULT, LPCWSTR) noexcept override { return S_OK; }
    HRESULT GetBindInfo(DWORD* flags, BINDINFO*) noexcept override { return ClearOut(flags); }
    HRESULT OnDataAvailable(DWORD, DWORD, FORMATETC*, STGMEDIUM*) noexcept override { return S_OK; }
    HRESULT OnObjectAvailable(REFIID, IUnknown*) noexcept override { return S_OK; }

protected:
    void SetTrackCancel(ITrackCancel* cancel) noexcept { cancel_ = cancel; }

    // Only http and https. The credentials are offered to the address's host, should it ask for them.
    static HRESULT KvURLDownloadToFile(TextView url, TextView path, IBindStatusCallback* callback, TextView user,
                                       TextView password) noexcept;

private:
    ComPtr<ITrackCancel> cancel_;
};
