/*
 * Converts field values and whole rows between variants and JSON. Reading goes by the declared
 * type of the field, writing by the type tag of the variant, so WriteFieldValue needs no layout.
 * Dates must lie in the same range both ways. RowToJson and WriteEditedRow share WriteRow and
 * differ in the names they use and in how they treat a feature without geometry. Values that do
 * not fit are thrown as ComFailure, not returned.
 */
#include "geodatabase/RowJson.h"

#include "geometry/ShapeJson.h"
#include "platform/PlugIn.h"
#include "platform/Time.h"

#include <wincrypt.h>

#include <cfloat>
#include <charconv>
#include <cmath>

namespace
{

// The years 100 to 9999, which are all that an OLE date holds.
constexpr double earliestDate = -59011459200000;
// The last millisecond of the year 9999; 253402300800000 would already be refused.
constexpr double latestDate = 253402300799999;

std::optional<Variant> FromBase64(const std::string& text)
{
    // Decoded bytes are fewer than the characters they come from, so a buffer as long as the text
    // is enough. The call then sets size to the true length.
    Bytes bytes(text.size());
    auto size = static_cast<DWORD>(bytes.size());
    // Empty text skips the decoder and gives an empty blob; only malformed text gives nullopt.
    if (size > 0 &&
        !CryptStringToBinaryA(text.data(), size, CRYPT_STRING_BASE64, bytes.data(), &size, nullptr, nullptr))
        return std::nullopt;
    return Variant(ByteView(bytes).first(size));
}

std::string ToBase64(ByteView bytes)
{
    // Four characters for each three bytes, with room for a padded last group and the terminator:
    // 10 bytes get 20 characters and need 16 plus the terminator.
    std::string text(bytes.size() / 3 * 4 + 8, '\0');
    auto length = static_cast<DWORD>(text.size());
    if (bytes.empty())
        return {};
    if (!CryptBinaryToStringA(bytes.data(), static_cast<DWORD>(bytes.size()), CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF,
                              text.data(), &length))
        throw ComFailure{LastErrorResult()};
    // On success the length leaves out the terminator, so this drops it along with the spare room.
    text.resize(length);
    return text;
}

Variant SingleVariant(double number) noexcept
{
    Variant value;
    value.vt = VT_R4;
    value.fltVal = static_cast<float>(number);
    return value;
}

// The double that is written as the float is: 0.1, not 0.10000000149011612.
double Widen(float single) noexcept
{
    // Without a precision, to_chars writes the shortest text that reads back as the same float,
    // and from_chars takes that text as a double.
    char text[32];
    double number = single;
    std::from_chars(text, std::to_chars(text, std::end(text), single).ptr, number);
    return number;
}

std::optional<Variant> ReadAttribute(const JsonValue& json, FieldType type)
{
    switch (type)
    {
    case FieldType::SmallInteger:
        // 40000 is a valid long but no short, so it ends as nullopt and not as a wrapped number.
        if (const auto number = json.Long(); number && std::in_range<short>(*number))
            return Variant(static_cast<short>(*number));
        break;
    case FieldType::Integer:
    case FieldType::ObjectId:
        if (const auto number = json.Long())
            return Variant(*number);
        break;
    case FieldType::Single:
        // The largest float is written as 3.4028235E38, which as a double lies slightly above
        // FLT_MAX. The wider limit lets that value be read back.
        if (const auto number = json.Number(); number && std::abs(*number) <= std::max<double>(FLT_MAX, Widen(FLT_MAX)))
            return SingleVariant(*number);
        break;
    case FieldType::Double:
        if (const auto number = json.Number())
            return Variant(*number);
        break;
    case FieldType::Date:
        if (const auto number = json.Number(); number && *number >= earliestDate && *number <= latestDate)
            return Variant::Date(ConvertFromJStime(*number));
        break;
    case FieldType::Blob:
    case FieldType::Raster:
        if (json.Text())
            return FromBase64(*json.Text());
        break;
    default:
        // Strings, GUIDs and the types not listed above must come as text; a number is not
        // converted for them.
        if (json.Text())
            return Variant(FromUtf8(*json.Text()));
    }
    return std::nullopt;
}

} // namespace

Variant ReadFieldValue(const JsonValue& json, const RowLayout& layout, long index)
{
    // Null is accepted before the type is looked at, for a geometry as for an attribute.
    if (json.IsNull())
        return Variant::Null();
    if (index == layout.shapeIndex)
        return Variant(ReadGeometry(json, layout.geometryType, layout.spatialReference, layout.hasZ, layout.hasM));
    if (auto value = ReadAttribute(json, layout.types[index]))
        return std::move(*value);
    throw ComFailure{Fail(E_FAIL, Format(L"a value does not fit the field %s", layout.names[index]))};
}

JsonValue WriteFieldValue(const VARIANT& value)
{
    switch (value.vt)
    {
    case VT_I2: return {static_cast<long long>(value.iVal)};
    case VT_R4: return {Widen(value.fltVal)};
    case VT_DATE:
        // The cast below drops fractions of a millisecond; the range check comes first, so that
        // the whole number always fits.
        if (const double time = ConvertToJStime(value.date); time >= earliestDate && time <= latestDate)
            return {static_cast<long long>(time)};
        throw ComFailure{Fail(E_INVALIDARG, L"a date is out of range")};
    case VT_ARRAY | VT_UI1: return {ToBase64(BytesOf(value))};
    default: return JsonValueOf(value);
    }
}

namespace
{

// Layout and Values belong to Row and not to IRowBuffer, so a buffer of another implementation is
// refused.
Row& OwnRow(IRowBuffer* buffer)
{
    Row* const row = Implementation<Row>(buffer);
    return row ? *row : throw ComFailure{E_INVALIDARG};
}

JsonValue WriteRow(Row& row, std::span<const String> names)
{
    const RowLayout& layout = row.Layout();
    // Names are matched to fields by position. The geometry field needs an entry too, although its
    // name is not used.
    if (std::ssize(names) != layout.Count())
        throw ComFailure{E_INVALIDARG};
    const JsonValue attributes = JsonValue::NewObject();
    for (long index = 0; index < layout.Count(); ++index)
        if (index != layout.shapeIndex)
            attributes.Members()->emplace_back(ToUtf8(names[index]), WriteFieldValue(row.Values()[index]));

    const JsonValue json = JsonValue::NewObject();
    json.Set("attributes", attributes);
    if (const auto geometry = row.Geometry())
        json.Set("geometry", WriteGeometry(geometry, false));
    return json;
}

} // namespace

ComPtr<IJSONObject> RowToJson(IRowBuffer* buffer)
{
    Row& row = OwnRow(buffer);
    return AsJsonObject(WriteRow(row, row.Layout().names));
}

JsonValue WriteEditedRow(IRowBuffer* buffer, std::span<const String> names)
{
    Row& row = OwnRow(buffer);
    const JsonValue json = WriteRow(row, names);
    // WriteRow leaves the geometry out when there is none. Only a table with a geometry field gets
    // the explicit empty one.
    if (row.Layout().shapeIndex >= 0 && !row.Geometry())
        json.Set("geometry", {});
    return json;
}
