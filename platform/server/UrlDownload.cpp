#include "platform/UrlDownload.h"

#include "platform/Files.h"
#include "platform/Net.h"

HRESULT KvURLDownloadHelper::OnProgress(ULONG, ULONG, ULONG, LPCWSTR) noexcept
{
    return IsCancelled(cancel_) ? E_ABORT : S_OK;
}

HRESULT KvURLDownloadHelper::KvURLDownloadToFile(TextView url, TextView path, IBindStatusCallback* callback,
                                                 TextView user, TextView password) noexcept
try
{
    const auto properties = Create<IPropertySet>(CLSID_PropertySet);
    SetProperty(properties, L"USER", user);
    SetProperty(properties, L"PASSWORD", password);
    const auto sender = Create<IServiceDownload>(CLSID_ServiceConnection);
    RETURN_IF_FAILED(sender->putref_ConnectionProperties(properties));

    RETURN_IF_FAILED(callback->OnProgress(0, 0, BINDSTATUS_SENDINGREQUEST, nullptr));
    ComPtr<IUnknown> body;
    RETURN_IF_FAILED(sender->Download(BString(url), &body));
    return File::Write(path, BytesOf(body));
}
CATCH_RETURN()
