#pragma once

#include "framework/Unknown.h"
#include "plexa/FeatureService.h"

#include <map>

// Reads the attachments of one layer. The service lists them only by feature, so an attachment is found by its own id
// only when the last request by features has listed it.
class FeatureServiceAttachmentManager final : public Object<IAttachmentManager, IFeatureServiceAttachmentManagerImpl>
{
public:
    static constexpr ClassInfo info{L"FeatureServiceAttachmentManager", CLSID_FeatureServiceAttachmentManager};
    FeatureServiceAttachmentManager() : Object(info) {}

    HRESULT AddAttachment(long, IAttachment*, long*) noexcept override { return E_NOTIMPL; }
    HRESULT GetAttachmentsByParentIds(ILongArray* parentIds, VARIANT_BOOL infoOnly,
                                      IEnumAttachment** attachments) noexcept override;
    HRESULT GetAttachmentsByAttachmentIds(ILongArray* ids, VARIANT_BOOL infoOnly,
                                          IEnumAttachment** attachments) noexcept override;
    HRESULT UpdateAttachment(IAttachment*) noexcept override { return E_NOTIMPL; }
    HRESULT DeleteAttachment(long) noexcept override { return E_NOTIMPL; }
    HRESULT DeleteAttachmentsOfParent(long) noexcept override { return E_NOTIMPL; }
    HRESULT GetAllAttachments(VARIANT_BOOL, IEnumAttachment**) noexcept override { return E_NOTIMPL; }

    HRESULT Init(IServiceConnection* connection, BSTR layerUrl) noexcept override;
    HRESULT ClearCache() noexcept override;

private:
    using Attachments = std::vector<ComPtr<IAttachment>>;

    void LoadParentAttachments(long parentId, bool withData, Attachments& results);
    // Unless the attachment has its bytes already.
    void LoadAttachmentData(IAttachment* attachment) const;
    String ListUrl(long parentId) const { return Format(L"%s/%ld/attachments", layerUrl_, parentId); }

    std::map<long, Attachments> parentCache_;
    std::map<long, ComPtr<IAttachment>> idCache_;
    ComPtr<IServiceConnection> connection_;
    String layerUrl_;
};
