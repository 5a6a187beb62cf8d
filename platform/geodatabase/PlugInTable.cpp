/*
 * Reads rows from a plug-in's dataset helper and presents them as a read-only table. A search
 * turns the wanted fields into a field map, picks a fetch operation that can carry the filter, and
 * wraps the helper's cursor in a row cursor. That cursor then lets the helper fill one row at a
 * time, values first and the shape after them. The field map, the helper's cursor and the row
 * layout are shared between these steps, so their lifetimes are tied together in the cursor.
 */
#include "geodatabase/PlugInTable.h"

#include "platform/Time.h"

namespace
{

// A helper has one class.
constexpr long classIndex = 0;

// Runs before the base class is built, so a helper that cannot describe its fields makes the
// construction of the table fail. The helper is used unchecked and must not be null.
std::shared_ptr<const RowLayout> LayoutOf(IPlugInDatasetHelper* helper)
{
    ComPtr<IFields> fields;
    long objectIdIndex = -1;
    ThrowIfFailed(helper->get_Fields(classIndex, &fields));
    ThrowIfFailed(helper->get_OIDFieldIndex(classIndex, &objectIdIndex));
    return std::make_shared<const RowLayout>(fields, objectIdIndex);
}

// Builds an array with one entry for each field of the layout: its own index if wanted, otherwise
// fieldNotWanted. Wanted flags of true, false, true give 0, fieldNotWanted, 2.
Variant MakeFieldMap(const std::vector<bool>& wanted)
{
    Variant map;
    map.parray = SafeArrayCreateVector(VT_I4, 0, static_cast<ULONG>(wanted.size()));
    if (!map.parray)
        throw std::bad_alloc();
    // The type is set only once the array exists, so that a failed allocation leaves a variant
    // that still counts as empty.
    map.vt = VT_ARRAY | VT_I4;
    for (long index = 0; index < std::ssize(wanted); ++index)
        static_cast<long*>(map.parray->pvData)[index] = wanted[index] ? index : fieldNotWanted;
    return map;
}

class PlugInCursor final : public RowCursor
{
public:
    // Without a helper there are no rows.
    PlugInCursor(const std::shared_ptr<const RowLayout>& layout, IUnknown* table, bool recycling, bool withShapes,
                 Variant fieldMap, IPlugInCursorHelper* helper) noexcept
        : RowCursor(layout, table, recycling), recycling_(recycling), withShapes_(withShapes),
          fieldMap_(std::move(fieldMap)), helper_(helper)
    {
    }

private:
    ComPtr<Row> Advance() override
    {
        // A fresh helper cursor already stands on its first record, so the first call reads
        // without moving and later calls move before they read.
        if (std::exchange(started_, true))
            ThrowIfFailed(helper_->NextRecord());
        if (!helper_ || Get(helper_, &IPlugInCursorHelper::IsFinished))
            return nullptr;

        auto row = RowToFill();
        long objectId = -1;
        ThrowIfFailed(helper_->QueryValues(row->Buffer(), &objectId));
        if (withShapes_)
            ReadShape(*row);
        return row;
    }

    void ReadShape(Row& row)
    {
        // A recycling cursor fills the same geometry again for the next row. Otherwise the row
        // handed out earlier still refers to its shape, and filling that again would change the
        // earlier row.
        if (!recycling_ || !shape_)
            shape_ = MakeGeometry({.type = row.Layout().geometryType}, row.Layout().spatialReference);
        ThrowIfFailed(helper_->QueryShape(shape_));
        // An empty shape is stored as null, so readers of the row have one form of "no geometry"
        // to test for.
        ThrowIfFailed(row.putref_Geometry(Get(shape_, &IGeometry::get_IsEmpty) ? nullptr : shape_.Get()));
    }

    const bool recycling_;
    const bool withShapes_;
    // Declared before the helper, which it must outlive.
    const Variant fieldMap_;
    const ComPtr<IPlugInCursorHelper> helper_;
    ComPtr<IGeometry> shape_;
    bool started_ = false;
};

} // namespace

HRESULT FailReadOnly() noexcept
{
    return Fail(E_ACCESSDENIED, L"the data source is read-only");
}

PlugInTable::PlugInTable(IWorkspace* workspace, TextView name, IPlugInDatasetHelper* helper)
    : Extends(workspace, name, LayoutOf(helper)), helper_(helper), attachments_(As<ITableAttachments>(helper))
{
}

// Answers true for the interfaces that this dataset cannot serve: attachments when the helper has
// none, and IGeoDataset when the layout has no shape column.
bool PlugInTable::Refuses(REFIID iid) const noexcept
{
    return TableBase::Refuses(iid) || (!attachments_ && IsOneOf<ITableAttachments>(iid)) ||
           (layout_->shapeIndex < 0 && IsOneOf<IGeoDataset>(iid));
}

HRESULT PlugInTable::Insert(VARIANT_BOOL, IInsertCursor** cursor) noexcept
{
    RETURN_IF_FAILED(ClearOut(cursor));
    return FailReadOnly();
}

ComPtr<RowCursor> PlugInTable::OpenCursor(IQueryFilter* filter, bool recycling)
{
    const std::vector<bool> wanted = WantedFields(filter, *layout_);
    // The geometry type is tested first because the shape index is negative in a layout without a
    // shape column and must not reach the vector.
    const bool withShapes = layout_->geometryType != GeometryType::Null && wanted[layout_->shapeIndex];
    Variant fieldMap = MakeFieldMap(wanted);
    // The helper's cursor is fetched with the map before the map moves into PlugInCursor, which
    // keeps it for as long as the helper's cursor lives.
    const auto helper = Fetch(filter, fieldMap);
    return Make<PlugInCursor>(layout_, ControllingUnknown(), recycling, withShapes, std::move(fieldMap), helper);
}

// Asks through the plainest operation that carries the whole filter.
ComPtr<IPlugInCursorHelper> PlugInTable::Fetch(IQueryFilter* filter, const VARIANT& fieldMap)
{
    const auto area = SearchArea(filter, *layout_);
    // An area without bounds can match nothing, so the plug-in is not asked at all. The null
    // result makes a cursor without rows.
    if (area && !BoundsOf(area))
        return nullptr;
    const auto envelope = area ? Get(area, &IGeometry::get_Envelope) : nullptr;
    const VARIANT_BOOL strict = ToVariantBool(
        TryGet(As<ISpatialFilter>(filter), &ISpatialFilter::get_SpatialRelation) == SpatialRelation::Intersects);
    const BString where(TryGet(filter, &IQueryFilter::get_WhereClause));
    const auto options = As<IQueryFilterOptions>(filter);
    const auto ids = TryGet(options, &IQueryFilterOptions::get_ObjectIds);
    const auto time = TryGet(options, &IQueryFilterOptions::get_Time);
    const double offset = TryGet(options, &IQueryFilterOptions::get_MaxAllowableOffset);

    ComPtr<IPlugInCursorHelper> cursor;
    // Tested from the most demanding filter to the simplest. Ids with a where clause go to
    // FetchWithFilter, an area alone to FetchByEnvelope, and a where clause alone to FetchAll. A
    // time or an offset needs IPlugInDatasetHelper3 even when ids are set too. Require fails the
    // search if the helper lacks the interface, so a condition is not dropped silently.
    if (time || offset != 0)
        ThrowIfFailed(Require<IPlugInDatasetHelper3>(helper_)->FetchWithOptions(classIndex, envelope, strict, where,
                                                                                ids, fieldMap, time, offset, &cursor));
    else if (ids)
        ThrowIfFailed(Require<IPlugInDatasetHelper2>(helper_)->FetchWithFilter(classIndex, envelope, strict, where, ids,
                                                                               fieldMap, &cursor));
    else if (envelope)
        ThrowIfFailed(helper_->FetchByEnvelope(classIndex, envelope, strict, where, fieldMap, &cursor));
    else
        ThrowIfFailed(helper_->FetchAll(classIndex, where, fieldMap, &cursor));
    return cursor;
}
