// Streams, and the form in which values and objects are kept in them.
#pragma once

#include "platform/Core.h"

// An IStream over bytes in memory.
struct COM_INTERFACE(IMemoryBlobStream, IUnknown, "B0EB9EF0-21D7-4C8F-B413-0B04EA4A74AE")
{
    // The bytes stay the stream's, and stay in place until it is next changed.
    virtual HRESULT GetBytes(const BYTE** bytes, ULONG* count) noexcept = 0;
};

struct COM_INTERFACE(IMemoryBlobStreamVariant, IUnknown, "68F0AB65-E2B7-40D8-AA3B-3B7764607DD3")
{
    virtual HRESULT ExportToVariant(VARIANT* bytes) noexcept = 0;
};

PLATFORM_API ComPtr<IStream> CreateMemoryStream(Bytes bytes = {});
// All bytes of a memory stream, as GetBytes gives them; empty for any other object.
PLATFORM_API ByteView BytesOf(IUnknown* memoryStream) noexcept;
PLATFORM_API HRESULT Rewind(IStream* stream) noexcept;

inline constexpr long currentDocumentVersion = 5;

// An IStream laid over another, for one document. It knows the document's version, and an object that is saved into it
// twice loads as one object.
struct COM_INTERFACE(IObjectStream, IUnknown, "18A45BA7-1266-11D1-86AD-0000F8751720")
{
    virtual HRESULT get_DocumentVersion(long* version) noexcept = 0;
};

PLATFORM_API ComPtr<IStream> CreateObjectStream(IStream* stream, long documentVersion = currentDocumentVersion);

struct COM_INTERFACE(IDocumentVersionSupport, IUnknown, "C9E7A782-3DDC-411F-8A66-908C579F123D")
{
    virtual HRESULT get_SupportsDocumentVersion(long version, VARIANT_BOOL* supported) noexcept = 0;
    virtual HRESULT GetObjectForDocumentVersion(long version, IUnknown** substitute) noexcept = 0;
};

struct COM_INTERFACE(IDocumentVersionSupportGEN, IUnknown, "BB75DA81-8DFE-4122-A9C2-86F07C539AD5")
{
    virtual HRESULT get_SupportsDocumentVersion(long version, VARIANT_BOOL* supported) noexcept = 0;
    virtual HRESULT GetObjectForDocumentVersion(long version, IUnknown** substitute) noexcept = 0;
};

// The stream version that a class writes for each document version.
using SaveVersionTable = std::span<const short>;
inline constexpr short notSaved = -1;

// Any stream but an object stream has the current version.
PLATFORM_API long KvStreamGetDocumentVersion(IStream* stream) noexcept;
// A table shorter than the document version gives its last entry; every negative entry is notSaved.
PLATFORM_API short KvStreamGetSaveVersion(long documentVersion, SaveVersionTable table) noexcept;

// Fewer bytes than asked for is a failure.
PLATFORM_API HRESULT KvStreamRead(IStream* stream, void* bytes, ULONG count) noexcept;
PLATFORM_API HRESULT KvStreamWrite(IStream* stream, const void* bytes, ULONG count) noexcept;

// The class identifier, then the object's own stream. An object that does not support the document's version is
// replaced by the substitute that it names, or by null.
PLATFORM_API HRESULT SaveObject(IUnknown* object, IStream* stream, BOOL clearDirty) noexcept;
PLATFORM_API HRESULT LoadObject(void** object, REFIID iid, IStream* stream) noexcept;

template <class T>
concept StreamNumber = std::is_arithmetic_v<T> || std::is_enum_v<T> || std::same_as<T, GUID>;

// Writes fields in the width of their types: bool is one byte, VARIANT_BOOL two, long four. The first failure sticks.
class PLATFORM_API StreamWriter
{
public:
    explicit StreamWriter(IStream* stream, BOOL clearDirty = FALSE) noexcept
        : stream_(stream), clearDirty_(clearDirty), result_(stream ? S_OK : E_POINTER)
    {
    }

    long DocumentVersion() const noexcept { return KvStreamGetDocumentVersion(stream_); }
    short VersionFrom(SaveVersionTable table) const noexcept
    {
        return KvStreamGetSaveVersion(DocumentVersion(), table);
    }

    // Writes the stream version. False when the fields are not to follow: after a failure, or when the class is not
    // saved in such a document.
    bool WriteVersion(SaveVersionTable table) noexcept;

    template <StreamNumber T>
    StreamWriter& operator<<(const T& value) noexcept
    {
        return Write(&value, sizeof value);
    }

    StreamWriter& operator<<(TextView text) noexcept;
    StreamWriter& operator<<(const Bytes& bytes) noexcept;
    StreamWriter& operator<<(const Variant& value) noexcept;
    StreamWriter& operator<<(IUnknown* object) noexcept;

    template <class T>
    StreamWriter& operator<<(const std::vector<T>& items) noexcept
    {
        *this << static_cast<long>(items.size());
        for (const T& item : items)
            *this << item;
        return *this;
    }

    // Takes in the result of a step that wrote to the stream by itself.
    StreamWriter& Check(HRESULT result) noexcept;

    IStream* Stream() const noexcept { return stream_; }
    BOOL ClearDirty() const noexcept { return clearDirty_; }
    HRESULT Result() const noexcept { return result_; }
    explicit operator bool() const noexcept { return SUCCEEDED(result_); }

private:
    StreamWriter& Write(const void* bytes, size_t count) noexcept;

    IStream* stream_;
    BOOL clearDirty_;
    HRESULT result_;
};

// Reads what StreamWriter wrote. After a failure nothing more is read and the fields keep their values.
class PLATFORM_API StreamReader
{
public:
    explicit StreamReader(IStream* stream) noexcept : stream_(stream), result_(stream ? S_OK : E_POINTER) {}

    // The stream version. One that cannot be read, or is newer, fails the reader with E_FAIL.
    short ReadVersion(short newest) noexcept;

    // The 32-bit length of a list. One that the rest of the stream cannot hold fails the reader and gives 0.
    long ReadCount(size_t leastBytesPerItem = 1) noexcept;

    template <class T>
    T Read() noexcept
    {
        T value{};
        *this >> value;
        return value;
    }

    template <StreamNumber T>
    StreamReader& operator>>(T& field) noexcept
    {
        // Any byte can stand where a bool was written.
        std::conditional_t<std::same_as<T, bool>, BYTE, T> value{};
        if (ReadBytes(&value, sizeof value))
            field = static_cast<T>(value);
        return *this;
    }

    StreamReader& operator>>(String& text) noexcept;
    StreamReader& operator>>(Bytes& bytes) noexcept;
    StreamReader& operator>>(Variant& value) noexcept;

    template <class Interface>
    StreamReader& operator>>(ComPtr<Interface>& field) noexcept
    {
        ComPtr<Interface> object;
        if (*this && Check(LoadObject(object.PutVoid(), IidOf<Interface>(), stream_)))
            field = std::move(object);
        return *this;
    }

    template <class T>
    StreamReader& operator>>(std::vector<T>& field) noexcept
    try
    {
        std::vector<T> items;
        for (long count = ReadCount(); count > 0 && *this; --count)
            items.push_back(Read<T>());
        if (*this)
            field = std::move(items);
        return *this;
    }
    catch (...)
    {
        return Check(ResultFromCaughtException());
    }

    // Takes in the result of a step that read from the stream by itself, or that judged what was read.
    StreamReader& Check(HRESULT result) noexcept;

    IStream* Stream() const noexcept { return stream_; }
    HRESULT Result() const noexcept { return result_; }
    explicit operator bool() const noexcept { return SUCCEEDED(result_); }

private:
    bool ReadBytes(void* bytes, size_t count) noexcept;

    IStream* stream_;
    HRESULT result_;
};

// Mix-in: the parts of IPersistStream that most classes answer alike. Nothing clears the dirty flag.
class PersistStream : public IPersistStream
{
public:
    using Interface = IPersistStream;

    HRESULT IsDirty() noexcept override { return dirty_ ? S_OK : S_FALSE; }
    HRESULT GetSizeMax(ULARGE_INTEGER*) noexcept override { return E_NOTIMPL; }

protected:
    bool dirty_ = false;
};

// Mix-in: for the classes that keep no dirty flag and so always ask to be saved.
class AlwaysDirtyPersistStream : public IPersistStream
{
public:
    using Interface = IPersistStream;

    HRESULT IsDirty() noexcept override { return S_OK; }
    HRESULT GetSizeMax(ULARGE_INTEGER* size) noexcept override { return ClearOut(size); }
};

// Mix-in: the class can be saved from this document version on, and names no substitute for older ones.
template <long first, class Support = IDocumentVersionSupport>
class SavedFromDocumentVersion : public Support
{
public:
    using Interface = Support;

    HRESULT get_SupportsDocumentVersion(long version, VARIANT_BOOL* supported) noexcept override
    {
        return Answer(supported, version >= first);
    }

    HRESULT GetObjectForDocumentVersion(long, IUnknown** substitute) noexcept override { return ClearOut(substitute); }
};
