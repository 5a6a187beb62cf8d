/*
 * Writes rows to a JSON writer as a COM serializer and, the other way, fills a row buffer from a
 * JSON object. Init has to supply the writer before WriteRow can work. The serializer returns
 * HRESULTs, while ApplyJsonRow throws.
 */
#include "geodatabase/RowJson.h"

#include "platform/PlugIn.h"
#include "platform/Replicas.h"

namespace
{

class RowSerializer final : public Component<IJSONRowSerializerSetup, IJSONRowSerializer>
{
public:
    HRESULT Init(IJSONWriter* writer) noexcept override { return writer ? Store(writer_, writer) : E_INVALIDARG; }

    HRESULT WriteRow(IRowBuffer* row, IFields* fields) noexcept override
    try
    {
        if (!writer_)
            return E_UNEXPECTED;
        // The layout is rebuilt only when another fields object comes. It holds a reference to the
        // old one, so a new object cannot turn up at the same address.
        if (!layout_ || layout_->fields != fields)
            layout_.emplace(fields);
        return writer_->WriteObject(AsJsonObject(WriteEditedRow(row, layout_->names)));
    }
    CATCH_RETURN()

private:
    ComPtr<IJSONWriter> writer_;
    std::optional<RowLayout> layout_;
};

const Served<RowSerializer> rowSerializer(CLSID_JSONRowSerializer);

} // namespace

void ApplyJsonRow(IJSONObject* json, IRowBuffer* buffer)
{
    Row* const row = Implementation<Row>(buffer);
    const JsonValue tree = JsonValueOf(json);
    if (!row || !tree.Members())
        throw ComFailure{E_INVALIDARG};

    const RowLayout& layout = row->Layout();
    const JsonValue& attributes = tree["attributes"];
    for (const auto& [name, value] : attributes.Members() ? *attributes.Members() : JsonMembers())
    {
        const long index = FieldIndex(layout.fields, FromUtf8(name));
        if (index < 0)
            throw ComFailure{Fail(E_INVALIDARG, Format(L"there is no field named %s", FromUtf8(name)))};
        // Fields that the JSON does not mention keep their values.
        row->Values()[index] = ReadFieldValue(value, layout, index);
    }
    // A null geometry clears the old one; for a table without a geometry field the member is
    // ignored.
    if (const JsonValue* geometry = tree.Find("geometry"); geometry && layout.shapeIndex >= 0)
        row->Values()[layout.shapeIndex] = ReadFieldValue(*geometry, layout, layout.shapeIndex);
}
