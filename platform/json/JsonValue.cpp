#include "json/JsonValue.h"

#include "platform/Net.h"

#include <nlohmann/json.hpp>

#include <cmath>

namespace
{

// Trees are written and destroyed by recursion.
constexpr size_t deepestNesting = 200;

// Takes the parser's events. Values wait on a stack until their container ends, so each is allocated once.
class TreeBuilder
{
public:
    bool null() { return Add({}); }
    bool boolean(bool value) { return Add({value}); }
    bool number_integer(long long value) { return Add({value}); }
    bool number_float(double value, const std::string&) { return Add({value}); }
    bool string(const std::string& value) { return Add({value}); }
    bool binary(const nlohmann::json::binary_t&) { return false; }
    bool parse_error(size_t, const std::string&, const std::exception&) { return false; }
    bool start_object(size_t) { return Open(); }
    bool start_array(size_t) { return Open(); }

    bool number_unsigned(unsigned long long value)
    {
        return value <= LLONG_MAX ? Add({static_cast<long long>(value)}) : Add({static_cast<double>(value)});
    }

    bool key(const std::string& name)
    {
        names_.push_back(name);
        return true;
    }

    bool end_object()
    {
        const size_t count = values_.size() - starts_.back();
        auto members = std::make_shared<JsonMembers>();
        members->reserve(count);
        for (size_t index = 0; index < count; ++index)
            members->emplace_back(std::move(names_[names_.size() - count + index]),
                                  std::move(values_[starts_.back() + index]));
        names_.resize(names_.size() - count);
        return Close({std::move(members)});
    }

    bool end_array()
    {
        const auto first = values_.begin() + static_cast<ptrdiff_t>(starts_.back());
        return Close(JsonValue::NewArray({std::move_iterator(first), std::move_iterator(values_.end())}));
    }

    JsonValue Root() { return std::move(values_.front()); }

private:
    bool Add(JsonValue&& value)
    {
        values_.push_back(std::move(value));
        return true;
    }

    bool Open()
    {
        starts_.push_back(values_.size());
        return starts_.size() <= deepestNesting;
    }

    bool Close(JsonValue&& container)
    {
        values_.resize(starts_.back());
        starts_.pop_back();
        return Add(std::move(container));
    }

    std::vector<std::string> names_;
    JsonElements values_;
    std::vector<size_t> starts_;
};

void WriteText(std::string& out, std::string_view text)
{
    out += '"';
    for (const char character : text)
    {
        if (character == '"' || character == '\\')
            out += {'\\', character};
        else if (static_cast<BYTE>(character) < ' ')
            out += ToUtf8(Format(L"\\u%04x", character));
        else
            out += character;
    }
    out += '"';
}

void Write(std::string& out, const JsonValue& value, size_t depth)
{
    if (depth > deepestNesting)
        throw ComFailure{E_INVALIDARG};

    const char* separator = "";
    if (const auto* members = value.Members())
    {
        out += '{';
        for (const auto& [name, member] : *members)
        {
            WriteText(out += std::exchange(separator, ","), name);
            Write(out += ':', member, depth + 1);
        }
        out += '}';
    }
    else if (const auto* elements = value.Elements())
    {
        out += '[';
        for (const JsonValue& element : *elements)
            Write(out += std::exchange(separator, ","), element, depth + 1);
        out += ']';
    }
    else if (const auto* text = value.Text())
        WriteText(out, *text);
    else if (const auto flag = value.Boolean())
        out += *flag ? "true" : "false";
    else if (const auto* integer = std::get_if<long long>(&value.content))
        out += std::to_string(*integer);
    else if (const auto number = value.Number(); number && std::isfinite(*number))
        out += ToUtf8(ValueToUSString(*number));
    else
        out += "null";
}

} // namespace

std::optional<bool> JsonValue::Boolean() const noexcept
{
    const auto* flag = std::get_if<bool>(&content);
    return flag ? std::optional(*flag) : std::nullopt;
}

std::optional<double> JsonValue::Number() const noexcept
{
    if (const auto* integer = std::get_if<long long>(&content))
        return static_cast<double>(*integer);
    const auto* real = std::get_if<double>(&content);
    return real ? std::optional(*real) : std::nullopt;
}

std::optional<long> JsonValue::Long() const noexcept
{
    const auto number = Number();
    if (!number || !(*number >= LONG_MIN && *number <= LONG_MAX) || *number != std::trunc(*number))
        return std::nullopt;
    return static_cast<long>(*number);
}

const JsonValue* JsonValue::Find(std::string_view name) const noexcept
{
    if (const auto* members = Members())
        for (const auto& member : *members)
            if (member.first == name)
                return &member.second;
    return nullptr;
}

const JsonValue& JsonValue::operator[](std::string_view name) const noexcept
{
    static constinit const JsonValue null;
    const JsonValue* member = Find(name);
    return member ? *member : null;
}

void JsonValue::Set(std::string_view name, JsonValue value) const
{
    if (const JsonValue* member = Find(name))
        const_cast<JsonValue&>(*member) = std::move(value);
    else if (auto* members = Members())
        members->emplace_back(name, std::move(value));
}

size_t JsonTreeBytes(std::string_view utf8) noexcept
{
    // A container's shared block and vector, with what the allocator adds; a text beyond the string's own buffer.
    constexpr size_t perContainer = 64;
    constexpr size_t perLongText = 32;
    constexpr size_t shortText = 15;
    constexpr size_t perMember = sizeof(JsonMembers::value_type);
    constexpr size_t perElement = sizeof(JsonValue);

    size_t bytes = perElement;
    std::vector<bool> inArray;
    bool valueStarts = false;
    for (size_t at = 0; at < utf8.size(); ++at)
    {
        const char c = utf8[at];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
            continue;
        if (valueStarts && c != ']')
            bytes += perElement;
        valueStarts = false;
        switch (c)
        {
        case '{':
        case '[':
            bytes += perContainer;
            inArray.push_back(c == '[');
            valueStarts = c == '[';
            break;
        case '}':
        case ']':
            if (!inArray.empty())
                inArray.pop_back();
            break;
        case ':': bytes += perMember - perElement; break;
        case ',': valueStarts = !inArray.empty() && inArray.back(); break;
        case '"': {
            const size_t start = at;
            for (++at; at < utf8.size() && utf8[at] != '"'; ++at)
                at += utf8[at] == '\\';
            if (at - start - 1 > shortText)
                bytes += at - start + perLongText;
            break;
        }
        default: break;
        }
    }
    return bytes;
}

JsonValue ParseJson(std::string_view utf8)
{
    TreeBuilder builder;
    if (!nlohmann::json::sax_parse(utf8.begin(), utf8.end(), &builder))
        throw ComFailure{Fail(E_SERVICE_BAD_ANSWER, L"the text is not valid JSON")};
    return builder.Root();
}

std::string WriteJson(const JsonValue& value)
{
    std::string text;
    Write(text, value, 0);
    return text;
}
