// JSON objects and arrays. Members keep their order, and names are compared exactly. An object or array that is taken
// out of another, or put into it, is shared with it and not copied.
#pragma once

#include "platform/Stream.h"

struct IJSONArray;

inline constexpr CLSID CLSID_JSONReader = Guid("B4578901-05DE-4BDA-AAEB-849EC52102B1");

struct COM_INTERFACE(IJSONReader, IUnknown, "2C573605-C449-47E3-A483-F441192840FA")
{
    // Parses a whole memory stream.
    virtual HRESULT ReadFromStream(IUnknown* stream) noexcept = 0;
};

// Both classes answer IJSONObject. They and JSONArray can be cloned, saved and loaded.
inline constexpr CLSID CLSID_JSONObject = Guid("1771EEAE-2F4B-4808-8703-C201AABFCFB0");
inline constexpr CLSID CLSID_EditableJSONObject = Guid("7E71B9CC-F921-4C26-B1C7-F6C3BB2F4E2C");
inline constexpr CLSID CLSID_JSONArray = Guid("7F763998-814E-45BD-9EBD-28CDA2A10FC6");

struct COM_INTERFACE(IJSONObject, IUnknown, "4D16184C-F1DB-41AE-A105-C9C5C950C386")
{
    virtual HRESULT ParseJSON(IJSONReader* reader) noexcept = 0;
    virtual HRESULT get_MemberCount(long* count) noexcept = 0;
    virtual HRESULT RemoveMember(BSTR name) noexcept = 0;
};

struct COM_INTERFACE(IJSONArray, IUnknown, "737B3C99-EE23-4E88-BDFA-1F9ABE72C6D5")
{
    virtual HRESULT get_Count(long* count) noexcept = 0;
    virtual HRESULT Add(VARIANT value) noexcept = 0;
    virtual HRESULT AddJSONObject(IJSONObject* value) noexcept = 0;
};

// Writes UTF-8 into memory: an array, whose elements the platform's serializers add.
inline constexpr CLSID CLSID_JSONWriter = Guid("BEC303DC-37AE-4EB3-92F5-397E5B6E7509");

struct COM_INTERFACE(IJSONWriter, IUnknown, "408CD30C-B7A6-4793-A07C-4181035C66E7")
{
    virtual HRESULT OpenMemory() noexcept = 0;
    virtual HRESULT GetBuffer(SAFEARRAY** bytes) noexcept = 0;
    virtual HRESULT WriteObject(IJSONObject* value) noexcept = 0;
    virtual HRESULT StartArray() noexcept = 0;
    virtual HRESULT EndArray() noexcept = 0;
};

// The same operations for C++ callers. A null object or array reads as an empty one.
namespace Json
{
PLATFORM_API ComPtr<IJSONObject> NewObject();
PLATFORM_API ComPtr<IJSONArray> NewArray();
// These throw, with the reason as the thread's error text, for anything but one JSON object or array.
PLATFORM_API ComPtr<IJSONObject> ParseObject(ByteView utf8);
PLATFORM_API ComPtr<IJSONObject> ParseObject(TextView text);
PLATFORM_API ComPtr<IJSONArray> ParseArray(TextView text);
// The text of an object or an array.
PLATFORM_API String ToString(IUnknown* json);
// The text as a JSON string, with its quotes.
PLATFORM_API String Quote(TextView text);

// A member that is missing, null or of another type is not found. Text also reads numbers and booleans. A variant is
// VT_NULL, VT_BOOL, VT_I4, VT_R8, VT_BSTR, or VT_UNKNOWN for an object or array.
PLATFORM_API std::optional<bool> Boolean(IJSONObject* object, TextView name);
PLATFORM_API std::optional<long> Long(IJSONObject* object, TextView name);
PLATFORM_API std::optional<double> Double(IJSONObject* object, TextView name);
PLATFORM_API std::optional<String> Text(IJSONObject* object, TextView name);
PLATFORM_API ComPtr<IJSONObject> Object(IJSONObject* object, TextView name);
PLATFORM_API ComPtr<IJSONArray> Array(IJSONObject* object, TextView name);
// VT_EMPTY for a member that is missing.
PLATFORM_API Variant Value(IJSONObject* object, TextView name);
PLATFORM_API std::vector<Property> Members(IJSONObject* object);

PLATFORM_API long Count(IJSONArray* array);
PLATFORM_API std::vector<Variant> Values(IJSONArray* array);
// The elements that are objects, and those that are 32-bit integers.
PLATFORM_API std::vector<ComPtr<IJSONObject>> Objects(IJSONArray* array);
PLATFORM_API std::vector<long> Longs(IJSONArray* array);

PLATFORM_API void SetValue(IJSONObject* object, TextView name, const VARIANT& value);

// Takes what a Variant takes: booleans, numbers, texts, JSON objects and arrays.
template <class T>
void Set(IJSONObject* object, TextView name, const T& value)
{
    SetValue(object, name, Variant(value));
}
} // namespace Json
