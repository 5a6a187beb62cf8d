#include "core/Component.h"
#include "platform/GeometryJson.h"
#include "platform/Identify.h"
#include "server/Answers.h"

namespace
{

ComPtr<IGeometry> ReadShape(IJSONObject* result, ISpatialReference* reference)
{
    ComPtr<IGeometry> shape;
    if (const auto json = Json::Object(result, L"geometry"))
    {
        const auto converter = Create<IJSONGeometryConverter>(CLSID_JSONGeometryConverter);
        converter->ToGeometry(json, GeometryType::Null, reference, VARIANT_FALSE, &shape);
    }
    return shape;
}

ComPtr<IPropertySet> ReadAttributes(IJSONObject* result)
{
    const auto attributes = Create<IPropertySet>(CLSID_PropertySet);
    for (const auto& [name, value] : Json::Members(Json::Object(result, L"attributes")))
        SetProperty(attributes, name, value);
    return attributes;
}

String EscapeHtml(String text)
{
    for (const auto& [character, entity] : {std::pair{L"&", L"&amp;"}, {L"<", L"&lt;"}, {L">", L"&gt;"}})
        text = ReplaceAll(text, character, entity);
    return text;
}

// The identify operation sends no pop-ups, so they are made here.
String PopupPage(IPropertySet* attributes)
{
    String page = L"<table>";
    for (const auto& [name, value] : AllProperties(attributes))
        page += Concat(L"<tr><th>", EscapeHtml(name), L"</th><td>", EscapeHtml(ToText(value)), L"</td></tr>");
    return page += L"</table>";
}

class ServerFindResult final : public Component<IServerFindResult>
{
public:
    ServerFindResult(IJSONObject* result, ISpatialReference* reference, TextView objectIdField)
        : value_(Json::Text(result, L"value").value_or(L"")),
          fieldName_(Json::Text(result, L"foundFieldName").value_or(L"")), shape_(ReadShape(result, reference)),
          attributes_(ReadAttributes(result)),
          objectId_(ParseLong(ToText(PropertyOf(attributes_, objectIdField))).value_or(-1))
    {
    }

    HRESULT get_Value(BSTR* value) noexcept override { return Answer(value, value_); }
    HRESULT get_ObjectId(long* id) noexcept override { return Answer(id, objectId_); }
    HRESULT get_FoundFieldName(BSTR* name) noexcept override { return Answer(name, fieldName_); }
    HRESULT get_Shape(IGeometry** shape) noexcept override { return Answer(shape, shape_); }
    HRESULT get_Attributes(IPropertySet** attributes) noexcept override { return Answer(attributes, attributes_); }

private:
    const String value_;
    const String fieldName_;
    const ComPtr<IGeometry> shape_;
    const ComPtr<IPropertySet> attributes_;
    const long objectId_;
};

} // namespace

ComPtr<IUnknown> MakeIdentifyResult(IJSONObject* result, ISpatialReference* reference, bool withPopup)
{
    const auto attributes = ReadAttributes(result);
    const auto row = Create<IIdentifyResultRow>(CLSID_IdentifyResultRow);
    row->put_LayerId(Json::Long(result, L"layerId").value_or(-1));
    row->putref_Shape(ReadShape(result, reference));
    row->putref_Attributes(attributes);
    row->put_Value(BString(Json::Text(result, L"value").value_or(L"")));
    if (withPopup)
        Require<IIdentifyResultPopup>(row)->put_HTML(BString(PopupPage(attributes)));
    return row;
}

ComPtr<IUnknown> MakeFindResult(IJSONObject* result, ISpatialReference* reference, TextView objectIdField)
{
    return Make<ServerFindResult>(result, reference, objectIdField);
}
