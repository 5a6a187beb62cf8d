// The tree behind the JSON interfaces, for the platform's converters to read and build directly.
#pragma once

#include "platform/Json.h"

struct JsonValue;
using JsonMembers = std::vector<std::pair<std::string, JsonValue>>;
using JsonElements = std::vector<JsonValue>;

// Texts are UTF-8. Copies of a value share its object or array.
struct JsonValue
{
    std::variant<std::nullptr_t, bool, long long, double, std::string, std::shared_ptr<JsonMembers>,
                 std::shared_ptr<JsonElements>>
        content;

    static JsonValue NewObject() { return {std::make_shared<JsonMembers>()}; }
    static JsonValue NewArray(JsonElements elements = {})
    {
        return {std::make_shared<JsonElements>(std::move(elements))};
    }

    bool IsNull() const noexcept { return content.index() == 0; }
    // Null, or nothing, for a value of another type.
    JsonMembers* Members() const noexcept { return Shared<JsonMembers>(); }
    JsonElements* Elements() const noexcept { return Shared<JsonElements>(); }
    const std::string* Text() const noexcept { return std::get_if<std::string>(&content); }
    std::optional<bool> Boolean() const noexcept;
    std::optional<double> Number() const noexcept;
    std::optional<long> Long() const noexcept;

    // Null when this is no object or has no such member.
    const JsonValue* Find(std::string_view name) const noexcept;
    // The member, or a null value.
    const JsonValue& operator[](std::string_view name) const noexcept;
    // The elements; none when this is no array.
    std::span<const JsonValue> Items() const noexcept
    {
        return Elements() ? *Elements() : std::span<const JsonValue>();
    }

    // For an object: replaces the member in its place, or appends it.
    void Set(std::string_view name, JsonValue value) const;

private:
    template <class T>
    T* Shared() const noexcept
    {
        const auto* shared = std::get_if<std::shared_ptr<T>>(&content);
        return shared ? shared->get() : nullptr;
    }
};

// Throws, with the reason as the thread's error text.
JsonValue ParseJson(std::string_view utf8);
// About the bytes that the tree of the text takes, told from its punctuation alone.
size_t JsonTreeBytes(std::string_view utf8) noexcept;
std::string WriteJson(const JsonValue& value);

// The tree of a JSON object or array; a null value for anything else.
JsonValue JsonValueOf(IUnknown* json) noexcept;
JsonValue JsonValueOf(const VARIANT& value);
// Null for a value of another type.
ComPtr<IJSONObject> AsJsonObject(const JsonValue& value);
ComPtr<IJSONArray> AsJsonArray(const JsonValue& value);
Variant ToVariant(const JsonValue& value);
