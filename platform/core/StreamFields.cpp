#include "platform/Stream.h"

#include <algorithm>

namespace
{

constexpr VARTYPE byteArrayType = VT_ARRAY | VT_UI1;

// The width of the types whose value lies in the VARIANT itself; nothing for the others.
std::optional<size_t> ScalarSize(VARTYPE type) noexcept
{
    switch (type)
    {
    case VT_EMPTY:
    case VT_NULL: return 0;
    case VT_UI1: return 1;
    case VT_I2:
    case VT_BOOL: return 2;
    case VT_I4:
    case VT_UI4:
    case VT_R4: return 4;
    case VT_I8:
    case VT_R8:
    case VT_DATE: return 8;
    default: return std::nullopt;
    }
}

unsigned long long BytesLeft(IStream* stream) noexcept
{
    STATSTG status{};
    ULARGE_INTEGER position{};
    if (FAILED(stream->Stat(&status, STATFLAG_NONAME)) || FAILED(stream->Seek({}, STREAM_SEEK_CUR, &position)))
    {
        // A stream that cannot tell is trusted no further than this.
        return 64 << 20;
    }
    return status.cbSize.QuadPart - std::min(position.QuadPart, status.cbSize.QuadPart);
}

} // namespace

short KvStreamGetSaveVersion(long documentVersion, SaveVersionTable table) noexcept
{
    if (documentVersion < 0 || table.empty())
        return notSaved;
    return std::max(table[std::min<size_t>(documentVersion, table.size() - 1)], notSaved);
}

HRESULT KvStreamRead(IStream* stream, void* bytes, ULONG count) noexcept
{
    if (!stream)
        return E_POINTER;
    ULONG done = 0;
    RETURN_IF_FAILED(count ? stream->Read(bytes, count, &done) : S_OK);
    return done == count ? S_OK : STG_E_READFAULT;
}

HRESULT KvStreamWrite(IStream* stream, const void* bytes, ULONG count) noexcept
{
    if (!stream)
        return E_POINTER;
    ULONG done = 0;
    RETURN_IF_FAILED(count ? stream->Write(bytes, count, &done) : S_OK);
    return done == count ? S_OK : STG_E_MEDIUMFULL;
}

StreamWriter& StreamWriter::Check(HRESULT result) noexcept
{
    if (*this && FAILED(result))
        result_ = result;
    return *this;
}

StreamWriter& StreamWriter::Write(const void* bytes, size_t count) noexcept
{
    return *this ? Check(KvStreamWrite(stream_, bytes, static_cast<ULONG>(count))) : *this;
}

bool StreamWriter::WriteVersion(SaveVersionTable table) noexcept
{
    const short version = VersionFrom(table);
    return version != notSaved && *this << version;
}

StreamWriter& StreamWriter::operator<<(TextView text) noexcept
{
    return (*this << static_cast<long>(text.size())).Write(text.data(), text.size() * sizeof(wchar_t));
}

StreamWriter& StreamWriter::operator<<(const Bytes& bytes) noexcept
{
    return (*this << static_cast<long>(bytes.size())).Write(bytes.data(), bytes.size());
}

StreamWriter& StreamWriter::operator<<(IUnknown* object) noexcept
{
    return *this ? Check(SaveObject(object, stream_, clearDirty_)) : *this;
}

StreamWriter& StreamWriter::operator<<(const Variant& value) noexcept
{
    *this << value.vt;
    if (const auto size = ScalarSize(value.vt))
        return Write(&value.llVal, *size);
    const ByteView bytes = BytesOf(value);
    switch (value.vt)
    {
    case VT_BSTR: return *this << TextOf(value);
    case VT_UNKNOWN: return *this << value.punkVal;
    case byteArrayType: return (*this << static_cast<long>(bytes.size())).Write(bytes.data(), bytes.size());
    default: return Check(DISP_E_BADVARTYPE);
    }
}

StreamReader& StreamReader::Check(HRESULT result) noexcept
{
    if (*this && FAILED(result))
        result_ = result;
    return *this;
}

bool StreamReader::ReadBytes(void* bytes, size_t count) noexcept
{
    return *this && Check(KvStreamRead(stream_, bytes, static_cast<ULONG>(count)));
}

short StreamReader::ReadVersion(short newest) noexcept
{
    if (!*this)
        return 0;
    const auto version = Read<short>();
    if (!*this || version > newest)
        result_ = E_FAIL;
    return version;
}

long StreamReader::ReadCount(size_t leastBytesPerItem) noexcept
{
    const auto count = Read<long>();
    if (*this && (count < 0 || count * leastBytesPerItem > BytesLeft(stream_)))
        result_ = E_FAIL;
    return *this ? count : 0;
}

StreamReader& StreamReader::operator>>(String& field) noexcept
try
{
    std::wstring text(ReadCount(sizeof(wchar_t)), L'\0');
    if (ReadBytes(text.data(), text.size() * sizeof(wchar_t)))
        field = std::move(text);
    return *this;
}
catch (...)
{
    return Check(ResultFromCaughtException());
}

StreamReader& StreamReader::operator>>(Bytes& field) noexcept
try
{
    Bytes bytes(ReadCount());
    if (ReadBytes(bytes.data(), bytes.size()))
        field = std::move(bytes);
    return *this;
}
catch (...)
{
    return Check(ResultFromCaughtException());
}

StreamReader& StreamReader::operator>>(Variant& field) noexcept
try
{
    Variant value;
    const auto type = Read<VARTYPE>();
    if (const auto size = ScalarSize(type))
    {
        value.vt = type;
        ReadBytes(&value.llVal, *size);
    }
    else if (type == VT_BSTR)
        value = Variant(Read<String>());
    else if (type == VT_UNKNOWN)
        value = Variant(Read<ComPtr<IUnknown>>().Get());
    else if (type == byteArrayType)
        value = Variant(Read<Bytes>());
    else
        Check(DISP_E_BADVARTYPE);

    if (*this)
        field = std::move(value);
    return *this;
}
catch (...)
{
    return Check(ResultFromCaughtException());
}
