/*
 * Turns the JSON answer of a query into a record set held in memory. The converter matches the
 * requested fields to the names the answer uses, builds a layout with those names, and reads each
 * feature into a row. The record set and its cursors share the finished layout and rows, so a
 * cursor can outlive its record set. Malformed answers are refused with an error that says what is
 * wrong, and no partial record set is returned.
 */
#include "geodatabase/RowJson.h"

#include "platform/PlugIn.h"

#include <algorithm>

namespace
{

using Rows = std::vector<ComPtr<Row>>;

class RecordSetCursor final : public RowCursor
{
public:
    RecordSetCursor(std::shared_ptr<const RowLayout> layout, std::shared_ptr<const Rows> rows) noexcept
        : RowCursor(std::move(layout), nullptr, false), rows_(std::move(rows))
    {
    }

private:
    // Hands out the stored rows themselves and not copies, so cursors of one record set meet the
    // same row objects. Only the position belongs to the cursor.
    ComPtr<Row> Advance() override { return position_ < rows_->size() ? (*rows_)[position_++] : nullptr; }

    const std::shared_ptr<const Rows> rows_;
    size_t position_ = 0;
};

class RecordSet final : public Component<IRecordSet>
{
public:
    RecordSet(std::shared_ptr<const RowLayout> layout, Rows rows)
        : layout_(std::move(layout)), rows_(std::make_shared<Rows>(std::move(rows)))
    {
    }

    HRESULT get_Fields(IFields** fields) noexcept override { return Answer(fields, layout_->fields); }

    // The rows exist already, so there is nothing to recycle.
    HRESULT get_Cursor(VARIANT_BOOL, ICursor** cursor) noexcept override
    try
    {
        RETURN_IF_FAILED(ClearOut(cursor));
        return Answer(cursor, Make<RecordSetCursor>(layout_, rows_));
    }
    CATCH_RETURN()

private:
    const std::shared_ptr<const RowLayout> layout_;
    const std::shared_ptr<const Rows> rows_;
};

[[noreturn]] void Refuse(TextView reason)
{
    throw ComFailure{Fail(E_FAIL, Concat(L"the query's answer ", reason))};
}

// Some databases answer with the names in another case than their description has.
String ColumnName(const String& requested, const RowLayout& layout, const JsonValue& answer)
{
    String column = requested;
    for (const JsonValue& field : answer["fields"].Items())
    {
        const String name = field["name"].Text() ? FromUtf8(*field["name"].Text()) : String();
        if (name == requested)
            return requested;
        if (EqualsNoCase(name, requested) && std::ranges::find(layout.names, name) == layout.names.end())
            column = name;
    }
    return column;
}

// Every row has its members in the same order, so each is first looked for where the last row had it.
struct Column
{
    std::string name;
    size_t place = 0;

    const JsonValue* FindIn(const JsonMembers& attributes) noexcept
    {
        // Tries the remembered place first and searches only when the name there differs. For a
        // missing name the place becomes the size of the list, which gives null here and a new
        // search in the next row.
        if (place >= attributes.size() || attributes[place].first != name)
            place = std::ranges::find(attributes, name, &JsonMembers::value_type::first) - attributes.begin();
        return place < attributes.size() ? &attributes[place].second : nullptr;
    }
};

// The columns run parallel to the fields of the layout. They are passed as a changeable span so
// that the places found in this row help with the next.
ComPtr<Row> ReadRow(const JsonValue& feature, const std::shared_ptr<const RowLayout>& layout, std::span<Column> columns)
{
    if (!feature.Members())
        Refuse(L"holds a row that is no object");
    const JsonMembers* const attributes = feature["attributes"].Members();

    auto row = Make<Row>(layout);
    for (long index = 0; index < layout->Count(); ++index)
    {
        // Attributes may be missing only if the shape is the sole field, as that is read from the
        // feature's "geometry" member. This check also guards the dereference below.
        if (index != layout->shapeIndex && !attributes)
            Refuse(L"holds a row without attributes");
        const JsonValue* const json =
            index == layout->shapeIndex ? feature.Find("geometry") : columns[index].FindIn(*attributes);
        // A field that the answer leaves out is no error; the row keeps the value it was made
        // with.
        if (json)
            row->Values()[index] = ReadFieldValue(*json, *layout, index);
    }
    if (layout->objectIdIndex >= 0 && !row->ObjectId())
        Refuse(L"holds a row without an object id");
    return row;
}

class JsonRecordSetConverter final : public Component<IJsonRecordSetConverter>
{
public:
    HRESULT ToRecordSet(IJSONObject* json, IFields* requestedFields, IPropertySet*, IRecordSet** records,
                        IPropertySet** columnNames) noexcept override
    try
    {
        RETURN_IF_FAILED(ClearOut(records));
        RETURN_IF_FAILED(ClearOut(columnNames));
        if (!json || !requestedFields)
            return E_INVALIDARG;
        const JsonValue answer = JsonValueOf(json);
        if (!answer["features"].Elements())
            Refuse(L"has no list of features");

        const RowLayout requested(requestedFields);
        // The renaming below works on a copy, so the caller's fields keep their names.
        const auto fields = CloneAs<IFields>(requestedFields);
        const auto names = Create<IPropertySet>(CLSID_PropertySet);
        std::vector<Column> columns;
        for (long index = 0; index < requested.Count(); ++index)
        {
            const String name = ColumnName(requested.names[index], requested, answer);
            RETURN_IF_FAILED(Require<IFieldSetup>(FieldAt(fields, index))->put_Name(BString(name)));
            // Maps the answer's name to the requested one. If "OBJECTID" was requested and the
            // answer says "objectid", the property "objectid" holds "OBJECTID".
            RETURN_IF_FAILED(SetProperty(names, name, requested.names[index]));
            columns.push_back({ToUtf8(name)});
        }

        // Built after the renaming, so that the layout of the rows carries the names of the
        // answer. The layout named "requested" keeps the old ones.
        const auto layout = std::make_shared<const RowLayout>(fields);
        Rows rows;
        rows.reserve(answer["features"].Items().size());
        for (const JsonValue& feature : answer["features"].Items())
            rows.push_back(ReadRow(feature, layout, columns));

        RETURN_IF_FAILED(Answer(records, Make<RecordSet>(layout, std::move(rows))));
        return Answer(columnNames, names);
    }
    CATCH_RETURN()
};

const Served<JsonRecordSetConverter> jsonRecordSetConverter(CLSID_JsonRecordSetConverter);

} // namespace
