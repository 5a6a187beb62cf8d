#pragma once

#include "FileWorkspace.h"
#include "WhereClause.h"
#include "platform/Layer.h"

// A table or feature class of a file geodatabase.
class FileTable final : public Extends<TableBase, ITableEdit, ITableAttachments, IGeoDataset, IClassSchemaEdit,
                                       ISubtypes, IEditorTrackingSetup>
{
public:
    FileTable(FileWorkspace& workspace, const TableSchema& schema);

    // FileTableRows.cpp
    HRESULT Insert(VARIANT_BOOL, IInsertCursor** cursor) noexcept override;
    HRESULT AddRow(IRowBuffer* values, long* objectId) noexcept override;
    HRESULT GetRow(long objectId, IRow** row) noexcept override;
    HRESULT UpdateRow(long objectId, IRowBuffer* values) noexcept override;
    HRESULT DeleteRow(long objectId) noexcept override;
    // Keeps the object id and the GlobalID that the values hold, and gives out those that they lack.
    long Store(std::span<Variant> values);
    // Within a transaction, the boxes of the rows stored meanwhile wait aside and go into the spatial index thousands
    // at a time, each group in the order of their place: boxes that come scattered over the map would each land on
    // another page of it. The last go in with PlaceStagedBoxes; when boxes cannot be placed, the transaction is rolled
    // back and the call throws.
    bool StageBoxes();
    void PlaceStagedBoxes();
    ComPtr<Row> NewRow() { return Make<Row>(layout_); }

    // FileTableSearch.cpp
    HRESULT get_SpatialReference(ISpatialReference** out) noexcept override
    {
        return Answer(out, layout_->spatialReference);
    }
    HRESULT get_Extent(IEnvelope** extent) noexcept override;
    // Throws for a row that does not exist.
    ComPtr<Row> Read(long objectId);
    // The object ids of the rows that hold the value in that field.
    std::vector<long> IdsWhere(long field, const Variant& value);
    ComPtr<RowCursor> OpenCursor(IQueryFilter* filter, bool recycling) override;

    // FileTableSchema.cpp
    HRESULT SetFieldDomain(BSTR field, IFieldDomain* domain) noexcept override;
    HRESULT GetDomain(long code, BSTR field, IFieldDomain** domain) noexcept override;
    HRESULT SetDomain(long code, BSTR field, IFieldDomain* domain) noexcept override;
    HRESULT put_SubtypeFieldName(BSTR field) noexcept override { return NameField(schema_.subtypeField, field); }
    HRESULT GetSubtypeName(long code, BSTR* name) noexcept override;
    HRESULT AddSubtype(long code, BSTR name) noexcept override;
    HRESULT put_EditorField(BSTR field) noexcept override { return NameField(schema_.tracking.editor, field); }
    HRESULT put_CreatorField(BSTR field) noexcept override { return NameField(schema_.tracking.creator, field); }
    HRESULT put_EditDateField(BSTR field) noexcept override { return NameField(schema_.tracking.editDate, field); }
    HRESULT put_CreationDateField(BSTR field) noexcept override
    {
        return NameField(schema_.tracking.creationDate, field);
    }
    HRESULT put_Enabled(VARIANT_BOOL enabled) noexcept override;

    // FileAttachments.cpp
    HRESULT get_AttachmentManager(IAttachmentManager** manager) noexcept override;
    HRESULT get_HasAttachments(VARIANT_BOOL* hasAttachments) noexcept override;
    HRESULT EnableAttachments() noexcept override;
    // Attachments that may be unsent are never dropped wholesale.
    HRESULT DisableAttachments() noexcept override { return E_ACCESSDENIED; }
    HRESULT GetRelationshipClasses(RelationshipRole role, IEnumRelationshipClass** classes) noexcept override;
    // Null when the class has none.
    ComPtr<FileTable> AttachmentTable();

    const TableSchema& Schema() const noexcept { return schema_; }
    const RowLayout& Layout() const noexcept { return *layout_; }
    // The field by which attachments name their owner: the GlobalID, or else the object id.
    long KeyIndex() const noexcept { return globalIdIndex_ >= 0 ? globalIdIndex_ : layout_->objectIdIndex; }

private:
    bool Refuses(REFIID iid) const noexcept override;
    String Column(long index) const { return QuoteName(layout_->names[index]); }
    String Columns() const;

    std::vector<Variant> CheckedValues(IRowBuffer* buffer) const;
    void Stamp(std::span<Variant> values, TextView userField, TextView dateField) const;
    long Write(std::span<Variant> values);
    void PlaceWaitingBoxes();
    void Erase(long objectId);

    HRESULT NameField(String& role, BSTR field) noexcept;
    HRESULT SaveSchema() noexcept;

    // The base class holds the reference.
    FileWorkspace& geodatabase_;
    TableSchema schema_;
    const long globalIdIndex_;
    String insertRowSql_;
    String insertBoxSql_;
    bool staging_ = false;
    struct StagedBox
    {
        unsigned long long place;
        long objectId;
        WKSEnvelope box;
    };
    std::vector<StagedBox> stagedBoxes_;
    // The transaction that the rows of the staged boxes are in.
    unsigned long long stagingTransaction_ = 0;
};
