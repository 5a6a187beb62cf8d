// Owners of the values that cross COM interfaces, and the one-line getters and setters made of them.
#pragma once

#include "platform/Text.h"

using Bytes = std::vector<BYTE>;
using ByteView = std::span<const BYTE>;

inline ByteView AsBytes(std::string_view text) noexcept
{
    return {reinterpret_cast<const BYTE*>(text.data()), text.size()};
}

inline std::string_view AsChars(ByteView bytes) noexcept
{
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Owns a BSTR. Pass it where a BSTR goes in, "&text" where one comes out.
class BString
{
public:
    BString() noexcept = default;
    explicit BString(TextView text) : text_(SysAllocStringLen(text.data(), static_cast<UINT>(text.size())))
    {
        if (!text_)
            throw std::bad_alloc();
    }
    BString(const BString& other) : BString(other.View()) {}
    BString(BString&& other) noexcept : text_(other.Detach()) {}
    ~BString() { SysFreeString(text_); }

    BString& operator=(BString other) noexcept
    {
        std::swap(text_, other.text_);
        return *this;
    }

    BSTR* operator&() noexcept
    {
        SysFreeString(Detach());
        return &text_;
    }

    BSTR Detach() noexcept { return std::exchange(text_, nullptr); }
    BSTR Get() const noexcept { return text_; }
    TextView View() const noexcept { return {text_ ? text_ : L"", SysStringLen(text_)}; }
    String Text() const { return View(); }
    bool empty() const noexcept { return SysStringLen(text_) == 0; }

    // Templates, so that "text == L"x"" and "if (text)" do not compile as tests of the pointer.
    template <std::same_as<BSTR> T>
    operator T() const noexcept
    {
        return text_;
    }

    template <class T>
    requires std::same_as<T, TextView> || std::same_as<T, String>
    operator T() const { return View(); }

private:
    BSTR text_ = nullptr;
};

// Owns a one-dimensional SAFEARRAY of bytes.
class PLATFORM_API ByteArray
{
public:
    ByteArray() noexcept = default;
    explicit ByteArray(ByteView bytes);
    ByteArray(ByteArray&& other) noexcept : array_(other.Detach()) {}
    ~ByteArray();

    ByteArray& operator=(ByteArray other) noexcept
    {
        std::swap(array_, other.array_);
        return *this;
    }

    SAFEARRAY** operator&() noexcept
    {
        *this = {};
        return &array_;
    }

    // For the calls that take "SAFEARRAY**" only to read it.
    SAFEARRAY** Address() noexcept { return &array_; }
    SAFEARRAY* Get() const noexcept { return array_; }
    SAFEARRAY* Detach() noexcept { return std::exchange(array_, nullptr); }
    explicit operator bool() const noexcept { return array_ != nullptr; }
    ByteView View() const noexcept { return ViewOf(array_); }

    // Empty for a null array and for one of another shape.
    static ByteView ViewOf(const SAFEARRAY* array) noexcept;

private:
    SAFEARRAY* array_ = nullptr;
};

// Owns a VARIANT. "&value" clears it and gives the address that an out parameter fills.
class PLATFORM_API Variant : public VARIANT
{
public:
    Variant() noexcept : VARIANT() {}
    explicit Variant(const VARIANT& other);
    Variant(const Variant& other) : Variant(static_cast<const VARIANT&>(other)) {}
    Variant(Variant&& other) noexcept : VARIANT(other.Detach()) {}
    ~Variant() { Clear(); }

    explicit Variant(bool value) noexcept;
    explicit Variant(short value) noexcept;
    explicit Variant(long value) noexcept;
    explicit Variant(int value) noexcept : Variant(static_cast<long>(value)) {}
    explicit Variant(unsigned long value) noexcept;
    explicit Variant(double value) noexcept;
    explicit Variant(TextView text);
    explicit Variant(const wchar_t* text) : Variant(TextView(text)) {}
    explicit Variant(const BString& text) : Variant(text.View()) {}
    explicit Variant(IUnknown* object) noexcept;
    explicit Variant(ByteView bytes);
    static Variant Null() noexcept;
    static Variant Date(DATE date) noexcept;

    Variant& operator=(Variant other) noexcept
    {
        std::swap<VARIANT>(*this, other);
        return *this;
    }

    VARIANT* operator&() noexcept
    {
        Clear();
        return this;
    }

    void Clear() noexcept;
    VARIANT Detach() noexcept { return std::exchange<VARIANT>(*this, {}); }
};

// What a VARIANT holds when it holds that type; otherwise empty, null or nothing.
PLATFORM_API TextView TextOf(const VARIANT& value) noexcept;
PLATFORM_API IUnknown* ObjectOf(const VARIANT& value) noexcept;
PLATFORM_API ByteView BytesOf(const VARIANT& value) noexcept;
PLATFORM_API std::optional<double> NumberOf(const VARIANT& value) noexcept;
// Texts as they are, numbers in their wire form, booleans as "true" and "false"; anything else is empty.
PLATFORM_API String ToText(const VARIANT& value);

inline bool IsEmptyOrNull(const VARIANT& value) noexcept
{
    return value.vt == VT_EMPTY || value.vt == VT_NULL;
}

// Starts a method that hands something out: E_POINTER without a place, else the place is zeroed.
template <class T>
HRESULT ClearOut(T* out) noexcept
{
    if (!out)
        return E_POINTER;
    *out = T{};
    return S_OK;
}

// A whole getter that has nothing to give and says so: the place is zeroed, and the result is S_FALSE.
template <class T>
HRESULT AnswerNothing(T* out) noexcept
{
    RETURN_IF_FAILED(ClearOut(out));
    return S_FALSE;
}

// Answer(out, value) is a whole getter: it checks the pointer and hands out a copy or a new reference.
template <class T, class Value>
requires(!std::is_pointer_v<T> && !std::same_as<T, VARIANT>) HRESULT Answer(T* out, const Value& value)
noexcept
{
    if (!out)
        return E_POINTER;
    if constexpr (std::same_as<T, VARIANT_BOOL> && std::same_as<Value, bool>)
        *out = ToVariantBool(value);
    else
        *out = static_cast<T>(value);
    return S_OK;
}

template <std::derived_from<IUnknown> T>
HRESULT Answer(T** out, std::type_identity_t<T>* object) noexcept
{
    if (!out)
        return E_POINTER;
    *out = ComPtr<T>(object).Detach();
    return S_OK;
}

PLATFORM_API HRESULT Answer(BSTR* out, TextView text) noexcept;
PLATFORM_API HRESULT Answer(VARIANT* out, const VARIANT& value) noexcept;
PLATFORM_API HRESULT Answer(SAFEARRAY** out, ByteView bytes) noexcept;

// Store(field, value) is a whole setter.
template <class T, class Value>
HRESULT Store(T& field, const Value& value) noexcept
try
{
    field = static_cast<T>(value);
    return S_OK;
}
CATCH_RETURN()

// Calls a getter for its value and throws its failure: "const long count = Get(array, &IArray::get_Count);".
// Texts come back as String, objects as ComPtr, variants as Variant.
template <class Interface, class Out>
auto Get(std::type_identity_t<Interface>* object, HRESULT (Interface::*getter)(Out*) noexcept)
{
    if (!object)
        throw ComFailure{E_POINTER};
    const auto read = [&](auto value) {
        ThrowIfFailed((object->*getter)(&value));
        return value;
    };
    if constexpr (std::same_as<Out, BSTR>)
        return read(BString()).Text();
    else if constexpr (std::same_as<Out, VARIANT>)
        return read(Variant());
    else if constexpr (std::same_as<Out, SAFEARRAY*>)
        return read(ByteArray());
    else if constexpr (std::is_pointer_v<Out>)
        return read(ComPtr<std::remove_pointer_t<Out>>());
    else
        return read(Out{});
}

// The same, but a null object or a failure gives the empty value.
template <class Interface, class Out>
auto TryGet(std::type_identity_t<Interface>* object, HRESULT (Interface::*getter)(Out*) noexcept)
{
    using Value = decltype(Get<Interface>(object, getter));
    try
    {
        return object ? Get<Interface>(object, getter) : Value();
    }
    catch (const ComFailure&)
    {
        return Value();
    }
}

// Gives the thread's error object this description and returns the code: "return Fail(E_FAIL, L"...");".
PLATFORM_API HRESULT Fail(HRESULT code, TextView description) noexcept;
// The description of the thread's error object, which stays in place; empty without one.
PLATFORM_API String CurrentErrorText();

// Whether the tree that a document parses into may be built. Memory runs out long before such a tree of a huge answer
// would be of use, so one that takes more than a few times its document, and more than any tree needs, is refused
// before it is built.
constexpr bool TreeFitsInMemory(size_t documentBytes, size_t treeBytes) noexcept
{
    constexpr size_t timesTheDocument = 3;
    constexpr size_t enoughForAnyTree = size_t{256} << 20;
    return treeBytes <= timesTheDocument * documentBytes || treeBytes <= enoughForAnyTree;
}
