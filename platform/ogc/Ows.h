// What the clients of the open standards share.
#pragma once

#include "core/Component.h"
#include "platform/Geometry.h"
#include "platform/Xml.h"

// The EPSG code that a CRS text names, 4326 for CRS84; 0 for a text that names none.
long CodeOfCrs(TextView crs);

// The address without the parameters of those names, case ignored.
String WithoutParameters(TextView url, std::initializer_list<TextView> names);
String ParameterOf(TextView url, TextView name);

// Fetches a document with the connection's credentials. Throws, with the reason, unless its root has one of the names.
XmlElement FetchCapabilities(IPropertySet* connection, TextView url, TextView service,
                             std::initializer_list<TextView> rootNames);

// "x y".
std::optional<WKSPoint> ParsePosition(TextView text);

template <class Items>
bool HoldsIndex(const Items& items, long index) noexcept
{
    return index >= 0 && index < std::ssize(items);
}

// A name that is no more than its connection properties.
template <class Self, const CLSID& clsid, class... Entries>
class ConnectionName : public ValueObject<Self, clsid, IName, Entries...>
{
public:
    HRESULT get_ConnectionProperties(IPropertySet** properties) noexcept override
    {
        return Answer(properties, properties_);
    }

    HRESULT put_NameString(BSTR url) noexcept override
    try
    {
        return SetProperty(properties_, L"URL", TextView(url));
    }
    CATCH_RETURN()

    HRESULT get_NameString(BSTR* url) noexcept override { return AnswerProperty(url, L"URL"); }
    auto Values() noexcept { return std::tie(properties_); }

protected:
    HRESULT AnswerProperty(BSTR* text, TextView name) noexcept
    try
    {
        return Answer(text, PropertyText(properties_, name));
    }
    CATCH_RETURN()

    ComPtr<IPropertySet> properties_ = Create<IPropertySet>(CLSID_PropertySet);
};
