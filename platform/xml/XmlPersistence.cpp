#include "core/Component.h"
#include "platform/Files.h"
#include "xml/ObjectForms.h"

namespace
{

class XMLReader final : public Component<IXMLReader>
{
public:
    HRESULT ReadFrom(IStream* stream) noexcept
    try
    {
        if (!stream)
            return E_POINTER;
        Bytes document;
        BYTE block[4096];
        for (ULONG count = 1; count > 0; document.insert(document.end(), block, block + count))
            RETURN_IF_FAILED(stream->Read(block, sizeof block, &count));

        RETURN_IF_FAILED(ParseXml(document, root_));
        siblings_ = {&root_, 1};
        index_ = 0;
        return S_OK;
    }
    CATCH_RETURN()

    HRESULT get_LocalName(BSTR* name) noexcept override { return Answer(name, Current().name); }

    HRESULT ReadInteger(long* value) noexcept override
    {
        RETURN_IF_FAILED(ClearOut(value));
        const auto number = ParseLong(Current().text);
        return number ? Answer(value, *number) : E_FAIL;
    }

    HRESULT OpenElement() noexcept override
    {
        if (Current().children.empty())
            return E_FAIL;
        siblings_ = Current().children;
        return FirstElement();
    }

    HRESULT NextElement() noexcept override
    {
        return index_ + 1 < siblings_.size() ? Store(index_, index_ + 1) : E_FAIL;
    }
    HRESULT FirstElement() noexcept override { return Store(index_, 0); }

    const XmlElement& Current() const noexcept { return siblings_[index_]; }

private:
    XmlElement root_;
    std::span<const XmlElement> siblings_{&root_, 1};
    size_t index_ = 0;
};

String Escaped(TextView text)
{
    return ReplaceAll(ReplaceAll(ReplaceAll(ReplaceAll(text, L"&", L"&amp;"), L"<", L"&lt;"), L">", L"&gt;"), L"\"",
                      L"&quot;");
}

void AppendElement(String& document, const XmlElement& element, const String& indent)
{
    document += Concat(indent, L'<', element.name);
    for (const auto& [name, value] : element.attributes)
        document += Format(L" %s=\"%s\"", name, Escaped(value));

    if (!element.children.empty())
    {
        document += L">\n";
        for (const XmlElement& child : element.children)
            AppendElement(document, child, Concat(indent, L"  "));
        document += Format(L"%s</%s>\n", indent, element.name);
    }
    else
        document += element.text.empty() ? String(L"/>\n") : Format(L">%s</%s>\n", Escaped(element.text), element.name);
}

class XMLWriter
{
public:
    explicit XMLWriter(IStream* stream) noexcept : stream_(stream) {}

    HRESULT WriteDeclaration() noexcept { return Write("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"); }

    HRESULT WriteElement(const XmlElement& element) { return Write(ToUtf8(WriteXmlText(element))); }

private:
    HRESULT Write(std::string_view bytes) noexcept
    {
        return stream_ ? KvStreamWrite(stream_, bytes.data(), static_cast<ULONG>(bytes.size())) : E_UNEXPECTED;
    }

    ComPtr<IStream> stream_;
};

} // namespace

ComPtr<IXMLReader> OpenXmlFile(TextView path)
{
    Bytes document;
    ThrowIfFailed(File::Read(path, document));
    const auto reader = Make<XMLReader>();
    ThrowIfFailed(reader->ReadFrom(CreateMemoryStream(std::move(document))));
    return reader;
}

String WriteXmlText(const XmlElement& root)
{
    String text;
    AppendElement(text, root, {});
    return text;
}

HRESULT WriteObjectFile(TextView path, IUnknown* object) noexcept
try
{
    if (FileSystemPath::Exists(path))
        return S_FALSE;
    const auto stream = CreateMemoryStream();
    XMLWriter writer(stream);
    RETURN_IF_FAILED(writer.WriteDeclaration());
    RETURN_IF_FAILED(object ? writer.WriteElement(XmlFormOf(object)) : E_POINTER);
    return File::WriteNew(path, BytesOf(stream));
}
CATCH_RETURN()

HRESULT ReadObjectFile(TextView path, REFIID iid, void** object) noexcept
try
{
    RETURN_IF_FAILED(ClearOut(object));
    if (!FileSystemPath::Exists(path))
        return Fail(E_FAIL, Format(L"The file %s is missing", path));
    const ComPtr<IUnknown> read = ObjectFromXml(Implementation<XMLReader>(OpenXmlFile(path))->Current());
    return SUCCEEDED(read->QueryInterface(iid, object))
               ? S_OK
               : Fail(E_FAIL, Format(L"The file %s describes something else", path));
}
CATCH_RETURN()
