/*
 * Keeps a stream's bytes in memory behind IStream. Reads, writes and seeks share one buffer and
 * one position, and the position never passes the buffer's end, which the length arithmetic of a
 * read relies on. CreateMemoryStream makes such a stream from given bytes, and BytesOf looks
 * straight into its buffer without moving the position.
 */
#include "core/Component.h"
#include "core/StreamBase.h"

#include <algorithm>

namespace
{

// Mix-in: reading, writing and seeking in bytes that the object holds.
class ByteStream : public StreamBase
{
public:
    HRESULT Read(void* target, ULONG count, ULONG* done) noexcept override
    {
        // Near the end fewer bytes come, still with S_OK: at position 7 of 10, a request for 5
        // copies 3.
        const size_t length = std::min<size_t>(count, bytes_.size() - position_);
        std::copy_n(bytes_.data() + position_, length, static_cast<BYTE*>(target));
        position_ += length;
        Answer(done, length);
        return S_OK;
    }

    HRESULT Write(const void* source, ULONG count, ULONG* done) noexcept override
    try
    {
        // Grows the buffer but never cuts it: 5 bytes written at position 8 of 10 make 13, while 2
        // written at position 0 leave the other 8.
        bytes_.resize(std::max(bytes_.size(), position_ + count));
        std::copy_n(static_cast<const BYTE*>(source), count, bytes_.data() + position_);
        position_ += count;
        Answer(done, count);
        return S_OK;
    }
    CATCH_RETURN()

    HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) noexcept override
    {
        const auto from = static_cast<long long>(origin == STREAM_SEEK_SET   ? 0
                                                 : origin == STREAM_SEEK_CUR ? position_
                                                                             : bytes_.size());
        // The target must lie between the start and the end, both included. At position 4 of 10,
        // STREAM_SEEK_CUR takes moves from -4 to 6.
        if (move.QuadPart < -from || move.QuadPart > std::ssize(bytes_) - from)
            return STG_E_INVALIDFUNCTION;
        position_ = from + move.QuadPart;
        if (position)
            position->QuadPart = position_;
        return S_OK;
    }

    HRESULT Stat(STATSTG* status, DWORD) noexcept override
    {
        RETURN_IF_FAILED(ClearOut(status));
        status->type = STGTY_STREAM;
        status->cbSize.QuadPart = bytes_.size();
        return S_OK;
    }

protected:
    Bytes bytes_;
    size_t position_ = 0;
};

class MemoryBlobStream final : public Component<ByteStream, IMemoryBlobStream, IMemoryBlobStreamVariant>
{
public:
    explicit MemoryBlobStream(Bytes bytes = {}) noexcept { bytes_ = std::move(bytes); }

    HRESULT GetBytes(const BYTE** bytes, ULONG* count) noexcept override
    {
        RETURN_IF_FAILED(ClearOut(bytes));
        *bytes = bytes_.data();
        return Answer(count, bytes_.size());
    }

    HRESULT ExportToVariant(VARIANT* bytes) noexcept override
    try
    {
        RETURN_IF_FAILED(ClearOut(bytes));
        *bytes = Variant(bytes_).Detach();
        return S_OK;
    }
    CATCH_RETURN()
};

} // namespace

ComPtr<IStream> CreateMemoryStream(Bytes bytes)
{
    return Make<MemoryBlobStream>(std::move(bytes));
}

ByteView BytesOf(IUnknown* memoryStream) noexcept
{
    const BYTE* bytes = nullptr;
    ULONG count = 0;
    const auto blob = As<IMemoryBlobStream>(memoryStream);
    // The view borrows the stream's own buffer, so it holds only while the stream lives and is not
    // written to.
    return blob && SUCCEEDED(blob->GetBytes(&bytes, &count)) ? ByteView(bytes, count) : ByteView();
}

HRESULT Rewind(IStream* stream) noexcept
{
    return stream ? stream->Seek({}, STREAM_SEEK_SET, nullptr) : E_POINTER;
}
