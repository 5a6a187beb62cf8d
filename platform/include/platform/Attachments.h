// Files that belong to rows.
#pragma once

#include "platform/Stream.h"

// Guid reads the text during compilation and knows only upper-case hexadecimal digits, so a
// lower-case one does not compile.
inline constexpr CLSID CLSID_Attachment = Guid("6BB22B36-EEF6-4945-83DB-0BE9D010CF6B");

// The order of the methods is the binary interface: inserting or moving one shifts the slots that
// compiled callers use.
struct COM_INTERFACE(IAttachment, IUnknown, "475E3D30-5478-46C2-9547-09AA7076DCE6")
{
    virtual HRESULT get_AttachmentId(long* id) noexcept = 0;
    virtual HRESULT get_ParentId(long* objectId) noexcept = 0;
    virtual HRESULT put_Name(BSTR name) noexcept = 0;
    // As usual in COM, the caller frees the returned string with SysFreeString.
    virtual HRESULT get_Name(BSTR* name) noexcept = 0;
    virtual HRESULT put_ContentType(BSTR type) noexcept = 0;
    virtual HRESULT get_ContentType(BSTR* type) noexcept = 0;
    // The size of the data, or the announced size while there is none.
    virtual HRESULT get_Size(long* size) noexcept = 0;
    virtual HRESULT putref_Data(IMemoryBlobStream* data) noexcept = 0;
    // Null while the bytes have not been loaded.
    virtual HRESULT get_Data(IMemoryBlobStream** data) noexcept = 0;
};

// Sets what IAttachment only lets callers read, such as the id and the size. It extends IUnknown,
// so it has to be queried for separately.
struct COM_INTERFACE(IAttachmentSetup, IUnknown, "582D7710-4531-4D49-8F8F-C2A98D020262")
{
    virtual HRESULT put_AttachmentId(long id) noexcept = 0;
    virtual HRESULT put_ParentId(long objectId) noexcept = 0;
    virtual HRESULT put_Size(long size) noexcept = 0;
    virtual HRESULT put_ParentKey(BSTR key) noexcept = 0;
};

// Hands out one attachment per call, and the caller releases each.
struct COM_INTERFACE(IEnumAttachment, IUnknown, "034AA24A-5FC6-476F-8CA2-8374733D71C5")
{
    virtual HRESULT Reset() noexcept = 0;
    virtual HRESULT Next(IAttachment** attachment) noexcept = 0;
};

struct COM_INTERFACE(IAttachmentManager, IUnknown, "52067577-796D-421A-8502-8F10D4EBD1FE")
{
    // The owner is given apart from the attachment, and the new id comes back through the last
    // parameter.
    virtual HRESULT AddAttachment(long ownerId, IAttachment* attachment, long* newId) noexcept = 0;
    // With infoOnly VARIANT_TRUE the bytes are not loaded.
    virtual HRESULT GetAttachmentsByParentIds(ILongArray* ownerIds, VARIANT_BOOL infoOnly,
                                              IEnumAttachment** attachments) noexcept = 0;
    virtual HRESULT GetAttachmentsByAttachmentIds(ILongArray* ids, VARIANT_BOOL infoOnly,
                                                  IEnumAttachment** attachments) noexcept = 0;
    // Replaces the attachment that has this one's id.
    virtual HRESULT UpdateAttachment(IAttachment* attachment) noexcept = 0;
    // Takes the attachment's own id, whereas the next method takes the owner's. Both are long, so
    // the compiler does not notice a mix-up.
    virtual HRESULT DeleteAttachment(long id) noexcept = 0;
    virtual HRESULT DeleteAttachmentsOfParent(long ownerId) noexcept = 0;
    virtual HRESULT GetAllAttachments(VARIANT_BOOL infoOnly, IEnumAttachment** attachments) noexcept = 0;
};

struct COM_INTERFACE(ITableAttachments, IUnknown, "8FA8C2B0-5EA0-47C3-BBD2-509487498154")
{
    virtual HRESULT get_AttachmentManager(IAttachmentManager** manager) noexcept = 0;
    // VARIANT_TRUE is -1, so compare the answer with VARIANT_FALSE and not with 1.
    virtual HRESULT get_HasAttachments(VARIANT_BOOL* hasAttachments) noexcept = 0;
    virtual HRESULT EnableAttachments() noexcept = 0;
    virtual HRESULT DisableAttachments() noexcept = 0;
};
