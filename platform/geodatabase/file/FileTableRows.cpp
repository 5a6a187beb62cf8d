/*
 * Checks, stores, replaces and deletes the rows of a table, and keeps the spatial index and the
 * record of changes in step with them. Values from a caller pass through CheckedValues, may be
 * stamped with user and time, and reach the database in Write, which also sees to the row's box.
 * Store and UpdateRow add the change record around Write. While staging_ is set, Write collects
 * boxes in stagedBoxes_ instead of indexing them, and they are placed sorted, either when enough
 * wait or in PlaceStagedBoxes. StageBoxes must come first, inside an open transaction.
 */
#include "FileTable.h"

#include "platform/Time.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <lmcons.h>

namespace
{

// Hands each buffer to a function given at construction, so one class serves both plain and
// buffered inserts. The finishing function is optional and runs in the destructor, so it must not
// let an exception out.
class InsertCursor final : public Component<IInsertCursor>
{
public:
    explicit InsertCursor(std::function<void(IRowBuffer*)> insert, std::function<void()> finish = {})
        : insert_(std::move(insert)), finish_(std::move(finish))
    {
    }
    ~InsertCursor()
    {
        if (finish_)
            finish_();
    }

    HRESULT InsertRow(IRowBuffer* buffer) noexcept override
    try
    {
        insert_(buffer);
        return S_OK;
    }
    CATCH_RETURN()

private:
    const std::function<void(IRowBuffer*)> insert_;
    const std::function<void()> finish_;
};

// Enough boxes together that each page of the index is read once for many of them, and few enough to keep memory
// small.
constexpr size_t boxesPlacedTogether = 16384;

// Near in the order of the key is near on the map: the leading bits of x and y, in a form whose order is theirs as
// numbers, interleaved.
unsigned long long PlaceKey(const WKSEnvelope& box) noexcept
{
    // A double's bits sort as numbers once the sign bit is set on positive values and all bits are
    // inverted on negative ones. The upper halves then compare rightly: 1.0 gives BFF00000 and
    // -1.0 gives 400FFFFF in hexadecimal, so -1.0 comes first.
    constexpr unsigned long long sign = 1ULL << 63;
    const auto ordered = [](double value) {
        const auto bits = std::bit_cast<unsigned long long>(value);
        return static_cast<unsigned long>((bits & sign ? ~bits : bits | sign) >> 32);
    };
    // The middle of the box stands for the whole of it.
    const unsigned long across = ordered((box.xMin + box.xMax) / 2);
    const unsigned long up = ordered((box.yMin + box.yMax) / 2);
    // Each round appends one bit of x and then one of y, so 32 rounds fill the 64 bits. If across
    // ended in binary 10 and up in 01, the key would end in 1001.
    unsigned long long key = 0;
    for (int bit = 31; bit >= 0; --bit)
        key = key << 2 | (across >> bit & 1) << 1 | (up >> bit & 1);
    return key;
}

// The variant type that CheckedValues converts a value to before it is stored. Types without a
// case, such as Guid, GlobalId and Xml, travel as text.
VARTYPE VariantTypeOf(FieldType type) noexcept
{
    switch (type)
    {
    case FieldType::SmallInteger: return VT_I2;
    case FieldType::Integer:
    case FieldType::ObjectId: return VT_I4;
    case FieldType::Single: return VT_R4;
    case FieldType::Double: return VT_R8;
    case FieldType::Date: return VT_DATE;
    case FieldType::Geometry: return VT_UNKNOWN;
    case FieldType::Blob:
    case FieldType::Raster: return VT_ARRAY | VT_UI1;
    default: return VT_BSTR;
    }
}

// The geometry in the class's own spatial reference, or null for an empty one.
Variant FittedGeometry(const Variant& value, const RowLayout& layout)
{
    auto geometry = Require<IGeometry>(ObjectOf(value));
    const Shape& shape = ShapeOf(geometry);
    if (shape.vertices.empty())
        return Variant::Null();
    // A layer whose own type is Null takes geometries of every type.
    if (shape.type != layout.geometryType && layout.geometryType != GeometryType::Null)
        throw ComFailure{Fail(E_INVALIDARG, L"the geometry is not of the layer's type")};

    const auto reference = SpatialReferenceOf(geometry);
    if (reference && !IsSameSpatialReference(reference, layout.spatialReference))
    {
        // Project changes the object it is called on, so a copy is projected and the caller's
        // geometry stays as it was.
        geometry = CloneAs<IGeometry>(geometry);
        ThrowIfFailed(geometry->Project(layout.spatialReference));
    }
    return Variant(geometry);
}

String CurrentUser()
{
    wchar_t name[UNLEN + 1] = {};
    auto length = static_cast<DWORD>(std::size(name));
    return GetUserNameW(name, &length) ? name : L"";
}

// Cut to whole milliseconds since 1970, the unit in which dates are read back from the database.
DATE Now() noexcept
{
    using namespace std::chrono;
    return ConvertFromJStime(static_cast<double>(floor<milliseconds>(system_clock::now().time_since_epoch()).count()));
}

} // namespace

// Returns one value for each field, in layout order, converted to the field's type. Empty and null
// values pass unchanged. The first value that cannot be fitted throws, before anything has been
// written.
std::vector<Variant> FileTable::CheckedValues(IRowBuffer* buffer) const
{
    if (!buffer)
        throw ComFailure{E_INVALIDARG};
    std::vector<Variant> values(layout_->Count());
    for (long index = 0; index < layout_->Count(); ++index)
    {
        Variant& value = values[index];
        ThrowIfFailed(buffer->get_Value(index, &value));
        if (IsEmptyOrNull(value))
            continue;

        const VARTYPE type = VariantTypeOf(layout_->types[index]);
        VARIANT* const converted = std::addressof(value);
        // The conversion is in place and ignores the user's regional settings, so a decimal text
        // means the same on every machine. A value out of range fails here, as 70000 does for a
        // SmallInteger field.
        if (value.vt != type && FAILED(VariantChangeTypeEx(converted, converted, LOCALE_INVARIANT, 0, type)))
            throw ComFailure{Fail(E_INVALIDARG, Format(L"a value does not fit the field %s", layout_->names[index]))};
        if (index == layout_->shapeIndex)
            value = FittedGeometry(value, *layout_);
        // As in any geodatabase: the service would cut such a text or refuse it.
        const long length = layout_->lengths[index];
        // The length counts UTF-16 units, and a limit of zero or less means none. With a limit of
        // 5, a text of 6 is refused rather than cut.
        if (type == VT_BSTR && length > 0 && SysStringLen(value.bstrVal) > static_cast<UINT>(length))
            throw ComFailure{Fail(E_INVALIDARG, Format(L"the text for the field %s has %d characters, more than its %d",
                                                       layout_->names[index], SysStringLen(value.bstrVal), length))};
    }
    return values;
}

// Overwrites whatever the caller supplied for the two tracking fields. A name that matches no
// field leaves the values alone, and nothing is stamped while tracking is off.
void FileTable::Stamp(std::span<Variant> values, TextView userField, TextView dateField) const
{
    if (!schema_.tracking.enabled)
        return;
    if (const long index = FieldIndex(schema_.fields, userField); index >= 0)
        values[index] = Variant(CurrentUser());
    if (const long index = FieldIndex(schema_.fields, dateField); index >= 0)
        values[index] = Variant::Date(Now());
}

// Inserts the row and either indexes its box or sets it aside, but records no change: that is left
// to the caller. The geometry in the values is replaced by its packed form, so the span no longer
// holds a geometry object afterwards.
long FileTable::Write(std::span<Variant> values)
{
    Database& database = geodatabase_.Sql();
    std::optional<WKSEnvelope> box;
    if (layout_->shapeIndex >= 0)
    {
        Variant& value = values[layout_->shapeIndex];
        const auto geometry = As<IGeometry>(ObjectOf(value));
        box = BoundsOf(geometry);
        value = box ? Variant(PackShape(ShapeOf(geometry))) : Variant::Null();
    }

    database.RunWith(insertRowSql_, values);
    // SQLite counts row ids in 64 bits, while object ids are a 32-bit long here. The throw leaves
    // it to the surrounding transaction to discard the row just inserted.
    if (!std::in_range<long>(database.LastInsertedId()))
        throw ComFailure{Fail(E_FAIL, Format(L"the table %s has run out of object ids", name_))};
    const auto objectId = static_cast<long>(database.LastInsertedId());
    if (box && staging_)
    {
        stagedBoxes_.push_back({PlaceKey(*box), objectId, *box});
        if (stagedBoxes_.size() == boxesPlacedTogether)
            PlaceWaitingBoxes();
    }
    else if (box)
        database.Run(insertBoxSql_, objectId, box->xMin, box->xMax, box->yMin, box->yMax);
    return objectId;
}

// False means that nothing was switched on and Write goes on indexing each box at once. That is so
// when staging is already under way, when the table has no geometry, or outside a transaction.
bool FileTable::StageBoxes()
{
    Database& database = geodatabase_.Sql();
    // Outside a transaction each row is whole on its own, and a kill could part it from its box.
    if (staging_ || layout_->shapeIndex < 0 || !database.InTransaction())
        return false;
    stagedBoxes_.reserve(boxesPlacedTogether);
    database.OpenWork();
    // Remembered so that PlaceWaitingBoxes can tell this transaction from a later one on the same
    // connection.
    stagingTransaction_ = database.TransactionNumber();
    return staging_ = true;
}

void FileTable::PlaceStagedBoxes()
{
    // Cleared before the placing, which may throw, so that later rows are indexed directly again.
    staging_ = false;
    geodatabase_.Sql().CloseWork();
    PlaceWaitingBoxes();
    stagedBoxes_ = {};
}

void FileTable::PlaceWaitingBoxes()
{
    Database& database = geodatabase_.Sql();
    // Taken out of the member first, so that every way out of this method leaves no box to be
    // placed twice.
    std::vector<StagedBox> boxes = std::exchange(stagedBoxes_, {});
    // Boxes whose rows went with a transaction that was rolled back are not placed.
    if (!database.InTransaction() || database.TransactionNumber() != stagingTransaction_)
        return;
    std::ranges::sort(boxes, {}, &StagedBox::place);
    try
    {
        for (const auto& [place, objectId, box] : boxes)
            database.Run(insertBoxSql_, objectId, box.xMin, box.xMax, box.yMin, box.yMax);
    }
    catch (...)
    {
        // Rows without their boxes must never be committed, nor the steps that they are part of.
        while (database.InTransaction())
            database.RollBack();
        throw;
    }
    // Handing the emptied vector back keeps its memory for the next group.
    boxes.clear();
    stagedBoxes_ = std::move(boxes);
}

// Removes the row and its box but not its attachments, and records no change.
void FileTable::Erase(long objectId)
{
    Database& database = geodatabase_.Sql();
    database.Run(Format(L"DELETE FROM %s WHERE %s = ?", schema_.RowsTable(), Column(layout_->objectIdIndex)), objectId);
    if (layout_->shapeIndex >= 0)
        database.Run(Format(L"DELETE FROM %s WHERE id = ?", schema_.BoxesTable()), objectId);
}

long FileTable::Store(std::span<Variant> values)
{
    // A row that arrives with a GlobalID keeps it.
    if (globalIdIndex_ >= 0 && IsEmptyOrNull(values[globalIdIndex_]))
        values[globalIdIndex_] = Variant(FormatGuid(NewGuid()));

    // A step of its own for each row of a large copy would cost more than the row.
    std::optional<Transaction> own;
    // The row, its box and its change record have to be committed together. An open transaction
    // already sees to that.
    if (!geodatabase_.Sql().InTransaction())
        own.emplace(geodatabase_.Sql());
    const long objectId = Write(values);
    geodatabase_.RecordChange(schema_, objectId, ChangeKind::Added);
    if (own)
        own->Commit();
    return objectId;
}

HRESULT FileTable::Insert(VARIANT_BOOL buffered, IInsertCursor** cursor) noexcept
try
{
    RETURN_IF_FAILED(ClearOut(cursor));
    // The cursor's functions hold this reference, so the table outlives the caller's own pointer
    // to it for as long as the cursor exists.
    const ComPtr<FileTable> table(this);
    const auto insert = [table](IRowBuffer* buffer) {
        // Unlike AddRow, a cursor keeps the ids in the buffer and does not stamp the tracking
        // fields, so copied rows keep their history.
        auto values = table->CheckedValues(buffer);
        table->Store(values);
    };
    // A buffered cursor's rows are all indexed when it is let go.
    if (buffered && StageBoxes())
        return Answer(cursor, Make<InsertCursor>(insert, [table]() noexcept {
                          try
                          {
                              table->PlaceStagedBoxes();
                          }
                          catch (...)
                          {
                              // The transaction has been rolled back, which its next step reports.
                          }
                      }));
    return Answer(cursor, Make<InsertCursor>(insert));
}
CATCH_RETURN()

HRESULT FileTable::AddRow(IRowBuffer* buffer, long* objectId) noexcept
try
{
    RETURN_IF_FAILED(ClearOut(objectId));
    auto values = CheckedValues(buffer);
    // Ids in the buffer are dropped, so the row gets fresh ones. Without a GlobalID field both
    // indexes name the same value.
    values[layout_->objectIdIndex] = values[KeyIndex()] = Variant::Null();
    Stamp(values, schema_.tracking.creator, schema_.tracking.creationDate);
    Stamp(values, schema_.tracking.editor, schema_.tracking.editDate);

    Transaction transaction(geodatabase_.Sql());
    const long added = Store(values);
    transaction.Commit();
    return Answer(objectId, added);
}
CATCH_RETURN()

HRESULT FileTable::GetRow(long objectId, IRow** row) noexcept
try
{
    RETURN_IF_FAILED(ClearOut(row));
    return Answer(row, Read(objectId));
}
CATCH_RETURN()

HRESULT FileTable::UpdateRow(long objectId, IRowBuffer* buffer) noexcept
try
{
    auto values = CheckedValues(buffer);
    Transaction transaction(geodatabase_.Sql());
    // Read throws when the row does not exist. The key stays that of the stored row whatever the
    // buffer says, because attachments find their owner by it.
    values[KeyIndex()] = Read(objectId)->Values()[KeyIndex()];
    values[layout_->objectIdIndex] = Variant(objectId);
    Stamp(values, schema_.tracking.editor, schema_.tracking.editDate);

    // An update deletes the row and inserts it again under the same object id, which renews the
    // box in the index as well. Write is called rather than Store, which would record an added
    // row.
    Erase(objectId);
    Write(values);
    geodatabase_.RecordChange(schema_, objectId, ChangeKind::Updated);
    transaction.Commit();
    return S_OK;
}
CATCH_RETURN()

HRESULT FileTable::DeleteRow(long objectId) noexcept
try
{
    Transaction transaction(geodatabase_.Sql());
    // Called only for its exception when there is no such row.
    Read(objectId);
    // Attachments go while their owner still exists, in the same transaction, so a failure leaves
    // the deletion uncommitted.
    if (const auto attachments = Get(this, &ITableAttachments::get_AttachmentManager))
        RETURN_IF_FAILED(attachments->DeleteAttachmentsOfParent(objectId));
    Erase(objectId);
    geodatabase_.RecordChange(schema_, objectId, ChangeKind::Deleted);
    transaction.Commit();
    return S_OK;
}
CATCH_RETURN()
