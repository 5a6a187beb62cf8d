#include "core/Component.h"

#include "platform/Attachments.h"

namespace
{

class Attachment final : public Component<IAttachment, IAttachmentSetup>
{
public:
    HRESULT get_AttachmentId(long* id) noexcept override { return Answer(id, id_); }
    HRESULT get_ParentId(long* objectId) noexcept override { return Answer(objectId, parentId_); }
    HRESULT put_Name(BSTR name) noexcept override { return Store(name_, name); }
    HRESULT get_Name(BSTR* name) noexcept override { return Answer(name, name_); }
    HRESULT put_ContentType(BSTR type) noexcept override { return Store(contentType_, type); }
    HRESULT get_ContentType(BSTR* type) noexcept override { return Answer(type, contentType_); }
    HRESULT get_Size(long* size) noexcept override { return Answer(size, data_ ? std::ssize(BytesOf(data_)) : size_); }
    HRESULT putref_Data(IMemoryBlobStream* data) noexcept override { return Store(data_, data); }
    HRESULT get_Data(IMemoryBlobStream** data) noexcept override { return Answer(data, data_); }

    HRESULT put_AttachmentId(long id) noexcept override { return Store(id_, id); }
    HRESULT put_ParentId(long objectId) noexcept override { return Store(parentId_, objectId); }
    HRESULT put_Size(long size) noexcept override { return Store(size_, size); }
    HRESULT put_ParentKey(BSTR key) noexcept override { return Store(parentKey_, key); }

private:
    long id_ = -1;
    long parentId_ = -1;
    long size_ = 0;
    String parentKey_;
    String name_;
    String contentType_;
    ComPtr<IMemoryBlobStream> data_;
};

const Served<Attachment> attachment(CLSID_Attachment);

} // namespace
