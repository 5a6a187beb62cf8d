// Creating objects, and the platform's general-purpose classes.
#pragma once

#include "platform/Values.h"

// Looks among the platform's own classes, then in the servers given to KvLoadServer, then in the registry.
PLATFORM_API HRESULT KvCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid,
                                      void** object) noexcept;

// Loads an in-process server for good and makes its classes creatable without registration.
PLATFORM_API HRESULT KvLoadServer(TextView path) noexcept;

// How many of the platform's objects are alive in this process.
PLATFORM_API long KvObjectCount() noexcept;

template <class Interface>
HRESULT Create(REFCLSID clsid, Interface** object) noexcept
{
    return KvCreateInstance(clsid, nullptr, CLSCTX_ALL, IidOf<Interface>(), reinterpret_cast<void**>(object));
}

// Throws when the object cannot be made.
template <class Interface>
ComPtr<Interface> Create(REFCLSID clsid)
{
    ComPtr<Interface> object;
    ThrowIfFailed(Create(clsid, &object));
    return object;
}

struct COM_INTERFACE(IClone, IUnknown, "9BFF8AEB-E415-11D0-943C-080009EEBECB")
{
    virtual HRESULT Clone(IClone** copy) noexcept = 0;
    virtual HRESULT Assign(IClone* source) noexcept = 0;
};

// A copy of the object; null for null. Throws when it cannot be copied.
template <class Interface>
ComPtr<Interface> CloneAs(IUnknown* object)
{
    return object ? Require<Interface>(Get(Require<IClone>(object), &IClone::Clone)) : nullptr;
}

// Stands for an object that can be opened later, and be kept in a document until then.
struct COM_INTERFACE(IName, IUnknown, "4BA33331-D55F-11D1-8882-0000F877762D")
{
    virtual HRESULT put_NameString(BSTR text) noexcept = 0;
    virtual HRESULT get_NameString(BSTR* text) noexcept = 0;
    virtual HRESULT Open(IUnknown** object) noexcept = 0;
};

// Names are compared without regard to case and keep the order in which they were first set.
// Saving encrypts a text "PASSWORD"; one that cannot be decrypted loads as an empty text.
inline constexpr CLSID CLSID_PropertySet = Guid("588E5A11-D09B-11D1-AA7C-00C04FA33A15");

struct COM_INTERFACE(IPropertySet, IUnknown, "F0BA6ABC-8E9F-11D0-B4AB-0000F8037368")
{
    virtual HRESULT get_Count(long* count) noexcept = 0;
    // E_FAIL and an empty value for a name that the set does not hold.
    virtual HRESULT GetProperty(BSTR name, VARIANT* value) noexcept = 0;
    virtual HRESULT GetPropertyAt(long index, BSTR* name, VARIANT* value) noexcept = 0;
    virtual HRESULT SetProperty(BSTR name, VARIANT value) noexcept = 0;
    virtual HRESULT RemoveProperty(BSTR name) noexcept = 0;
};

struct Property
{
    String name;
    Variant value;
};

// A null set reads as an empty one.
PLATFORM_API Variant PropertyOf(IPropertySet* properties, TextView name);
PLATFORM_API String PropertyText(IPropertySet* properties, TextView name);
PLATFORM_API std::vector<Property> AllProperties(IPropertySet* properties);
// "PASSWORD" as text, whether it is held as text or as encrypted bytes.
PLATFORM_API String PasswordOf(IPropertySet* properties);

template <class Value>
HRESULT SetProperty(IPropertySet* properties, TextView name, const Value& value)
{
    return properties ? properties->SetProperty(BString(name), Variant(value)) : E_POINTER;
}

// The three arrays answer E_INVALIDARG for an index outside them.
inline constexpr CLSID CLSID_Array = Guid("8F2B6061-AB00-11D2-87F4-0000F8751720");
inline constexpr CLSID CLSID_LongArray = Guid("98BFB808-E91F-11D2-9F81-00C04F8ECE27");
inline constexpr CLSID CLSID_StringArray = Guid("A7F92065-36CE-47B6-A463-4763DA947CC2");

struct COM_INTERFACE(IArray, IUnknown, "AAFB54D9-AAF8-11D2-87F3-0000F8751720")
{
    virtual HRESULT get_Count(long* count) noexcept = 0;
    virtual HRESULT get_Element(long index, IUnknown** element) noexcept = 0;
    virtual HRESULT Add(IUnknown* element) noexcept = 0;
    virtual HRESULT RemoveAll() noexcept = 0;
};

struct COM_INTERFACE(ILongArray, IUnknown, "54F9FFB6-E91F-11D2-9F81-00C04F8ECE27")
{
    virtual HRESULT get_Count(long* count) noexcept = 0;
    virtual HRESULT RemoveAll() noexcept = 0;
    virtual HRESULT get_Element(long index, long* element) noexcept = 0;
    virtual HRESULT Add(long element) noexcept = 0;
};

struct COM_INTERFACE(IStringArray, IUnknown, "BDFFDCDE-41B3-4ADB-96F7-6741AA7AFE01")
{
    virtual HRESULT get_Count(long* count) noexcept = 0;
    virtual HRESULT RemoveAll() noexcept = 0;
    virtual HRESULT get_Element(long index, BSTR* element) noexcept = 0;
    virtual HRESULT Add(BSTR element) noexcept = 0;
};

// A null array reads as an empty one.
PLATFORM_API std::vector<ComPtr<IUnknown>> ElementsOf(IArray* array);
PLATFORM_API std::vector<long> ElementsOf(ILongArray* array);
PLATFORM_API std::vector<String> ElementsOf(IStringArray* array);
PLATFORM_API ComPtr<IArray> MakeArray(std::span<const ComPtr<IUnknown>> elements);
PLATFORM_API ComPtr<ILongArray> MakeLongArray(std::span<const long> elements);
PLATFORM_API ComPtr<IStringArray> MakeStringArray(std::span<const String> elements);

// The elements that answer the interface.
template <class Interface>
std::vector<ComPtr<Interface>> ElementsAs(IArray* array)
{
    std::vector<ComPtr<Interface>> elements;
    for (const auto& element : ElementsOf(array))
    {
        if (auto answer = As<Interface>(element))
            elements.push_back(std::move(answer));
    }
    return elements;
}

// The classes that are registered as implementing a component category.
PLATFORM_API std::vector<CLSID> ClassesInCategory(REFGUID category);

// The identifier of a component.
inline constexpr CLSID CLSID_UID = Guid("78FF7FA1-FB2F-11D1-94A2-080009EEBECB");

struct COM_INTERFACE(IUID, IUnknown, "1714D59B-FB22-11D1-94A2-080009EEBECB")
{
    // The identifier as text in braces. The setter also takes a ProgID, which is kept as it is.
    virtual HRESULT get_Value(VARIANT* value) noexcept = 0;
    virtual HRESULT put_Value(VARIANT value) noexcept = 0;
};

PLATFORM_API ComPtr<IUID> MakeUID(REFGUID guid);

// The host application's extensions. The stand-in has none: S_FALSE and a null object.
inline constexpr CLSID CLSID_ExtensionLookup = Guid("8A626D49-5F5E-47D9-9463-0B802E9C4167");

struct COM_INTERFACE(IExtensionLookup, IUnknown, "3551EB0B-AE83-40A3-A048-02AB9FFBEE0D")
{
    virtual HRESULT FindExtension(IUID* id, IUnknown** extension) noexcept = 0;
};
