#include "Host.h"

#include "platform/Files.h"

namespace
{

// "PLXD", then the document version and the two lists.
constexpr long signature = 0x44584C50;

} // namespace

Document Document::Load(TextView path)
{
    Bytes bytes;
    Check(File::Read(path, bytes), Format(L"cannot read %s", path));

    const auto stream = CreateMemoryStream(std::move(bytes));
    StreamReader head(stream);
    const bool isDocument = head.Read<long>() == signature;
    const long version = head.Read<long>();
    if (!head || !isDocument || version > currentDocumentVersion)
        throw HostFailure{Format(L"%s is not a map document of this version", path)};

    Document document;
    const auto content = CreateObjectStream(stream, version);
    Check((StreamReader(content) >> document.layers >> document.objects).Result(), Format(L"cannot load %s", path));
    std::erase_if(document.layers, [](ILayer* layer) { return !layer; });
    return document;
}

void Document::Save(TextView path) const
{
    const String what = Format(L"cannot save %s", path);
    const auto stream = CreateMemoryStream();
    const auto content = CreateObjectStream(stream);
    SetErrorInfo(0, nullptr);
    Check((StreamWriter(content, TRUE) << signature << currentDocumentVersion << layers << objects).Result(), what);
    Check(File::Write(path, BytesOf(stream)), what);
}
