#include "xml/ObjectForms.h"

#include "platform/Geometry.h"
#include "platform/TileCache.h"

namespace
{

XmlElement Leaf(TextView name, TextView text)
{
    return {.name = name, .text = text};
}

XmlElement Leaf(TextView name, double value)
{
    return Leaf(name, ValueToUSString(value));
}

XmlElement Branch(TextView name, std::vector<XmlElement> children)
{
    return {.name = name, .children = std::move(children)};
}

template <class T>
T Required(const std::optional<T>& value, TextView path)
{
    if (!value)
        throw ComFailure{Fail(E_FAIL, Format(L"The XML description has no number \"%s\"", path))};
    return *value;
}

double DoubleAt(const XmlElement& element, TextView path)
{
    return Required(ParseDouble(element.TextAt(path)), path);
}

long LongAt(const XmlElement& element, TextView path)
{
    return Required(ParseLong(element.TextAt(path)), path);
}

XmlElement ReferenceForm(ISpatialReference* reference)
{
    XmlElement form{L"SpatialReference"};
    if (const long code = CodeOf(reference))
        form.children.push_back(Leaf(L"WKID", code));
    else if (reference)
        form.children.push_back(Leaf(L"WKT", WellKnownTextOf(reference)));
    return form;
}

ComPtr<ISpatialReference> ReferenceIn(const XmlElement& parent)
{
    const auto code = ParseLong(parent.TextAt(L"SpatialReference/WKID"));
    return code ? SpatialReferenceFromCode(*code) : SpatialReferenceFromText(parent.TextAt(L"SpatialReference/WKT"));
}

XmlElement EnvelopeForm(IEnvelope* envelope)
{
    XmlElement form{L"Envelope"};
    if (const auto box = BoundsOf(envelope))
        form.children = {Leaf(L"XMin", box->xMin), Leaf(L"YMin", box->yMin), Leaf(L"XMax", box->xMax),
                         Leaf(L"YMax", box->yMax)};
    form.children.push_back(ReferenceForm(SpatialReferenceOf(envelope)));
    return form;
}

ComPtr<IEnvelope> ReadEnvelope(const XmlElement& form)
{
    const auto envelope = Create<IEnvelope>(CLSID_Envelope);
    ThrowIfFailed(envelope->putref_SpatialReference(ReferenceIn(form)));
    if (form.Find(L"XMin"))
        ThrowIfFailed(envelope->PutCoords(DoubleAt(form, L"XMin"), DoubleAt(form, L"YMin"), DoubleAt(form, L"XMax"),
                                          DoubleAt(form, L"YMax")));
    return envelope;
}

XmlElement CacheInfoForm(ITileCacheInfoEx* info)
{
    XmlElement levels{L"Levels"};
    for (const TileLevel& level : ElementsOf(Get(info, &ITileCacheInfo::get_Levels)))
        levels.children.push_back({.name = L"Level",
                                   .attributes = {{L"number", Format(L"%d", level.level)},
                                                  {L"scale", ValueToUSString(level.scale)},
                                                  {L"resolution", ValueToUSString(level.resolution)}}});

    XmlElement form = Branch(L"TileCacheInfo", {ReferenceForm(Get(info, &ITileCacheInfo::get_SpatialReference))});
    if (const auto origin = CoordinatesOf(Get(info, &ITileCacheInfo::get_Origin)))
        form.children.push_back(Branch(L"Origin", {Leaf(L"X", origin->x), Leaf(L"Y", origin->y)}));
    form.children.push_back(Leaf(L"TileCols", Get(info, &ITileCacheInfo::get_TileCols)));
    form.children.push_back(Leaf(L"TileRows", Get(info, &ITileCacheInfo::get_TileRows)));
    form.children.push_back(Leaf(L"DPI", Get(info, &ITileCacheInfoEx::get_PreciseDPI)));
    form.children.push_back(std::move(levels));
    return form;
}

ComPtr<ITileCacheInfoEx> ReadCacheInfo(const XmlElement& form)
{
    std::vector<TileLevel> levels;
    if (const XmlElement* list = form.Find(L"Levels"))
        for (const XmlElement* level : list->All(L"Level"))
            levels.push_back({Required(ParseLong(level->Attribute(L"number")), L"number"),
                              ParseDouble(level->Attribute(L"scale")).value_or(0),
                              Required(ParseDouble(level->Attribute(L"resolution")), L"resolution")});

    const auto info = Create<ITileCacheInfoEx>(CLSID_TileCacheInfo);
    const auto reference = ReferenceIn(form);
    ThrowIfFailed(info->putref_SpatialReference(reference));
    if (form.Find(L"Origin"))
        ThrowIfFailed(
            info->putref_Origin(MakePoint({DoubleAt(form, L"Origin/X"), DoubleAt(form, L"Origin/Y")}, reference)));
    ThrowIfFailed(info->put_TileCols(LongAt(form, L"TileCols")));
    ThrowIfFailed(info->put_TileRows(LongAt(form, L"TileRows")));
    ThrowIfFailed(info->put_PreciseDPI(DoubleAt(form, L"DPI")));
    ThrowIfFailed(info->putref_Levels(MakeLevelArray(levels)));
    return info;
}

XmlElement SchemeForm(ITilingScheme* scheme)
{
    XmlElement form{L"TilingScheme"};
    if (const auto info = Get(scheme, &ITilingScheme::get_TileCacheInfo))
        form.children.push_back(CacheInfoForm(Require<ITileCacheInfoEx>(info)));
    if (const auto images = Get(scheme, &ITilingScheme::get_TileImageInfo))
        form.children.push_back(Branch(L"TileImageInfo", {Leaf(L"Format", Get(images, &ITileImageInfo::get_Format))}));
    return form;
}

ComPtr<ITilingScheme> ReadScheme(const XmlElement& form)
{
    const XmlElement* info = form.Find(L"TileCacheInfo");
    const XmlElement* images = form.Find(L"TileImageInfo");
    return MakeTilingScheme(info ? ReadCacheInfo(*info) : nullptr,
                            images ? MakeTileImageInfo(images->TextAt(L"Format")) : nullptr);
}

XmlElement TextListForm(IXMLSerialize* object)
{
    CLSID clsid{};
    ThrowIfFailed(Require<IPersistStream>(object)->GetClassID(&clsid));
    const auto texts = Create<IPropertySet>(CLSID_PropertySet);
    ThrowIfFailed(object->Serialize(texts));

    XmlElement form{.name = L"Object", .attributes = {{L"class", FormatGuid(clsid)}}};
    for (const Property& property : AllProperties(texts))
        form.children.push_back(Leaf(property.name, ToText(property.value)));
    return form;
}

ComPtr<IXMLSerialize> ReadTextList(const XmlElement& form)
{
    const auto texts = Create<IPropertySet>(CLSID_PropertySet);
    for (const XmlElement& child : form.children)
        ThrowIfFailed(SetProperty(texts, child.name, TextView(child.text)));
    const auto object = Create<IXMLSerialize>(ParseGuid(form.Attribute(L"class")).value_or(GUID{}));
    ThrowIfFailed(object->Deserialize(texts));
    return object;
}

} // namespace

XmlElement XmlFormOf(IUnknown* object)
{
    if (const auto envelope = As<IEnvelope>(object))
        return EnvelopeForm(envelope);
    if (const auto info = As<ITileCacheInfoEx>(object))
        return CacheInfoForm(info);
    if (const auto scheme = As<ITilingScheme>(object))
        return SchemeForm(scheme);
    return TextListForm(Require<IXMLSerialize>(object));
}

ComPtr<IUnknown> ObjectFromXml(const XmlElement& element)
{
    if (element.name == L"Envelope")
        return ReadEnvelope(element);
    if (element.name == L"TileCacheInfo")
        return ReadCacheInfo(element);
    if (element.name == L"TilingScheme")
        return ReadScheme(element);
    if (element.name == L"Object")
        return ReadTextList(element);
    throw ComFailure{Fail(E_FAIL, Format(L"The XML element \"%s\" describes no known object", element.name))};
}
