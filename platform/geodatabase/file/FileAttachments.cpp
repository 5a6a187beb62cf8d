/*
 * Keeps the attachments of a table's rows in a second table, one row for each, linked by the
 * owner's key. EnableAttachments creates that table and records whose it is, which is how
 * AttachmentTable finds it again. AttachmentManager works on the pair: KeyOf goes from an owner's
 * object id to its key and OwnerOf goes back, while RowOf and AttachmentOf convert between
 * attachment objects and rows. An attachment table is itself a FileTable, so its reads, edits and
 * cursors are the ordinary ones.
 */
#include "FileAttachments.h"

#include "geodatabase/ListEnumerator.h"

namespace
{

// The relationship is put together from the two tables on each request. Its name derives from the
// attachment table, so ROADS__ATTACH gives ROADS__ATTACHREL, and it joins the owner's key column
// to the attachment's owner key.
ComPtr<IRelationshipClass> AttachmentRelationship(FileTable& owners, FileTable& attachments)
{
    ComPtr<IRelationshipClass> relationship;
    ThrowIfFailed(Create<IRelationshipClassFactory>(CLSID_RelationshipClassFactory)
                      ->Open(BString(Concat(attachments.Schema().name, L"REL")), &owners,
                             BString(owners.Layout().names[owners.KeyIndex()]), &attachments,
                             BString(attachments.Layout().names.at(AttachmentField::ownerKey)), BString(L"attachment"),
                             BString(L"object"), Cardinality::OneToMany, &relationship));
    return relationship;
}

// Holds references to both tables, so they live as long as the manager does.
class AttachmentManager final : public Component<IAttachmentManager2, IAttachmentRelationshipSource>
{
public:
    AttachmentManager(FileTable* owners, FileTable* table) noexcept : owners_(owners), table_(table) {}

    HRESULT AddAttachment(long ownerId, IAttachment* attachment, long* newId) noexcept override
    try
    {
        RETURN_IF_FAILED(ClearOut(newId));
        // The owner's row is read first, because the attachment stores its key, which may be a
        // GlobalID and not the object id passed in.
        return table_->AddRow(RowOf(attachment, KeyOf(ownerId))->Buffer(), newId);
    }
    CATCH_RETURN()

    HRESULT AddAttachmentByKey(BSTR ownerGlobalId, IAttachment* attachment, long* newId) noexcept override
    try
    {
        RETURN_IF_FAILED(ClearOut(newId));
        // This first row serves only to carry the key to OwnerOf, which throws if no owner has it.
        // AddAttachment then builds the row that is stored, with the key as the owner's row holds
        // it.
        return AddAttachment(OwnerOf(*RowOf(attachment, Variant(TextView(ownerGlobalId))), *owners_), attachment,
                             newId);
    }
    CATCH_RETURN()

    HRESULT GetAttachmentsByParentIds(ILongArray* ownerIds, VARIANT_BOOL infoOnly,
                                      IEnumAttachment** out) noexcept override
    try
    {
        RETURN_IF_FAILED(ClearOut(out));
        std::vector<long> ids;
        // The result follows the order of the owner ids, so an owner named twice has its
        // attachments listed twice.
        for (const long ownerId : ElementsOf(ownerIds))
            std::ranges::copy(IdsOwnedBy(ownerId), std::back_inserter(ids));
        return GetAttachmentsByAttachmentIds(MakeLongArray(ids), infoOnly, out);
    }
    CATCH_RETURN()

    HRESULT GetAttachmentsByAttachmentIds(ILongArray* ids, VARIANT_BOOL infoOnly,
                                          IEnumAttachment** out) noexcept override
    try
    {
        RETURN_IF_FAILED(ClearOut(out));
        std::vector<ComPtr<IAttachment>> attachments;
        for (const long id : ElementsOf(ids))
            attachments.push_back(AttachmentOf(*table_->Read(id), infoOnly));
        return AnswerList(out, attachments);
    }
    CATCH_RETURN()

    HRESULT GetAllAttachments(VARIANT_BOOL infoOnly, IEnumAttachment** out) noexcept override
    try
    {
        RETURN_IF_FAILED(ClearOut(out));
        std::vector<ComPtr<IAttachment>> attachments;
        // The cursor recycles its row, so AttachmentOf has to finish with one row before the next
        // is read. The null filter asks for all rows.
        const ComPtr<ICursor> rows = table_->OpenCursor(nullptr, true);
        while (const auto row = Get(rows, &ICursor::NextRow))
            attachments.push_back(AttachmentOf(*Implementation<Row>(row), infoOnly));
        return AnswerList(out, attachments);
    }
    CATCH_RETURN()

    HRESULT UpdateAttachment(IAttachment* attachment) noexcept override
    try
    {
        const long id = Get(attachment, &IAttachment::get_AttachmentId);
        // The owner key comes from the stored row and not from the attachment object, so an update
        // cannot move an attachment to another owner.
        return table_->UpdateRow(id,
                                 RowOf(attachment, table_->Read(id)->Values()[AttachmentField::ownerKey])->Buffer());
    }
    CATCH_RETURN()

    HRESULT DeleteAttachment(long id) noexcept override { return table_->DeleteRow(id); }

    HRESULT DeleteAttachmentsOfParent(long ownerId) noexcept override
    try
    {
        // The session joins the deletions. When one fails, the method returns before Save.
        EditSession session(Get(table_, &IDataset::get_Workspace));
        // The ids are collected in full before the first deletion, so deleting does not disturb
        // the search.
        for (const long id : IdsOwnedBy(ownerId))
            RETURN_IF_FAILED(DeleteAttachment(id));
        session.Save();
        return S_OK;
    }
    CATCH_RETURN()

    HRESULT get_RelationshipClass(IRelationshipClass** relationship) noexcept override
    try
    {
        RETURN_IF_FAILED(ClearOut(relationship));
        return Answer(relationship, AttachmentRelationship(*owners_, *table_));
    }
    CATCH_RETURN()

private:
    Variant KeyOf(long ownerId) { return owners_->Read(ownerId)->Values()[owners_->KeyIndex()]; }
    std::vector<long> IdsOwnedBy(long ownerId) { return table_->IdsWhere(AttachmentField::ownerKey, KeyOf(ownerId)); }

    // Builds the row for both adding and updating. The object id is left unset: AddRow reports the
    // new one, and UpdateRow gets the existing one as an argument.
    ComPtr<Row> RowOf(IAttachment* attachment, const Variant& ownerKey)
    {
        const auto data = Get(attachment, &IAttachment::get_Data);
        // Without this an update could replace the stored bytes with nothing, for example from an
        // attachment that was read with infoOnly.
        if (!data)
            throw ComFailure{Fail(E_INVALIDARG, L"the attachment has no data")};
        auto row = table_->NewRow();
        const auto values = row->Values();
        values[AttachmentField::ownerKey] = ownerKey;
        values[AttachmentField::contentType] = Variant(Get(attachment, &IAttachment::get_ContentType));
        values[AttachmentField::name] = Variant(Get(attachment, &IAttachment::get_Name));
        values[AttachmentField::size] = Variant(Get(attachment, &IAttachment::get_Size));
        values[AttachmentField::data] = Variant(BytesOf(data));
        return row;
    }

    ComPtr<IAttachment> AttachmentOf(Row& row, VARIANT_BOOL infoOnly)
    {
        const auto values = row.Values();
        // This is a view into the row's own value, so the row must stay unchanged until the
        // attachment is complete.
        const ByteView data = BytesOf(values[AttachmentField::data]);
        auto attachment = Create<IAttachment>(CLSID_Attachment);
        const auto setup = Require<IAttachmentSetup>(attachment);
        ThrowIfFailed(setup->put_AttachmentId(Get(&row, &IRow::get_Id)));
        // Looks the owner up by key for each attachment, and throws if that owner is gone.
        ThrowIfFailed(setup->put_ParentId(OwnerOf(row, *owners_)));
        // The length of the stored bytes is reported, not the size column, and it is set even when
        // the data itself is left out.
        ThrowIfFailed(setup->put_Size(static_cast<long>(data.size())));
        ThrowIfFailed(attachment->put_Name(BString(TextOf(values[AttachmentField::name]))));
        ThrowIfFailed(attachment->put_ContentType(BString(TextOf(values[AttachmentField::contentType]))));
        // Only the exact VARIANT_TRUE, which is -1, leaves the data out; a caller who passes 1
        // gets it.
        if (infoOnly != VARIANT_TRUE)
            ThrowIfFailed(
                attachment->putref_Data(As<IMemoryBlobStream>(CreateMemoryStream({data.begin(), data.end()}))));
        return attachment;
    }

    const ComPtr<FileTable> owners_;
    const ComPtr<FileTable> table_;
};

} // namespace

ComPtr<IFieldSetup> NewField(TextView name, FieldType type)
{
    auto field = Create<IFieldSetup>(CLSID_Field);
    ThrowIfFailed(field->put_Name(BString(name)));
    ThrowIfFailed(field->put_Type(type));
    return field;
}

// The reverse of KeyOf. With GlobalIDs, the unique index made by EnableAttachments means that at
// most one id is found.
long OwnerOf(Row& attachment, FileTable& owners)
{
    const auto ids = owners.IdsWhere(owners.KeyIndex(), attachment.Values()[AttachmentField::ownerKey]);
    if (ids.empty())
        throw ComFailure{Fail(E_INVALIDARG, Format(L"an attachment's owner is not in %s", owners.Schema().name))};
    return ids.front();
}

ComPtr<FileTable> FileTable::AttachmentTable()
{
    // The link is the owner column of the tables list, not the __ATTACH suffix. No match means
    // that attachments are not enabled, and gives null.
    const auto names =
        FileWorkspace::NamesFrom(geodatabase_.Sql().Query(L"SELECT name FROM tables WHERE owner = ?", name_));
    auto table = names.empty() ? nullptr : geodatabase_.Open(names.front());
    // Attachment columns are reached by fixed position through Values(), which checks no bounds,
    // so a table with another number of fields is refused here.
    if (table && table->Layout().Count() != AttachmentField::count)
        throw ComFailure{Fail(E_FAIL, Format(L"the attachment table of %s is damaged", name_))};
    return table;
}

HRESULT FileTable::get_AttachmentManager(IAttachmentManager** manager) noexcept
try
{
    RETURN_IF_FAILED(ClearOut(manager));
    const auto table = AttachmentTable();
    // A table without attachments is no error: the manager is null and the result S_FALSE.
    return table ? Answer(manager, Make<AttachmentManager>(this, table)) : S_FALSE;
}
CATCH_RETURN()

HRESULT FileTable::get_HasAttachments(VARIANT_BOOL* hasAttachments) noexcept
try
{
    return Answer(hasAttachments, AttachmentTable() != nullptr);
}
CATCH_RETURN()

HRESULT FileTable::EnableAttachments() noexcept
try
{
    // Enabling twice is harmless; the second call changes nothing.
    if (AttachmentTable())
        return S_OK;

    // A GlobalID is the key wherever the table has one, and the type of the key column follows
    // from that.
    const bool byGlobalId = globalIdIndex_ >= 0;
    const auto fields = Create<IFieldsSetup>(CLSID_Fields);
    // The order matters: these fields must stand at the positions that AttachmentField gives,
    // since the code above finds them by number and not by name.
    for (IFieldSetup* field :
         {NewField(L"ATTACHMENTID", FieldType::ObjectId),
          byGlobalId ? NewField(L"REL_GLOBALID", FieldType::Guid) : NewField(L"REL_OBJECTID", FieldType::Integer),
          NewField(L"CONTENT_TYPE", FieldType::String), NewField(L"ATT_NAME", FieldType::String),
          NewField(L"DATA_SIZE", FieldType::Integer), NewField(L"DATA", FieldType::Blob)})
        RETURN_IF_FAILED(fields->AddField(field));

    Database& database = geodatabase_.Sql();
    // The table, its indexes and its replica setting belong together, so a failure before Commit
    // must not leave some of them behind.
    Transaction transaction(database);
    // The last argument records this table as the owner, which AttachmentTable searches for. ROADS
    // gets ROADS__ATTACH.
    const auto table = geodatabase_.Add(Concat(name_, L"__ATTACH"), fields, name_);
    // Serves the search by owner key in IdsOwnedBy. The owner's id in the index name keeps the
    // names of different tables apart: id 7 gives owners_7.
    database.Run(Format(L"CREATE INDEX owners_%d ON %s (%s)", schema_.id, table->schema_.RowsTable(),
                        table->Column(AttachmentField::ownerKey)));
    // Were two rows to share a GlobalID, an attachment could go to the wrong one.
    if (byGlobalId)
        database.Run(
            Format(L"CREATE UNIQUE INDEX keys_%d ON %s (%s)", schema_.id, schema_.RowsTable(), Column(KeyIndex())));
    // Its changes are recorded whenever its owner's are.
    database.Run(L"UPDATE tables SET replica = (SELECT replica FROM tables WHERE id = ?) WHERE id = ?", schema_.id,
                 table->schema_.id);
    transaction.Commit();
    return S_OK;
}
CATCH_RETURN()

HRESULT FileTable::GetRelationshipClasses(RelationshipRole role, IEnumRelationshipClass** classes) noexcept
try
{
    RETURN_IF_FAILED(ClearOut(classes));
    std::vector<ComPtr<IRelationshipClass>> found;
    // Here this table is the origin, so the relationship is left out when only those with it as
    // destination are wanted.
    if (const auto attachments = AttachmentTable(); attachments && role != RelationshipRole::Destination)
        found.push_back(AttachmentRelationship(*this, *attachments));
    // Here this table holds attachments itself and is the destination, so the owner is opened by
    // its recorded name to be the origin.
    if (!schema_.owner.empty() && role != RelationshipRole::Origin)
        found.push_back(AttachmentRelationship(*geodatabase_.Open(schema_.owner), *this));
    return AnswerList(classes, found);
}
CATCH_RETURN()
