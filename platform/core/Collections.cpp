#include "core/Component.h"

#include "platform/Settings.h"

#include <algorithm>

namespace
{

constexpr TextView passwordName = L"PASSWORD";

template <class Self, const CLSID& clsid, class Interface, class Element, class Parameter>
class ArrayOf : public ValueObject<Self, clsid, Interface>
{
public:
    HRESULT get_Count(long* count) noexcept override { return Answer(count, elements_.size()); }

    HRESULT get_Element(long index, Parameter* element) noexcept override
    {
        RETURN_IF_FAILED(ClearOut(element));
        return Holds(index) ? Answer(element, elements_[index]) : E_INVALIDARG;
    }

    HRESULT Add(Parameter element) noexcept override
    try
    {
        elements_.emplace_back(element);
        return S_OK;
    }
    CATCH_RETURN()

    HRESULT RemoveAll() noexcept override
    {
        elements_.clear();
        return S_OK;
    }

    auto Values() noexcept { return std::tie(elements_); }

private:
    bool Holds(long index) const noexcept { return index >= 0 && index < std::ssize(elements_); }

    std::vector<Element> elements_;
};

class Array final : public ArrayOf<Array, CLSID_Array, IArray, ComPtr<IUnknown>, IUnknown*>
{
};

class LongArray final : public ArrayOf<LongArray, CLSID_LongArray, ILongArray, long, long>
{
};

class StringArray final : public ArrayOf<StringArray, CLSID_StringArray, IStringArray, String, BSTR>
{
};

class PropertySet final : public Component<IPropertySet, AlwaysDirtyPersistStream, IClone>
{
public:
    PropertySet() noexcept : Component(CLSID_PropertySet) {}

    HRESULT get_Count(long* count) noexcept override { return Answer(count, properties_.size()); }

    HRESULT GetProperty(BSTR name, VARIANT* value) noexcept override
    {
        RETURN_IF_FAILED(ClearOut(value));
        const auto found = Find(name);
        return found == properties_.end() ? E_FAIL : Answer(value, found->value);
    }

    HRESULT GetPropertyAt(long index, BSTR* name, VARIANT* value) noexcept override
    {
        if (index < 0 || index >= std::ssize(properties_))
            return E_INVALIDARG;
        RETURN_IF_FAILED(Answer(name, properties_[index].name));
        return Answer(value, properties_[index].value);
    }

    HRESULT SetProperty(BSTR name, VARIANT value) noexcept override
    try
    {
        if (const auto found = Find(name); found != properties_.end())
            found->value = Variant(value);
        else
            properties_.push_back({name, Variant(value)});
        return S_OK;
    }
    CATCH_RETURN()

    HRESULT RemoveProperty(BSTR name) noexcept override
    {
        return std::erase_if(properties_, [&](const Property& p) { return EqualsNoCase(p.name, name); }) ? S_OK
                                                                                                         : S_FALSE;
    }

    HRESULT Save(IStream* stream, BOOL clearDirty) noexcept override
    try
    {
        StreamWriter out(stream, clearDirty);
        out << version << static_cast<long>(properties_.size());
        for (const auto& [name, value] : properties_)
        {
            const bool encrypted = value.vt == VT_BSTR && EqualsNoCase(name, passwordName);
            out << name << encrypted << (encrypted ? Variant(Encrypt::EncryptString(TextOf(value))) : value);
        }
        return out.Result();
    }
    CATCH_RETURN()

    HRESULT Load(IStream* stream) noexcept override
    try
    {
        StreamReader in(stream);
        in.ReadVersion(version);
        properties_.clear();
        for (long count = in.ReadCount(); count > 0; --count)
        {
            Property property;
            bool encrypted = false;
            if (!(in >> property.name >> encrypted >> property.value))
                break;
            if (encrypted)
                property.value = Variant(Encrypt::DecryptString(BytesOf(property.value)));
            properties_.push_back(std::move(property));
        }
        return in.Result();
    }
    CATCH_RETURN()

    HRESULT Clone(IClone** copy) noexcept override
    try
    {
        const auto clone = Make<PropertySet>();
        clone->properties_ = properties_;
        return Answer(copy, clone);
    }
    CATCH_RETURN()

    HRESULT Assign(IClone* source) noexcept override
    {
        const auto* other = Implementation<PropertySet>(source);
        return other ? Store(properties_, other->properties_) : E_INVALIDARG;
    }

private:
    static constexpr short version = 1;

    std::vector<Property>::iterator Find(TextView name) noexcept
    {
        return std::ranges::find_if(properties_, [&](const Property& p) { return EqualsNoCase(p.name, name); });
    }

    std::vector<Property> properties_;
};

class UID final : public ValueObject<UID, CLSID_UID, IUID>
{
public:
    HRESULT get_Value(VARIANT* value) noexcept override { return Answer(value, value_); }
    HRESULT put_Value(VARIANT value) noexcept override { return Store(value_, value); }

    auto Values() noexcept { return std::tie(value_); }

private:
    Variant value_;
};

class ExtensionLookup final : public Component<IExtensionLookup>
{
public:
    HRESULT FindExtension(IUID*, IUnknown** extension) noexcept override
    {
        RETURN_IF_FAILED(ClearOut(extension));
        return S_FALSE;
    }
};

const Served<Array> array(CLSID_Array);
const Served<LongArray> longArray(CLSID_LongArray);
const Served<StringArray> stringArray(CLSID_StringArray);
const Served<PropertySet> propertySet(CLSID_PropertySet);
const Served<UID> uid(CLSID_UID);
const Served<ExtensionLookup> extensionLookup(CLSID_ExtensionLookup);

template <class Element, class Holder = Element, class Interface>
std::vector<Element> ReadElements(Interface* source)
{
    std::vector<Element> elements;
    for (long index = 0, count = TryGet(source, &Interface::get_Count); index < count; ++index)
    {
        Holder element{};
        ThrowIfFailed(source->get_Element(index, &element));
        elements.push_back(element);
    }
    return elements;
}

} // namespace

Variant PropertyOf(IPropertySet* properties, TextView name)
{
    Variant value;
    if (properties)
        properties->GetProperty(BString(name), &value);
    return value;
}

String PropertyText(IPropertySet* properties, TextView name)
{
    return TextOf(PropertyOf(properties, name));
}

std::vector<Property> AllProperties(IPropertySet* properties)
{
    std::vector<Property> all;
    for (long index = 0, count = TryGet(properties, &IPropertySet::get_Count); index < count; ++index)
    {
        BString name;
        Variant value;
        ThrowIfFailed(properties->GetPropertyAt(index, &name, &value));
        all.push_back({name, std::move(value)});
    }
    return all;
}

String PasswordOf(IPropertySet* properties)
{
    const Variant password = PropertyOf(properties, passwordName);
    return password.vt == VT_BSTR ? String(TextOf(password)) : Encrypt::DecryptString(BytesOf(password));
}

std::vector<ComPtr<IUnknown>> ElementsOf(IArray* source)
{
    return ReadElements<ComPtr<IUnknown>>(source);
}

std::vector<long> ElementsOf(ILongArray* source)
{
    return ReadElements<long>(source);
}

std::vector<String> ElementsOf(IStringArray* source)
{
    return ReadElements<String, BString>(source);
}

ComPtr<ILongArray> MakeLongArray(std::span<const long> elements)
{
    const auto made = Make<LongArray>();
    std::get<0>(made->Values()).assign(elements.begin(), elements.end());
    return made;
}

ComPtr<IStringArray> MakeStringArray(std::span<const String> elements)
{
    const auto made = Make<StringArray>();
    std::get<0>(made->Values()).assign(elements.begin(), elements.end());
    return made;
}

ComPtr<IUID> MakeUID(REFGUID guid)
{
    const auto made = Make<UID>();
    ThrowIfFailed(made->put_Value(Variant(FormatGuid(guid))));
    return made;
}

ComPtr<IArray> MakeArray(std::span<const ComPtr<IUnknown>> elements)
{
    const auto array = Create<IArray>(CLSID_Array);
    for (const auto& element : elements)
        ThrowIfFailed(array->Add(element));
    return array;
}
