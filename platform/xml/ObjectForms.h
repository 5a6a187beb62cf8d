// The XML forms of the objects that the serializer knows.
#pragma once

#include "platform/Xml.h"

// Both throw for an object, or an element, of another kind.
XmlElement XmlFormOf(IUnknown* object);
ComPtr<IUnknown> ObjectFromXml(const XmlElement& element);
