#include "core/Component.h"
#include "json/JsonValue.h"

#include "platform/Net.h"

namespace
{

std::optional<String> TextFrom(const JsonValue& value)
{
    if (const auto* text = value.Text())
        return FromUtf8(*text);
    return value.Number() || value.Boolean() ? std::optional(FromUtf8(WriteJson(value))) : std::nullopt;
}

// What objects and arrays share: they stand for a node of a tree, and are kept as its text.
class JsonNode : public Component<AlwaysDirtyPersistStream, IClone>
{
public:
    JsonNode(const CLSID& clsid, JsonValue value) noexcept : Component(clsid), value_(std::move(value)) {}

    HRESULT Save(IStream* stream, BOOL) noexcept override
    try
    {
        const std::string text = WriteJson(value_);
        return (StreamWriter(stream) << Bytes(text.begin(), text.end())).Result();
    }
    CATCH_RETURN()

    HRESULT Load(IStream* stream) noexcept override
    try
    {
        Bytes text;
        RETURN_IF_FAILED((StreamReader(stream) >> text).Result());
        return Become(ParseJson(AsChars(text)));
    }
    CATCH_RETURN()

    HRESULT Clone(IClone** copy) noexcept override { return CloneThroughStream(this, copy); }
    HRESULT Assign(IClone* source) noexcept override { return AssignThroughStream(this, source); }

    const JsonValue& Value() const noexcept { return value_; }

protected:
    HRESULT Become(JsonValue value) noexcept
    {
        if (value.content.index() != value_.content.index())
            return Fail(E_SERVICE_BAD_ANSWER, L"the JSON text is not of the expected form");
        value_ = std::move(value);
        return S_OK;
    }

    JsonValue value_;
};

class JSONReader final : public Component<IJSONReader>
{
public:
    HRESULT ReadFromStream(IUnknown* stream) noexcept override
    try
    {
        value = {};
        value = ParseJson(AsChars(BytesOf(stream)));
        return S_OK;
    }
    CATCH_RETURN()

    JsonValue value;
};

class JSONObject final : public Extends<JsonNode, IJSONObject>
{
public:
    explicit JSONObject(JsonValue value = JsonValue::NewObject()) : Extends(CLSID_JSONObject, std::move(value)) {}

    HRESULT ParseJSON(IJSONReader* source) noexcept override
    {
        const auto* reader = Implementation<JSONReader>(source);
        return reader ? Become(reader->value) : E_INVALIDARG;
    }

    HRESULT get_MemberCount(long* count) noexcept override { return Answer(count, value_.Members()->size()); }

    HRESULT RemoveMember(BSTR name) noexcept override
    try
    {
        std::erase_if(*value_.Members(), [key = ToUtf8(name)](const auto& member) { return member.first == key; });
        return S_OK;
    }
    CATCH_RETURN()
};

class JSONArray final : public Extends<JsonNode, IJSONArray>
{
public:
    explicit JSONArray(JsonValue value = JsonValue::NewArray()) : Extends(CLSID_JSONArray, std::move(value)) {}

    HRESULT get_Count(long* count) noexcept override { return Answer(count, value_.Items().size()); }

    HRESULT Add(VARIANT value) noexcept override
    try
    {
        value_.Elements()->push_back(JsonValueOf(value));
        return S_OK;
    }
    CATCH_RETURN()

    HRESULT AddJSONObject(IJSONObject* value) noexcept override { return Add(Variant(value)); }
};

class JSONWriter final : public Component<IJSONWriter>
{
public:
    HRESULT OpenMemory() noexcept override
    {
        text_.clear();
        return S_OK;
    }

    HRESULT GetBuffer(SAFEARRAY** bytes) noexcept override { return Answer(bytes, AsBytes(text_)); }
    HRESULT StartArray() noexcept override { return Append("["); }
    HRESULT EndArray() noexcept override { return Append("]"); }

    HRESULT WriteObject(IJSONObject* value) noexcept override
    try
    {
        return Append((text_.ends_with('}') ? "," : "") + WriteJson(JsonValueOf(value)));
    }
    CATCH_RETURN()

private:
    HRESULT Append(std::string_view text) noexcept
    try
    {
        text_ += text;
        return S_OK;
    }
    CATCH_RETURN()

    std::string text_;
};

const Served<JSONObject> object(CLSID_JSONObject);
const Served<JSONObject> editableObject(CLSID_EditableJSONObject);
const Served<JSONArray> array(CLSID_JSONArray);
const Served<JSONReader> reader(CLSID_JSONReader);
const Served<JSONWriter> writer(CLSID_JSONWriter);

} // namespace

JsonValue JsonValueOf(IUnknown* json) noexcept
{
    const auto* node = Implementation<JsonNode>(json);
    return node ? node->Value() : JsonValue();
}

JsonValue JsonValueOf(const VARIANT& value)
{
    switch (value.vt)
    {
    case VT_BOOL: return {value.boolVal != VARIANT_FALSE};
    case VT_BSTR: return {ToUtf8(TextOf(value))};
    case VT_I8: return {value.llVal};
    case VT_R4:
    case VT_R8: return {NumberOf(value).value_or(0)};
    default:
        const auto integer = NumberOf(value);
        return integer ? JsonValue{static_cast<long long>(*integer)} : JsonValueOf(ObjectOf(value));
    }
}

ComPtr<IJSONObject> AsJsonObject(const JsonValue& value)
{
    return value.Members() ? Make<JSONObject>(value) : nullptr;
}

ComPtr<IJSONArray> AsJsonArray(const JsonValue& value)
{
    return value.Elements() ? Make<JSONArray>(value) : nullptr;
}

Variant ToVariant(const JsonValue& value)
{
    if (const auto* text = value.Text())
        return Variant(FromUtf8(*text));
    if (const auto flag = value.Boolean())
        return Variant(*flag);
    if (const auto integer = value.Long(); integer && std::holds_alternative<long long>(value.content))
        return Variant(*integer);
    if (const auto number = value.Number())
        return Variant(*number);
    if (value.IsNull())
        return Variant::Null();
    return value.Members() ? Variant(AsJsonObject(value).Get()) : Variant(AsJsonArray(value).Get());
}

std::optional<String> Json::Text(IJSONObject* source, TextView name)
{
    return TextFrom(JsonValueOf(source)[ToUtf8(name)]);
}
