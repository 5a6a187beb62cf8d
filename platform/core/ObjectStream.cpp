/*
 * Saves objects to a stream as a class identifier followed by what the object's own Save writes,
 * and loads them by creating that class and calling its Load. When the stream is an ObjectStream,
 * an object met again is written as a marker and a number instead. Saving and loading both number
 * an object after its contents, and the numbers agree only because the two orders are the same.
 */
#include "core/Component.h"
#include "core/StreamBase.h"

#include <unordered_map>

namespace
{

// Stands where a class identifier would, before the number of an object that the stream already holds.
constexpr CLSID earlierObject = Guid("17A5CFB0-5CD8-4AA7-90C5-354F9A92C780");

// Deeper than any real document, and well short of the end of the stack.
constexpr int deepestNesting = 100;

class ObjectStream final : public Component<StreamBase, IObjectStream>
{
public:
    HRESULT putref_Stream(IStream* stream) noexcept
    {
        // Numbers mean something only within one stream, so a new one starts again at 0.
        numbers_.clear();
        objects_.clear();
        return Store(stream_, stream);
    }

    HRESULT get_DocumentVersion(long* version) noexcept override { return Answer(version, documentVersion_); }
    HRESULT put_DocumentVersion(long version) noexcept { return Store(documentVersion_, version); }

    HRESULT Read(void* bytes, ULONG count, ULONG* done) noexcept override
    {
        return stream_ ? stream_->Read(bytes, count, done) : E_UNEXPECTED;
    }

    HRESULT Write(const void* bytes, ULONG count, ULONG* done) noexcept override
    {
        return stream_ ? stream_->Write(bytes, count, done) : E_UNEXPECTED;
    }

    HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) noexcept override
    {
        return stream_ ? stream_->Seek(move, origin, position) : E_UNEXPECTED;
    }

    HRESULT Stat(STATSTG* status, DWORD flags) noexcept override
    {
        return stream_ ? stream_->Stat(status, flags) : E_UNEXPECTED;
    }

    // Objects are numbered once they are complete, so no stream can make an object hold itself.
    void Remember(IUnknown* object)
    {
        // COM gives one IUnknown pointer per object, so the object is found again through
        // whichever interface it is passed. The reference held here also keeps its address from
        // being reused by another object while the number stands.
        objects_.push_back(As<IUnknown>(object));
        numbers_.emplace(objects_.back(), static_cast<long>(objects_.size() - 1));
    }

    std::optional<long> NumberOf(IUnknown* object) const noexcept
    {
        const auto found = numbers_.find(As<IUnknown>(object));
        return found == numbers_.end() ? std::nullopt : std::optional(found->second);
    }

    IUnknown* ObjectNumbered(long number) const noexcept
    {
        // The number comes from the stream's data, so one out of range gives null rather than an
        // index past the end.
        return number >= 0 && number < std::ssize(objects_) ? objects_[number].Get() : nullptr;
    }

private:
    ComPtr<IStream> stream_;
    long documentVersion_ = currentDocumentVersion;
    std::vector<ComPtr<IUnknown>> objects_;
    std::unordered_map<IUnknown*, long> numbers_;
};

// Counts the saves and loads under way on this thread, one inside another. The hundred-and-first
// throws before it is counted, so the count stays balanced, and the caller's CATCH_RETURN ends the
// call with a failure.
class NestingLevel
{
public:
    NestingLevel()
    {
        if (depth_ == deepestNesting)
            throw ComFailure{E_FAIL};
        ++depth_;
    }
    NestingLevel(const NestingLevel&) = delete;
    ~NestingLevel() { --depth_; }

private:
    static inline thread_local int depth_ = 0;
};

template <class Support>
bool Substitute(ComPtr<IUnknown>& object, long documentVersion) noexcept
{
    const auto support = As<Support>(object);
    VARIANT_BOOL supported = VARIANT_TRUE;
    if (support && SUCCEEDED(support->get_SupportsDocumentVersion(documentVersion, &supported)) && !supported)
        support->GetObjectForDocumentVersion(documentVersion, &object);
    // Tells whether the object has the interface, not whether it was replaced: SaveObject tries
    // the second interface only where the first is absent.
    return support;
}

} // namespace

ComPtr<IStream> CreateObjectStream(IStream* stream, long documentVersion)
{
    const auto made = Make<ObjectStream>();
    made->putref_Stream(stream);
    made->put_DocumentVersion(documentVersion);
    return made;
}

long KvStreamGetDocumentVersion(IStream* stream) noexcept
{
    long version = currentDocumentVersion;
    if (const auto document = As<IObjectStream>(stream))
        document->get_DocumentVersion(&version);
    return version;
}

HRESULT SaveObject(IUnknown* original, IStream* stream, BOOL clearDirty) noexcept
try
{
    StreamWriter out(stream);
    ComPtr<IUnknown> object = original;
    if (!Substitute<IDocumentVersionSupport>(object, out.DocumentVersion()))
        Substitute<IDocumentVersionSupportGEN>(object, out.DocumentVersion());
    // Tested after the substitution, which may change the pointer. LoadObject reads the empty
    // identifier back as a null object and success.
    if (!object)
        return (out << CLSID{}).Result();

    auto* document = Implementation<ObjectStream>(stream);
    if (const auto number = document ? document->NumberOf(object) : std::nullopt)
        return (out << earlierObject << *number).Result();

    const NestingLevel level;
    const auto persistent = Require<IPersistStream>(object);
    CLSID clsid{};
    RETURN_IF_FAILED(persistent->GetClassID(&clsid));
    RETURN_IF_FAILED((out << clsid).Result());
    RETURN_IF_FAILED(persistent->Save(stream, clearDirty));
    // Objects nested in this one were remembered during Save. If A holds B, B becomes 0 and A
    // becomes 1, and a later B is written as the marker and 0.
    if (document)
        document->Remember(object);
    return S_OK;
}
CATCH_RETURN()

HRESULT LoadObject(void** object, REFIID iid, IStream* stream) noexcept
try
{
    RETURN_IF_FAILED(ClearOut(object));
    StreamReader in(stream);
    const auto clsid = in.Read<CLSID>();
    if (!in || clsid == CLSID{})
        return in.Result();

    auto* document = Implementation<ObjectStream>(stream);
    if (clsid == earlierObject)
    {
        const long number = in.Read<long>();
        // A reference fails to load when the number cannot be read, when the stream is no
        // ObjectStream, or when no object has that number yet.
        IUnknown* earlier = in && document ? document->ObjectNumbered(number) : nullptr;
        return earlier ? earlier->QueryInterface(iid, object) : E_FAIL;
    }

    const NestingLevel level;
    ComPtr<IPersistStream> persistent;
    RETURN_IF_FAILED(
        KvCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IidOf<IPersistStream>(), persistent.PutVoid()));
    RETURN_IF_FAILED(persistent->Load(stream));
    // Must follow Load, as in SaveObject, or the numbers in the stream would point to other
    // objects.
    if (document)
        document->Remember(persistent);
    return persistent->QueryInterface(iid, object);
}
CATCH_RETURN()
