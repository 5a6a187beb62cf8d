#include "json/JsonValue.h"

#include "platform/Net.h"

namespace
{

JsonValue MemberOf(IJSONObject* object, TextView name)
{
    return JsonValueOf(object)[ToUtf8(name)];
}

template <class Interface>
ComPtr<Interface> Expected(ComPtr<Interface> parsed)
{
    if (!parsed)
        throw ComFailure{Fail(E_SERVICE_BAD_ANSWER, L"the JSON text is not of the expected form")};
    return parsed;
}

} // namespace

ComPtr<IJSONObject> Json::NewObject()
{
    return AsJsonObject(JsonValue::NewObject());
}

ComPtr<IJSONArray> Json::NewArray()
{
    return AsJsonArray(JsonValue::NewArray());
}

ComPtr<IJSONObject> Json::ParseObject(ByteView utf8)
{
    return Expected(AsJsonObject(ParseJson(AsChars(utf8))));
}

ComPtr<IJSONObject> Json::ParseObject(TextView text)
{
    return ParseObject(AsBytes(ToUtf8(text)));
}

ComPtr<IJSONArray> Json::ParseArray(TextView text)
{
    return Expected(AsJsonArray(ParseJson(ToUtf8(text))));
}

String Json::ToString(IUnknown* json)
{
    return FromUtf8(WriteJson(JsonValueOf(json)));
}

String Json::Quote(TextView text)
{
    return FromUtf8(WriteJson({ToUtf8(text)}));
}

std::optional<bool> Json::Boolean(IJSONObject* object, TextView name)
{
    return MemberOf(object, name).Boolean();
}

std::optional<long> Json::Long(IJSONObject* object, TextView name)
{
    return MemberOf(object, name).Long();
}

std::optional<double> Json::Double(IJSONObject* object, TextView name)
{
    return MemberOf(object, name).Number();
}

ComPtr<IJSONObject> Json::Object(IJSONObject* object, TextView name)
{
    return AsJsonObject(MemberOf(object, name));
}

ComPtr<IJSONArray> Json::Array(IJSONObject* object, TextView name)
{
    return AsJsonArray(MemberOf(object, name));
}

Variant Json::Value(IJSONObject* object, TextView name)
{
    const JsonValue tree = JsonValueOf(object);
    const JsonValue* member = tree.Find(ToUtf8(name));
    return member ? ToVariant(*member) : Variant();
}

std::vector<Property> Json::Members(IJSONObject* object)
{
    std::vector<Property> members;
    if (const JsonValue tree = JsonValueOf(object); tree.Members())
        for (const auto& [name, value] : *tree.Members())
            members.push_back({FromUtf8(name), ToVariant(value)});
    return members;
}

long Json::Count(IJSONArray* array)
{
    return static_cast<long>(JsonValueOf(array).Items().size());
}

std::vector<Variant> Json::Values(IJSONArray* array)
{
    std::vector<Variant> values;
    for (const JsonValue tree = JsonValueOf(array); const JsonValue& element : tree.Items())
        values.push_back(ToVariant(element));
    return values;
}

std::vector<ComPtr<IJSONObject>> Json::Objects(IJSONArray* array)
{
    std::vector<ComPtr<IJSONObject>> objects;
    for (const JsonValue tree = JsonValueOf(array); const JsonValue& element : tree.Items())
        if (element.Members())
            objects.push_back(AsJsonObject(element));
    return objects;
}

std::vector<long> Json::Longs(IJSONArray* array)
{
    std::vector<long> numbers;
    for (const JsonValue tree = JsonValueOf(array); const JsonValue& element : tree.Items())
        if (const auto number = element.Long())
            numbers.push_back(*number);
    return numbers;
}

void Json::SetValue(IJSONObject* object, TextView name, const VARIANT& value)
{
    JsonValueOf(object).Set(ToUtf8(name), JsonValueOf(value));
}
