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

// Answers a value that may be absent, with its found flag, which the caller need not ask for.
template <class Out, class Value>
HRESULT AnswerIfFound(Out* out, VARIANT_BOOL* found, const Value& value) noexcept
{
    RETURN_IF_FAILED(ClearOut(out));
    Answer(found, static_cast<bool>(value));
    if constexpr (requires { value.has_value(); })
        return value ? Answer(out, *value) : S_OK;
    else
        return Answer(out, value);
}

std::optional<Variant> VariantFrom(const JsonValue* value)
{
    return value ? std::optional(ToVariant(*value)) : std::nullopt;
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

    HRESULT AnswerText(BSTR* text) const noexcept
    try
    {
        return Answer(text, FromUtf8(WriteJson(value_)));
    }
    CATCH_RETURN()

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

class JSONObject final : public Extends<JsonNode, IJSONObject, IJSONObject2>
{
public:
    explicit JSONObject(JsonValue value = JsonValue::NewObject()) : Extends(CLSID_JSONObject, std::move(value)) {}

    HRESULT ParseJSON(IJSONReader* source) noexcept override
    {
        const auto* reader = Implementation<JSONReader>(source);
        return reader ? Become(reader->value) : E_INVALIDARG;
    }

    HRESULT get_MemberCount(long* count) noexcept override { return Answer(count, value_.Members()->size()); }

    HRESULT GetMemberAt(long index, BSTR* name, VARIANT* value) noexcept override
    try
    {
        const JsonMembers& members = *value_.Members();
        if (index < 0 || index >= std::ssize(members))
            return E_INVALIDARG;
        RETURN_IF_FAILED(Answer(name, FromUtf8(members[index].first)));
        return Answer(value, ToVariant(members[index].second));
    }
    CATCH_RETURN()

    HRESULT TryGetValueAsVariant(BSTR name, VARIANT* value, VARIANT_BOOL* found) noexcept override
    try
    {
        return AnswerIfFound(value, found, VariantFrom(value_.Find(ToUtf8(name))));
    }
    CATCH_RETURN()

    HRESULT TryGetValueAsBoolean(BSTR name, VARIANT_BOOL* value, VARIANT_BOOL* found) noexcept override
    {
        return Read(name, value, found, &JsonValue::Boolean);
    }

    HRESULT TryGetValueAsLong(BSTR name, long* value, VARIANT_BOOL* found) noexcept override
    {
        return Read(name, value, found, &JsonValue::Long);
    }

    HRESULT TryGetValueAsDouble(BSTR name, double* value, VARIANT_BOOL* found) noexcept override
    {
        return Read(name, value, found, &JsonValue::Number);
    }

    HRESULT TryGetValueAsString(BSTR name, BSTR* value, VARIANT_BOOL* found) noexcept override
    {
        return Read(name, value, found, TextFrom);
    }

    HRESULT TryGetValueAsObject(BSTR name, IJSONObject** value, VARIANT_BOOL* found) noexcept override
    {
        return Read(name, value, found, AsJsonObject);
    }

    HRESULT TryGetValueAsArray(BSTR name, IJSONArray** value, VARIANT_BOOL* found) noexcept override
    {
        return Read(name, value, found, AsJsonArray);
    }

    HRESULT PutBoolean(BSTR name, VARIANT_BOOL value) noexcept override { return Put(name, value != VARIANT_FALSE); }
    HRESULT PutDouble(BSTR name, double value) noexcept override { return Put(name, value); }
    HRESULT PutString(BSTR name, BSTR value) noexcept override { return Put(name, TextView(value)); }

    HRESULT RemoveMember(BSTR name) noexcept override
    try
    {
        std::erase_if(*value_.Members(), [key = ToUtf8(name)](const auto& member) { return member.first == key; });
        return S_OK;
    }
    CATCH_RETURN()

    HRESULT ToJSONString(BSTR* text) noexcept override { return AnswerText(text); }

    HRESULT AddNull(BSTR name) noexcept override { return Put(name, Variant::Null()); }
    HRESULT AddString(BSTR name, BSTR value) noexcept override { return PutString(name, value); }
    HRESULT AddBoolean(BSTR name, VARIANT_BOOL value) noexcept override { return PutBoolean(name, value); }
    HRESULT AddLong(BSTR name, long value) noexcept override { return Put(name, value); }
    HRESULT AddDouble(BSTR name, double value) noexcept override { return Put(name, value); }
    HRESULT AddJSONObject(BSTR name, IJSONObject* value) noexcept override { return Put(name, value); }
    HRESULT AddJSONArray(BSTR name, IJSONArray* value) noexcept override { return Put(name, value); }

private:
    template <class Out, class Convert>
    HRESULT Read(TextView name, Out* value, VARIANT_BOOL* found, Convert convert) const noexcept
    try
    {
        return AnswerIfFound(value, found, std::invoke(convert, value_[ToUtf8(name)]));
    }
    CATCH_RETURN()

    template <class T>
    HRESULT Put(TextView name, const T& value) noexcept
    try
    {
        value_.Set(ToUtf8(name), JsonValueOf(Variant(value)));
        return S_OK;
    }
    CATCH_RETURN()
};

class JSONArray final : public Extends<JsonNode, IJSONArray>
{
public:
    explicit JSONArray(JsonValue value = JsonValue::NewArray()) : Extends(CLSID_JSONArray, std::move(value)) {}

    HRESULT get_Count(long* count) noexcept override { return Answer(count, value_.Items().size()); }

    HRESULT GetValueAsVariant(long index, VARIANT* value, VARIANT_BOOL* found) noexcept override
    try
    {
        return AnswerIfFound(value, found, VariantFrom(At(index)));
    }
    CATCH_RETURN()

    HRESULT GetValueAsString(long index, BSTR* value, VARIANT_BOOL* found) noexcept override
    try
    {
        return AnswerIfFound(value, found, At(index) ? TextFrom(*At(index)) : std::nullopt);
    }
    CATCH_RETURN()

    HRESULT GetValueAsObject(long index, IJSONObject** value, VARIANT_BOOL* found) noexcept override
    try
    {
        return AnswerIfFound(value, found, At(index) ? AsJsonObject(*At(index)) : nullptr);
    }
    CATCH_RETURN()

    HRESULT Add(VARIANT value) noexcept override
    try
    {
        value_.Elements()->push_back(JsonValueOf(value));
        return S_OK;
    }
    CATCH_RETURN()

    HRESULT AddJSONObject(IJSONObject* value) noexcept override { return Add(Variant(value)); }
    HRESULT ToJSONString(BSTR* text) noexcept override { return AnswerText(text); }

private:
    const JsonValue* At(long index) const noexcept
    {
        return index >= 0 && index < std::ssize(value_.Items()) ? &value_.Items()[index] : nullptr;
    }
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
