/*
 * Reads rows back: one by id, ids by a value, or a cursor over a filter. OpenCursor lets SQLite
 * narrow the rows by the where clause and the index of boxes, and FileCursor then tests each one
 * against the Selection, which holds the exact box, the shape test and any list of ids.
 * ColumnValue turns stored columns back into field values for both Read and the cursor.
 */
#include "FileTable.h"

#include "platform/Time.h"

#include <cfloat>
#include <set>

namespace
{

// Whether any part of the segment lies in the box: the share of it between each pair of sides is narrowed in turn.
bool Crosses(const Vertex& from, const Vertex& to, const WKSEnvelope& box) noexcept
{
    // The segment runs from share 0 to share 1. From (0,0) to (10,10) with a box of x 2 to 4 and y
    // 6 to 8, x leaves 0.2 to 0.4 and y leaves 0.6 to 0.8. Nothing is common to both, so the
    // segment misses the box although its own envelope covers it.
    double first = 0;
    double last = 1;
    const auto narrow = [&](double start, double end, double low, double high) {
        // Without extent in this direction there is nothing to divide by, and the segment lies
        // between the sides wholly or not at all. A single point, passed as both ends, is tested
        // by this branch alone.
        if (start == end)
            return start >= low && start <= high;
        const double atLow = (low - start) / (end - start);
        const double atHigh = (high - start) / (end - start);
        first = std::max(first, std::min(atLow, atHigh));
        last = std::min(last, std::max(atLow, atHigh));
        return first <= last;
    };
    return narrow(from.x, to.x, box.xMin, box.xMax) && narrow(from.y, to.y, box.yMin, box.yMax);
}

// True when a point or an edge meets the box, or when a polygon encloses it without an edge
// reaching it.
bool Touches(const Shape& shape, const WKSEnvelope& box) noexcept
{
    if (shape.partStarts.empty())
        return std::ranges::any_of(shape.vertices, [&](const Vertex& point) { return Crosses(point, point, box); });

    bool surroundsCorner = false;
    for (size_t part = 0; part < shape.partStarts.size(); ++part)
    {
        const auto path = shape.Part(part);
        for (size_t end = 1; end < path.size(); ++end)
        {
            const Vertex& a = path[end - 1];
            const Vertex& b = path[end];
            if (Crosses(a, b, box))
                return true;
            // Counts the edges that a ray from the lower left corner towards greater x would
            // cross; an odd number means the corner is inside. For the corner (2,2) and a square
            // from 0 to 10, only the side at x = 10 counts. A hole around the corner adds a second
            // crossing and makes it outside. The first comparison also rules out level edges,
            // which would divide by zero.
            if ((a.y > box.yMin) != (b.y > box.yMin) && box.xMin < a.x + (b.x - a.x) * (box.yMin - a.y) / (b.y - a.y))
                surroundsCorner = !surroundsCorner;
        }
    }
    // One corner is enough: when no edge meets the box, it is wholly inside or wholly outside.
    // Lines have no inside.
    return shape.type == GeometryType::Polygon && surroundsCorner;
}

Variant ColumnValue(const Statement& query, const RowLayout& layout, long index)
{
    if (query.IsNull(index))
        return Variant::Null();
    switch (layout.types[index])
    {
    case FieldType::SmallInteger: return Variant(static_cast<short>(query.Long(index)));
    case FieldType::Integer:
    case FieldType::ObjectId: return Variant(query.Long(index));
    case FieldType::Single: {
        Variant value;
        value.vt = VT_R4;
        // Converting a double beyond the range of a float is undefined in C++, so 1e39 becomes the
        // largest float instead.
        value.fltVal = static_cast<float>(std::clamp<double>(query.Double(index), -FLT_MAX, FLT_MAX));
        return value;
    }
    case FieldType::Double: return Variant(query.Double(index));
    case FieldType::Date: return Variant::Date(ConvertFromJStime(query.Double(index)));
    case FieldType::Geometry: return Variant(MakeGeometry(UnpackShape(query.Blob(index)), layout.spatialReference));
    case FieldType::Blob:
    case FieldType::Raster: return Variant(query.Blob(index));
    default: return Variant(query.Text(index));
    }
}

void Fill(Row& row, const Statement& query)
{
    for (long index = 0; index < row.Layout().Count(); ++index)
        row.Values()[index] = ColumnValue(query, row.Layout(), index);
}

// What a filter asks beyond its where clause. A search by a geometry selects by the geometry's envelope.
struct Selection
{
    Selection(IQueryFilter* filter, const RowLayout& layout)
    {
        if (const auto area = layout.shapeIndex < 0 ? nullptr : SearchArea(filter, layout))
        {
            box = BoundsOf(area);
            exact =
                Get(As<ISpatialFilter>(filter), &ISpatialFilter::get_SpatialRelation) == SpatialRelation::Intersects;
            // A search area without extent matches nothing, and an empty set of ids expresses just
            // that. An absent set means no restriction.
            if (!box)
                ids.emplace();
        }
        if (const auto set = TryGet(As<IQueryFilterOptions>(filter), &IQueryFilterOptions::get_ObjectIds); set && !ids)
        {
            ids.emplace();
            // The set may have been read before, so it is started from the beginning. A set that
            // holds no ids selects no rows.
            set->Reset();
            for (long id = 0; set->Next(&id) == S_OK;)
                ids->insert(id);
        }
    }

    bool Includes(const Row& row) const
    {
        if (ids && !ids->contains(row.ObjectId().value_or(-1)))
            return false;
        if (!box)
            return true;
        // The index rounds its boxes outwards.
        const auto geometry = row.Geometry();
        const auto bounds = BoundsOf(geometry);
        // Shapes are compared exactly for the Intersects relation only. For the others,
        // overlapping envelopes suffice.
        return bounds && Intersection(*bounds, *box) && (!exact || Touches(ShapeOf(geometry), *box));
    }

    std::optional<WKSEnvelope> box;
    bool exact = false;
    std::optional<std::set<long>> ids;
};

class FileCursor final : public RowCursor
{
public:
    FileCursor(std::shared_ptr<const RowLayout> layout, IUnknown* table, bool recycling, Statement query,
               Selection selection)
        : RowCursor(std::move(layout), table, recycling), query_(std::move(query)), selection_(std::move(selection))
    {
    }

private:
    ComPtr<Row> Advance() override
    {
        while (query_.Step())
        {
            auto row = RowToFill();
            Fill(*row, query_);
            if (selection_.Includes(*row))
                return row;
        }
        return nullptr;
    }

    Statement query_;
    const Selection selection_;
};

} // namespace

ComPtr<RowCursor> FileTable::OpenCursor(IQueryFilter* filter, bool recycling)
{
    Selection selection(filter, *layout_);
    const std::vector<bool> wanted = WantedFields(filter, *layout_);
    std::vector<String> columns;
    // A field that is not wanted is selected as NULL, so that each column keeps the position of
    // its field. The geometry is read for a search by area even when the caller did not ask for
    // it, because Selection::Includes needs it.
    for (long index = 0; index < layout_->Count(); ++index)
        columns.push_back(wanted[index] || (selection.box && index == layout_->shapeIndex) ? Column(index) : L"NULL");

    const String objectId = Column(layout_->objectIdIndex);
    Condition condition = TranslateWhereClause(TryGet(filter, &IQueryFilter::get_WhereClause), schema_.fields);
    // The brackets keep an OR in the caller's clause from slipping past the condition on the box.
    // An empty clause becomes 1, which is true for every row, so that the AND has something to
    // follow.
    condition.sql = condition.sql.empty() ? String(L"1") : Format(L"(%s)", condition.sql);
    if (const auto& box = selection.box)
    {
        condition.sql +=
            Format(L" AND %s IN (SELECT id FROM %s WHERE xmax >= ? AND xmin <= ? AND ymax >= ? AND ymin <= ?)",
                   objectId, schema_.BoxesTable());
        // In the order of the placeholders above: a stored xmax is compared with the search's
        // xMin, a stored xmin with its xMax, and likewise for y. They follow the values of the
        // where clause, whose placeholders come first.
        for (const double side : {box->xMin, box->xMax, box->yMin, box->yMax})
            condition.values.emplace_back(side);
    }

    auto query = geodatabase_.Sql().Query(Format(L"SELECT %s FROM %s WHERE %s ORDER BY %s", Join(columns, L", "),
                                                 schema_.RowsTable(), condition.sql, objectId));
    for (int index = 0; const Variant& value : condition.values)
        query.Bind(index++, value);
    return Make<FileCursor>(layout_, ControllingUnknown(), recycling, std::move(query), std::move(selection));
}

ComPtr<Row> FileTable::Read(long objectId)
{
    auto query = geodatabase_.Sql().Query(
        Format(L"SELECT %s FROM %s WHERE %s = ?", Columns(), schema_.RowsTable(), Column(layout_->objectIdIndex)),
        objectId);
    if (!query.Step())
        throw ComFailure{Fail(E_INVALIDARG, Format(L"%s has no row with the object id %d", name_, objectId))};
    auto row = Make<Row>(layout_, ControllingUnknown());
    Fill(*row, query);
    return row;
}

// The ids come in ascending order. A null value finds nothing, since in SQL nothing equals NULL.
std::vector<long> FileTable::IdsWhere(long field, const Variant& value)
{
    auto query = geodatabase_.Sql().Query(Format(L"SELECT %s FROM %s WHERE %s = ? ORDER BY 1",
                                                 Column(layout_->objectIdIndex), schema_.RowsTable(), Column(field)),
                                          value);
    std::vector<long> ids;
    while (query.Step())
        ids.push_back(query.Long(0));
    return ids;
}

HRESULT FileTable::get_Extent(IEnvelope** extent) noexcept
try
{
    RETURN_IF_FAILED(ClearOut(extent));
    auto query = geodatabase_.Sql().Query(
        Format(L"SELECT min(xmin), min(ymin), max(xmax), max(ymax) FROM %s", schema_.BoxesTable()));
    WKSEnvelope box{Vertex::none, Vertex::none, Vertex::none, Vertex::none};
    // Without boxes the query still gives one row, but of nulls, and the envelope then keeps the
    // values that mark it as empty.
    if (query.Step() && !query.IsNull(0))
        box = {query.Double(0), query.Double(1), query.Double(2), query.Double(3)};
    return Answer(extent, MakeEnvelope(box, layout_->spatialReference));
}
CATCH_RETURN()
