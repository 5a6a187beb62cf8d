/*
 * Reads and writes the document file. Load checks the signature and version, reads the layers one
 * by one and then the other objects, and keeps the file's bytes in seen_. Save writes the same
 * order into memory, then under a SaveLock compares the file with seen_ and replaces it only when
 * nobody else has changed it.
 */
#include "Host.h"

#include "platform/Files.h"

namespace
{

// "PLXD", then the document version and the two lists.
constexpr long signature = 0x44584C50;

// The stream readers fail with codes alone, and most often because the document is damaged.
String WhyNotLoaded(HRESULT result)
{
    const String reason = CurrentErrorText();
    const String kind = result == STG_E_READFAULT       ? L"is damaged: it ends too soon"
                        : result == REGDB_E_CLASSNOTREG ? L"is damaged, or was written by a newer version: it holds an "
                                                          L"object of a kind that this version does not know"
                                                        : L"is damaged, or was written by a newer version";
    return reason.empty() ? kind : Format(L"%s (%s)", kind, reason);
}

// A file beside the document, held open alone while a process compares and replaces the document.
class SaveLock
{
public:
    // Share mode 0 makes a second open fail while the first handle lives. It tries 250 times with
    // 20 ms between, so about 5 seconds, and then throws. The file goes away when its handle
    // closes, even if the process ends early.
    explicit SaveLock(TextView document)
    {
        const String path = Concat(document, L".saving");
        for (int attempt = 0; attempt < lockAttempts && !handle_; ++attempt)
        {
            handle_ = OwnHandle(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                            FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
            if (!handle_)
                Sleep(lockWaitMilliseconds);
        }
        if (!handle_)
            throw HostFailure{Format(L"cannot save %s: another program keeps saving it", document)};
    }

private:
    static constexpr int lockAttempts = 250;
    static constexpr DWORD lockWaitMilliseconds = 20;
    UniqueHandle handle_;
};

} // namespace

Document Document::Load(TextView path)
{
    Bytes bytes;
    Check(File::Read(path, bytes), Format(L"cannot read %s", path));
    // Copied here because the stream takes bytes over two lines below.
    Bytes seen = bytes;

    const auto stream = CreateMemoryStream(std::move(bytes));
    StreamReader head(stream);
    const bool isDocument = head.Read<long>() == signature;
    // Reading moves the stream on, so the object stream starts right behind these two values.
    const long version = head.Read<long>();
    if (!head || !isDocument)
        throw HostFailure{Format(L"%s is not a map document", path)};
    if (version > currentDocumentVersion)
        throw HostFailure{Format(L"cannot load %s: it was written by a newer version", path)};

    // Layer by layer, to say which one cannot be read.
    Document document;
    const auto content = CreateObjectStream(stream, version);
    StreamReader in(content);
    // WhyNotLoaded adds the current error text, which must stem from this load.
    SetErrorInfo(0, nullptr);
    const long count = in.ReadCount();
    for (long position = 1; position <= count && in; ++position)
    {
        const auto layer = in.Read<ComPtr<ILayer>>();
        if (!in)
            throw HostFailure{
                Format(L"cannot load %s: its layer %d of %d %s", path, position, count, WhyNotLoaded(in.Result()))};
        // A layer that reads as null is left out without a failure, so the list can be shorter
        // than count.
        if (layer)
            document.layers.push_back(layer);
    }
    in >> document.objects;
    if (!in)
        throw HostFailure{Format(L"cannot load %s: it %s", path, WhyNotLoaded(in.Result()))};
    document.seen_ = std::move(seen);
    return document;
}

void Document::Save(TextView path) const
{
    const String what = Format(L"cannot save %s", path);
    const auto stream = CreateMemoryStream();
    const auto content = CreateObjectStream(stream);
    SetErrorInfo(0, nullptr);
    // Everything is serialized before the lock is taken: a failure here leaves the file alone, and
    // others wait only for the compare and the write.
    Check((StreamWriter(content, TRUE) << signature << currentDocumentVersion << layers << objects).Result(), what);

    // Held to the end of the method; let go between compare and write, another program's save
    // could be lost.
    const SaveLock lock(path);
    Bytes current;
    if (FileSystemPath::Exists(path))
        Check(File::Read(path, current), what);
    // For a new document both are empty when no file exists, so it may be saved. If the file was
    // deleted after loading, current is empty, seen_ is not, and the save is refused.
    if (current != seen_)
        throw HostFailure{
            Format(L"%s: another program saved it meanwhile, so this one's work on it is not kept", what)};
    Check(File::Write(path, BytesOf(stream)), what);
    const auto written = BytesOf(stream);
    // Lets the same object be saved again: the next compare expects what was just written.
    seen_.assign(written.begin(), written.end());
}
