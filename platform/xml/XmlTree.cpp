#include "platform/Xml.h"

#include <msxml2.h>

#include <algorithm>
#include <cwctype>

namespace
{

constexpr CLSID domDocument60 = Guid("88D96A05-F192-11D4-A65F-0040963251E5");
constexpr int deepestNesting = 200;
constexpr size_t longestDeclaration = 200;
constexpr UINT latin1CodePage = 1252;
constexpr UINT firstIsoCodePage = 28590;

std::optional<UINT> CodePageOf(TextView encoding)
{
    static constexpr std::pair<TextView, UINT> named[] = {
        {L"utf-8", CP_UTF8},
        {L"utf8", CP_UTF8},
        {L"utf-16", CP_UTF8},
        {L"us-ascii", latin1CodePage},
        {L"latin1", latin1CodePage},
        {L"iso-8859-1", latin1CodePage},
        {L"shift_jis", 932},
        {L"gb2312", 936},
        {L"gbk", 936},
        {L"gb18030", 54936},
        {L"euc-kr", 949},
        {L"big5", 950},
        {L"koi8-r", 20866},
        {L"euc-jp", 20932},
    };
    for (const auto& [name, codePage] : named)
        if (EqualsNoCase(encoding, name))
            return codePage;

    static constexpr std::pair<TextView, UINT> numbered[] = {
        {L"iso-8859-", firstIsoCodePage}, {L"windows-", 0}, {L"cp", 0}};
    for (const auto& [prefix, first] : numbered)
        if (StartsWithNoCase(encoding, prefix))
            if (const auto number = ParseLong(encoding.substr(prefix.size())); number > 0)
                return first + *number;
    return {};
}

// What the XML declaration of a document in an encoding of single bytes says; UTF-8 when it says nothing.
String DeclaredEncoding(std::string_view document)
{
    document.remove_prefix(std::min(document.find_first_not_of(" \t\r\n"), document.size()));
    const std::string_view declaration = document.substr(0, std::min(document.find("?>"), longestDeclaration));
    const size_t open = declaration.find_first_of("\"'", declaration.find("encoding"));
    if (!declaration.starts_with("<?xml") || open == std::string_view::npos)
        return L"utf-8";
    return FromUtf8(declaration.substr(open + 1, declaration.find(declaration[open], open + 1) - open - 1));
}

String FromUtf16(ByteView bytes, bool bigEndian)
{
    String text;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        text += static_cast<wchar_t>(bytes[i + bigEndian] | bytes[i + !bigEndian] << 8);
    return text;
}

String Decode(ByteView bytes)
{
    using namespace std::literals;
    const std::string_view chars = AsChars(bytes);
    if (chars.starts_with("\xFF\xFE") || chars.starts_with("<\0"sv))
        return FromUtf16(bytes, false);
    if (chars.starts_with("\xFE\xFF") || chars.starts_with("\0<"sv))
        return FromUtf16(bytes, true);

    const String encoding = DeclaredEncoding(chars);
    const auto codePage = CodePageOf(encoding);
    if (!codePage || !IsValidCodePage(*codePage))
        throw ComFailure{Fail(E_FAIL, Format(L"The XML document has the unknown encoding \"%s\"", encoding))};

    const int size = static_cast<int>(chars.size());
    std::wstring text(MultiByteToWideChar(*codePage, 0, chars.data(), size, nullptr, 0), L'\0');
    MultiByteToWideChar(*codePage, 0, chars.data(), size, text.data(), static_cast<int>(text.size()));
    return text;
}

TextView After(TextView text, TextView end, size_t from = 0)
{
    const size_t position = text.find(end, from);
    return position == TextView::npos ? TextView() : TextView(text.substr(position + end.size()));
}

// What follows the document type declaration that the text starts with.
TextView AfterDocumentType(TextView text)
{
    for (int depth = 0; !text.empty();)
    {
        const wchar_t character = text.front();
        if (text.starts_with(L"<!--"))
            text = After(text, L"-->");
        else if (character == L'"' || character == L'\'')
            text = After(text, text.substr(0, 1), 1);
        else
        {
            text.remove_prefix(1);
            depth += (character == L'<') - (character == L'>');
            if (depth == 0)
                break;
        }
    }
    return text;
}

// The document from its root element on. The parser never sees a DTD, and so has nothing to load or expand.
TextView WithoutProlog(TextView text)
{
    for (;;)
    {
        text.remove_prefix(std::min(text.find_first_not_of(L"\xFEFF \t\r\n"), text.size()));
        if (text.starts_with(L"<?"))
            text = After(text, L"?>");
        else if (text.starts_with(L"<!--"))
            text = After(text, L"-->");
        else if (text.starts_with(L"<!"))
            text = AfterDocumentType(text);
        else
            return text;
    }
}

String Read(IXMLDOMNode* node, HRESULT (IXMLDOMNode::*getter)(BSTR*))
{
    BString text;
    ThrowIfFailed((node->*getter)(&text));
    return text;
}

String LocalName(TextView name)
{
    return name.substr(name.find(L':') + 1);
}

void CopyAttributes(IXMLDOMNode* node, XmlElement& element)
{
    ComPtr<IXMLDOMNamedNodeMap> attributes;
    ThrowIfFailed(node->get_attributes(&attributes));
    long count = 0;
    ThrowIfFailed(attributes->get_length(&count));
    for (long index = 0; index < count; ++index)
    {
        ComPtr<IXMLDOMNode> attribute;
        if (attributes->get_item(index, &attribute) != S_OK)
            continue;
        if (const String name = Read(attribute, &IXMLDOMNode::get_nodeName); !name.starts_with(L"xmlns"))
        {
            Variant value;
            ThrowIfFailed(attribute->get_nodeValue(&value));
            element.attributes.emplace_back(LocalName(name), TextOf(value));
        }
    }
}

void CopyElement(IXMLDOMNode* node, XmlElement& element, int depth)
{
    if (depth > deepestNesting)
        throw ComFailure{Fail(E_FAIL, L"The XML document is nested too deeply")};
    element.name = LocalName(Read(node, &IXMLDOMNode::get_nodeName));
    CopyAttributes(node, element);

    String text;
    ComPtr<IXMLDOMNode> child;
    ThrowIfFailed(node->get_firstChild(&child));
    while (child)
    {
        DOMNodeType type = NODE_INVALID;
        ThrowIfFailed(child->get_nodeType(&type));
        if (type == NODE_ELEMENT)
            CopyElement(child, element.children.emplace_back(), depth + 1);
        else if (Variant value;
                 (type == NODE_TEXT || type == NODE_CDATA_SECTION) && SUCCEEDED(child->get_nodeValue(&value)))
            text += TextOf(value);
        const ComPtr<IXMLDOMNode> previous = child;
        ThrowIfFailed(previous->get_nextSibling(&child));
    }
    element.text = Trim(text);
}

} // namespace

const XmlElement* XmlElement::Find(TextView path) const noexcept
{
    const size_t slash = path.find(L'/');
    for (const XmlElement& child : children)
        if (TextView(child.name) == path.substr(0, slash))
            if (const XmlElement* found = slash == TextView::npos ? &child : child.Find(path.substr(slash + 1)))
                return found;
    return nullptr;
}

std::vector<const XmlElement*> XmlElement::All(TextView childName) const
{
    std::vector<const XmlElement*> found;
    for (const XmlElement& child : children)
        if (TextView(child.name) == childName)
            found.push_back(&child);
    return found;
}

String XmlElement::TextAt(TextView path) const
{
    const XmlElement* element = Find(path);
    return element ? element->text : String();
}

String XmlElement::Attribute(TextView attributeName) const
{
    for (const auto& [key, value] : attributes)
        if (TextView(key) == attributeName)
            return value;
    return {};
}

namespace
{

// About the bytes that the system's document and this tree take for a document, told from its markup alone: each
// element and attribute is a node in both, and the text is held again in wide characters, twice.
template <class Character>
size_t XmlTreeBytes(std::basic_string_view<Character> document) noexcept
{
    constexpr size_t perElement = 600;
    constexpr size_t perAttribute = 200;
    constexpr size_t copiesOfTheText = 2;
    size_t bytes = copiesOfTheText * document.size() * sizeof(wchar_t);
    for (size_t at = document.find(Character('<')); at != document.npos; at = document.find(Character('<'), at + 1))
        if (at + 1 < document.size() && std::iswalpha(static_cast<wint_t>(document[at + 1])))
            bytes += perElement;
    for (size_t at = document.find(Character('=')); at != document.npos; at = document.find(Character('='), at + 1))
        if (at + 1 < document.size() && (document[at + 1] == Character('"') || document[at + 1] == Character('\'')))
            bytes += perAttribute;
    return bytes;
}

// A document of a great many small elements, as capabilities of hundreds of thousands of layers, is refused before
// memory grows.
template <class Character>
HRESULT CheckTreeSize(std::basic_string_view<Character> document) noexcept
try
{
    const size_t documentBytes = document.size() * sizeof(Character);
    const size_t tree = XmlTreeBytes(document);
    return TreeFitsInMemory(documentBytes, tree)
               ? S_OK
               : Fail(E_FAIL, Format(L"The document of %d MB is too large to be read at once; it would take %d MB.",
                                     static_cast<int>(documentBytes >> 20), static_cast<int>(tree >> 20)));
}
CATCH_RETURN()

} // namespace

std::optional<String> ExceptionReportText(const XmlElement& root)
{
    // WMS names its report "ServiceExceptionReport", the other services "ExceptionReport".
    if (!root.name.ends_with(L"ExceptionReport"))
        return std::nullopt;
    return Trim(Concat(root.TextAt(L"ServiceException"), L" ", root.TextAt(L"Exception/ExceptionText")));
}

HRESULT ParseXml(ByteView document, XmlElement& root) noexcept
try
{
    RETURN_IF_FAILED(CheckTreeSize(AsChars(document)));
    return ParseXmlText(Decode(document), root);
}
CATCH_RETURN()

HRESULT ParseXmlText(TextView document, XmlElement& root) noexcept
try
{
    RETURN_IF_FAILED(CheckTreeSize(document));
    const TextView body = WithoutProlog(document);
    if (!body.starts_with(L'<'))
        return Fail(E_FAIL, L"The document is not XML");

    ComPtr<IXMLDOMDocument> dom;
    RETURN_IF_FAILED(
        CoCreateInstance(domDocument60, nullptr, CLSCTX_INPROC_SERVER, IID_IXMLDOMDocument, dom.PutVoid()));
    RETURN_IF_FAILED(dom->put_resolveExternals(VARIANT_FALSE));
    RETURN_IF_FAILED(dom->put_validateOnParse(VARIANT_FALSE));

    VARIANT_BOOL loaded = VARIANT_FALSE;
    ComPtr<IXMLDOMElement> top;
    if (dom->loadXML(BString(body), &loaded) != S_OK || !loaded || dom->get_documentElement(&top) != S_OK)
        return Fail(E_FAIL, L"The XML document is cut short or not well-formed");

    XmlElement tree;
    CopyElement(top, tree, 0);
    root = std::move(tree);
    return S_OK;
}
CATCH_RETURN()
