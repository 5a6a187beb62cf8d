// The file geodatabase: a ".gdb" folder that holds one SQLite database, and what only such a workspace can do.
#pragma once

#include "platform/Attachments.h"
#include "platform/Geodatabase.h"
#include "platform/Json.h"

inline constexpr CLSID CLSID_FileGeodatabaseWorkspaceFactory = Guid("71FE75F0-EA0C-4406-873E-B7D53748AE7E");

// The classes of the rows of a feature class and of a table.
inline constexpr CLSID CLSID_Feature = Guid("52353152-891A-11D0-BEC6-00805F7C4268");
inline constexpr CLSID CLSID_Row = Guid("F94F7533-9FDF-11D0-BEC7-00805F7C4268");

// Marks a workspace on a database server, which several users share. A file geodatabase is none.
struct COM_INTERFACE(ISharedWorkspace, IUnknown, "F2DCDCCB-186E-11D3-9F40-00C04F6BDDD9")
{
};

// Transactions, which nest and also cover new tables. Outside one, each change is its own.
struct COM_INTERFACE(IWorkspaceEdit, IUnknown, "995D5C92-15C6-11D2-89ED-006097AFF44E")
{
    virtual HRESULT StartEditing() noexcept = 0;
    // Tables opened before an unsaved end must be opened again.
    virtual HRESULT StopEditing(VARIANT_BOOL save) noexcept = 0;
};

struct COM_INTERFACE(IWorkspaceEdit2, IUnknown, "C896D96E-62A4-4F23-960F-2243F0877818")
{
    virtual HRESULT IsBeingEdited(VARIANT_BOOL* editing) noexcept = 0;
};

// Undoes the changes made during its life, unless they are saved.
class EditSession
{
public:
    explicit EditSession(IUnknown* workspace) : workspace_(Require<IWorkspaceEdit>(workspace))
    {
        ThrowIfFailed(workspace_->StartEditing());
    }
    EditSession(const EditSession&) = delete;

    ~EditSession()
    {
        if (workspace_)
            workspace_->StopEditing(VARIANT_FALSE);
    }

    void Save() { ThrowIfFailed(std::exchange(workspace_, nullptr)->StopEditing(VARIANT_TRUE)); }

private:
    ComPtr<IWorkspaceEdit> workspace_;
};

struct COM_INTERFACE(IWorkspaceCompact, IUnknown, "588E5A0F-D09B-11D1-AA7C-00C04FA33A15")
{
    // Gives back the disk space of deleted rows.
    virtual HRESULT Compact() noexcept = 0;
};

struct COM_INTERFACE(IWorkspaceDomains, IUnknown, "D80957F0-8883-11D2-AABB-00C04FA37B82")
{
    virtual HRESULT AddDomain(IFieldDomain* domain) noexcept = 0;
    // Null and S_FALSE when no domain has the name.
    virtual HRESULT FindDomain(BSTR name, IFieldDomain** domain) noexcept = 0;
};

// The interfaces from here on are those of its tables and feature classes, which also answer ITableAttachments.

// A row that does not exist is a failure.
struct COM_INTERFACE(ITableEdit, IUnknown, "A89359EA-8FD7-4A64-B0D4-8C2DFA806745")
{
    // The table gives the row a new object id and GlobalID, whatever the buffer holds.
    virtual HRESULT AddRow(IRowBuffer* values, long* objectId) noexcept = 0;
    virtual HRESULT GetRow(long objectId, IRow** row) noexcept = 0;
    // The row keeps its object id and GlobalID.
    virtual HRESULT UpdateRow(long objectId, IRowBuffer* values) noexcept = 0;
    // Its attachments go with it.
    virtual HRESULT DeleteRow(long objectId) noexcept = 0;
};

struct COM_INTERFACE(IClassSchemaEdit, IUnknown, "4F6D8D00-C2C4-4934-A393-F789D03D52D3")
{
    virtual HRESULT SetFieldDomain(BSTR field, IFieldDomain* domain) noexcept = 0;
};

struct COM_INTERFACE(ISubtypes, IUnknown, "AEF78514-848F-11D2-AABA-00C04FA37B82")
{
    // Null and S_FALSE when the subtype gives the field no domain.
    virtual HRESULT GetDomain(long code, BSTR field, IFieldDomain** domain) noexcept = 0;
    virtual HRESULT SetDomain(long code, BSTR field, IFieldDomain* domain) noexcept = 0;
    virtual HRESULT put_SubtypeFieldName(BSTR field) noexcept = 0;
    virtual HRESULT GetSubtypeName(long code, BSTR* name) noexcept = 0;
    virtual HRESULT AddSubtype(long code, BSTR name) noexcept = 0;
};

// Once enabled, ITableEdit writes who made and changed a row, and when (in UTC), into these fields.
struct COM_INTERFACE(IEditorTrackingSetup, IUnknown, "7799996E-4EE7-4ABC-A553-5DA86F7A6144")
{
    virtual HRESULT put_EditorField(BSTR field) noexcept = 0;
    virtual HRESULT put_CreatorField(BSTR field) noexcept = 0;
    virtual HRESULT put_EditDateField(BSTR field) noexcept = 0;
    virtual HRESULT put_CreationDateField(BSTR field) noexcept = 0;
    virtual HRESULT put_Enabled(VARIANT_BOOL enabled) noexcept = 0;
};

// Attachments are the rows of a table of their own. They name their owner by its GlobalID, when the class has them,
// and else by its object id.
struct COM_INTERFACE(IAttachmentManager2, IAttachmentManager, "52067577-796D-421A-8502-8F10D4EBD787")
{
    virtual HRESULT AddAttachmentByKey(BSTR ownerGlobalId, IAttachment* attachment, long* newId) noexcept = 0;
};

struct COM_INTERFACE(IAttachmentRelationshipSource, IUnknown, "912D2FA1-E8AC-4A19-8D79-6EEAB3D29E30")
{
    // From the owning class to its attachment table.
    virtual HRESULT get_RelationshipClass(IRelationshipClass** relationship) noexcept = 0;
};

// Gives the buffer the attributes and the geometry that a row in its JSON form names. Throws, with the reason, for a
// field that the buffer lacks and for a value that does not fit its field.
PLATFORM_API void ApplyJsonRow(IJSONObject* row, IRowBuffer* buffer);
