// XML: a read-only tree for documents from anywhere, and the XML form of the platform's objects.
#pragma once

#include "platform/Core.h"

// Elements and attributes go by their local names, so a document may use any namespace prefixes.
struct PLATFORM_API XmlElement
{
    String name;
    // The element's own text, without the blanks around it.
    String text;
    std::vector<std::pair<String, String>> attributes;
    std::vector<XmlElement> children;

    // The first element at a path such as "Capability/Request"; null when there is none.
    const XmlElement* Find(TextView path) const noexcept;
    // The children of that name, in order.
    std::vector<const XmlElement*> All(TextView childName) const;
    // Both are empty for what is missing.
    String TextAt(TextView path) const;
    String Attribute(TextView attributeName) const;
};

// Takes any encoding. A document type declaration is passed over, so nothing is ever loaded from elsewhere and only the
// predefined entities are known. A failure carries its reason.
PLATFORM_API HRESULT ParseXml(ByteView document, XmlElement& root) noexcept;
PLATFORM_API HRESULT ParseXmlText(TextView document, XmlElement& root) noexcept;
// What an OGC service's exception report says in its own words; nothing for any other document.
PLATFORM_API std::optional<String> ExceptionReportText(const XmlElement& root);
// Without a declaration; an element that has children loses its own text.
PLATFORM_API String WriteXmlText(const XmlElement& root);

// Walks a document, starting at its root element. A move that is not possible gives E_FAIL and stays in place.
struct COM_INTERFACE(IXMLReader, IUnknown, "D6F628EE-32F5-4D6F-88EA-649806850ECB")
{
    virtual HRESULT get_LocalName(BSTR* name) noexcept = 0;
    virtual HRESULT ReadInteger(long* value) noexcept = 0;
    // To the first child, to the next sibling, and back to the first sibling.
    virtual HRESULT OpenElement() noexcept = 0;
    virtual HRESULT NextElement() noexcept = 0;
    virtual HRESULT FirstElement() noexcept = 0;
};

// A reader at the root of the file. Throws.
PLATFORM_API ComPtr<IXMLReader> OpenXmlFile(TextView path);

// An object whose XML form is a list of named texts.
struct COM_INTERFACE(IXMLSerialize, IUnknown, "94E183F5-77AC-4B3E-87AA-7E7A22BE7B2D")
{
    virtual HRESULT Serialize(IPropertySet* texts) noexcept = 0;
    virtual HRESULT Deserialize(IPropertySet* texts) noexcept = 0;
};

struct COM_INTERFACE(IXMLVersionSupport, IUnknown, "1C05905A-E5B3-453B-B9F0-60CF9E372E66")
{
    // The oldest document version whose XML can hold the object.
    virtual HRESULT get_FirstXMLVersion(long* version) noexcept = 0;
};

// A file that holds one object: an envelope, a tile cache info, a tiling scheme or an object that answers
// IXMLSerialize. Writing leaves a file that exists alone (S_FALSE), and never leaves half a file.
PLATFORM_API HRESULT WriteObjectFile(TextView path, IUnknown* object) noexcept;
// E_FAIL for a missing file, and for one that holds another kind of object.
PLATFORM_API HRESULT ReadObjectFile(TextView path, REFIID iid, void** object) noexcept;

template <class Interface>
HRESULT ReadObjectFile(TextView path, Interface** object) noexcept
{
    return ReadObjectFile(path, IidOf<Interface>(), reinterpret_cast<void**>(object));
}
