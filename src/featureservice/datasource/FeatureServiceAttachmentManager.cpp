#include "featureservice/datasource/FeatureServiceAttachmentManager.h"

#include "featureservice/datasource/ServiceRequests.h"
#include "framework/Enumerators.h"

namespace
{

using AttachmentEnumerator = SimpleEnumerator<IEnumAttachment, IAttachment>;

ComPtr<IAttachment> ReadAttachmentInfo(IJSONObject* json, long parentId)
{
    const auto attachment = Create<IAttachment>(CLSID_Attachment);
    const auto setup = Require<IAttachmentSetup>(attachment);
    setup->put_AttachmentId(Needed(Json::Long, json, L"id"));
    setup->put_ParentId(parentId);
    if (const auto key = Json::Text(json, L"parentID"))
        ThrowIfFailed(setup->put_ParentKey(BString(*key)));
    setup->put_Size(Needed(Json::Long, json, L"size"));
    ThrowIfFailed(attachment->put_ContentType(BString(Needed(Json::Text, json, L"contentType"))));
    ThrowIfFailed(attachment->put_Name(BString(Needed(Json::Text, json, L"name"))));
    return attachment;
}

} // namespace

HRESULT FeatureServiceAttachmentManager::Init(IServiceConnection* connection, BSTR layerUrl) noexcept
{
    if (!connection)
        return E_INVALIDARG;
    connection_ = connection;
    return Store(layerUrl_, layerUrl);
}

HRESULT FeatureServiceAttachmentManager::ClearCache() noexcept
{
    parentCache_.clear();
    idCache_.clear();
    return S_OK;
}

HRESULT FeatureServiceAttachmentManager::GetAttachmentsByParentIds(ILongArray* parentIds, VARIANT_BOOL infoOnly,
                                                                   IEnumAttachment** attachments) noexcept
try
{
    RETURN_IF_FAILED(ClearOut(attachments));
    if (!parentIds)
        return E_INVALIDARG;
    ClearCache();
    Attachments results;
    for (const long parentId : ElementsOf(parentIds))
        LoadParentAttachments(parentId, infoOnly != VARIANT_TRUE, results);
    return Answer(attachments, Make<AttachmentEnumerator>(results));
}
CATCH_RETURN()

HRESULT FeatureServiceAttachmentManager::GetAttachmentsByAttachmentIds(ILongArray* ids, VARIANT_BOOL infoOnly,
                                                                       IEnumAttachment** attachments) noexcept
try
{
    RETURN_IF_FAILED(ClearOut(attachments));
    if (!ids)
        return E_INVALIDARG;
    Attachments results;
    for (const long id : ElementsOf(ids))
    {
        const auto cached = idCache_.find(id);
        if (cached == idCache_.end())
            continue;
        if (infoOnly != VARIANT_TRUE)
            LoadAttachmentData(cached->second);
        results.push_back(cached->second);
    }
    return Answer(attachments, Make<AttachmentEnumerator>(results));
}
CATCH_RETURN()

void FeatureServiceAttachmentManager::LoadParentAttachments(long parentId, bool withData, Attachments& results)
{
    const auto [cached, isNew] = parentCache_.try_emplace(parentId);
    Attachments& ofParent = cached->second;
    if (isNew)
    {
        const auto answer = RequestJson(connection_, ListUrl(parentId), JsonParameters());
        Needed(Json::Array, answer, L"attachmentInfos");
        for (IJSONObject* json : ObjectsIn(answer, L"attachmentInfos"))
        {
            const auto attachment = ReadAttachmentInfo(json, parentId);
            if (withData)
                LoadAttachmentData(attachment);
            ofParent.push_back(attachment);
            idCache_.try_emplace(Get(attachment, &IAttachment::get_AttachmentId), attachment);
        }
    }
    results.insert(results.end(), ofParent.begin(), ofParent.end());
}

void FeatureServiceAttachmentManager::LoadAttachmentData(IAttachment* attachment) const
{
    if (Get(attachment, &IAttachment::get_Data))
        return;
    const String url = Format(L"%s/%ld", ListUrl(Get(attachment, &IAttachment::get_ParentId)),
                              Get(attachment, &IAttachment::get_AttachmentId));
    const auto body = SendWithinReach(connection_, url, [&] {
        ComPtr<IUnknown> downloaded;
        ThrowIfFailed(Require<IServiceRequest>(connection_)->Download(BString(url), &downloaded));
        return downloaded;
    });
    if (!body)
        throw ComFailure{E_FAIL};
    ThrowIfFailed(Rewind(Require<IStream>(body)));
    ThrowIfFailed(attachment->putref_Data(As<IMemoryBlobStream>(body)));
}
