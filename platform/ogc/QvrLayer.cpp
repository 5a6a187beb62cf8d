#include "ogc/SourceLayer.h"
#include "platform/Net.h"
#include "platform/Qvr.h"
#include "platform/Settings.h"
#include "platform/Xml.h"

#include <cstring>

namespace
{
class PostRequest final : public Component<IPostRequest>
{
public:
    HRESULT SetCredentials(BSTR user, BSTR password) noexcept override
    try
    {
        RETURN_IF_FAILED(SetProperty(connection_, L"USER", TextView(user)));
        return SetProperty(connection_, L"PASSWORD", TextView(password));
    }
    CATCH_RETURN()

    HRESULT Send(BSTR url, long timeoutSeconds, IUnknown* body, IUnknown** reply) noexcept override
    try
    {
        RETURN_IF_FAILED(ClearOut(reply));
        const auto sender = Create<IServiceConnection>(CLSID_ServiceConnection);
        RETURN_IF_FAILED(sender->put_ConnectionProperties(connection_));
        if (timeoutSeconds != defaultPostTimeout)
            RETURN_IF_FAILED(Require<IServiceRequestTimeout>(sender)->put_Timeout(timeoutSeconds));
        return Require<IServiceRequest>(sender)->Post(url, BString(L"text/xml; charset=UTF-8"), body, reply);
    }
    CATCH_RETURN()

private:
    const ComPtr<IPropertySet> connection_ = Create<IPropertySet>(CLSID_PropertySet);
};

const Served<PostRequest> postRequest(CLSID_PostRequest);

// The map and its sublayers all cover the service's extent.
template <class... Entries>
class LayerOfService : public SourceLayer<Entries...>
{
public:
    LayerOfService(TextView name, IEnvelope* extent)
        : SourceLayer<Entries...>(name), extent_(CloneAs<IEnvelope>(extent))
    {
    }

    HRESULT get_SpatialReference(ISpatialReference** reference) noexcept override
    {
        return Answer(reference, SpatialReferenceOf(extent_));
    }

    HRESULT get_Extent(IEnvelope** extent) noexcept override
    try
    {
        return Answer(extent, CloneAs<IEnvelope>(extent_));
    }
    CATCH_RETURN()

private:
    const ComPtr<IEnvelope> extent_;
};

// What the map layer hands out as its connection and as its map description.
class MapDescription final : public Component<IQVRConnection, IQVRMapDescription>
{
public:
    MapDescription(const QVRService& service, std::vector<ComPtr<ILayer>> sublayers)
        : serverUrl_(service.serverUrl), serviceName_(service.name), user_(service.user),
          password_(ByteView(Encrypt::EncryptString(service.password))), sublayers_(std::move(sublayers)),
          reference_(SpatialReferenceOf(service.extent))
    {
    }

    HRESULT get_ServerURL(BSTR* url) noexcept override { return Answer(url, serverUrl_); }
    HRESULT get_User(BSTR* user) noexcept override { return Answer(user, user_); }
    HRESULT get_Password(VARIANT* password) noexcept override { return Answer(password, password_); }

    HRESULT get_SpatialReference(ISpatialReference** reference) noexcept override
    {
        return Answer(reference, reference_);
    }
    HRESULT putref_SpatialReference(ISpatialReference* reference) noexcept override
    {
        return Store(reference_, reference);
    }
    HRESULT get_BackgroundColor(IColor** color) noexcept override { return Answer(color, background_); }
    HRESULT putref_BackgroundColor(IColor* color) noexcept override { return Store(background_, color); }

    HRESULT GetImageRequest(IEnvelope* envelope, double dpi, long width, long height, VARIANT_BOOL exact,
                            BSTR* xml) noexcept override
    try
    {
        RETURN_IF_FAILED(ClearOut(xml));
        const auto box = BoundsOf(envelope);
        if (!box)
            return E_INVALIDARG;

        XmlElement properties{L"PROPERTIES"};
        properties.children = {Element(L"ENVELOPE", {{L"minx", ValueToUSString(box->xMin)},
                                                     {L"miny", ValueToUSString(box->yMin)},
                                                     {L"maxx", ValueToUSString(box->xMax)},
                                                     {L"maxy", ValueToUSString(box->yMax)},
                                                     {L"exact", exact ? L"true" : L"false"}}),
                               Element(L"SIZE", {{L"width", ValueToUSString(width)},
                                                 {L"height", ValueToUSString(height)},
                                                 {L"dpi", ValueToUSString(dpi)}}),
                               Element(L"SYSTEM", {{L"code", ValueToUSString(CodeOf(reference_))}}), Output(),
                               LayerList()};
        return Answer(xml, WriteXmlText(Around(L"QVR", Around(L"REQUEST", Around(L"GET_IMAGE", properties)))));
    }
    CATCH_RETURN()

    HRESULT GetImageURL(IEnvelope* envelope, double dpi, long width, long height, VARIANT_BOOL exact,
                        BSTR* url) noexcept override
    try
    {
        RETURN_IF_FAILED(ClearOut(url));
        BString xml;
        RETURN_IF_FAILED(GetImageRequest(envelope, dpi, width, height, exact, &xml));

        const auto request = Make<PostRequest>();
        ComPtr<IUnknown> reply;
        RETURN_IF_FAILED(request->SetCredentials(BString(user_), BString(Encrypt::DecryptString(BytesOf(password_)))));
        RETURN_IF_FAILED(request->Send(BString(QVRRequestUrl(Trim(serverUrl_), serviceName_)), defaultPostTimeout,
                                       QVRRequestBody(xml), &reply));
        return Answer(url, QVRImageUrlOf(BytesOf(reply.Get())));
    }
    CATCH_RETURN()

private:
    static XmlElement Element(TextView name, std::vector<std::pair<String, String>> attributes)
    {
        return {.name = name, .attributes = std::move(attributes)};
    }

    static XmlElement Around(TextView name, const XmlElement& child) { return {.name = name, .children = {child}}; }

    XmlElement Output() const
    {
        if (!background_ || Get(background_, &IColor::get_NullColor))
            return Element(L"OUTPUT", {{L"type", L"png"}});
        const COLORREF rgb = Get(background_, &IColor::get_RGB);
        return Element(
            L"OUTPUT",
            {{L"type", L"jpg"}, {L"background", Format(L"%d,%d,%d", GetRValue(rgb), GetGValue(rgb), GetBValue(rgb))}});
    }

    XmlElement LayerList() const
    {
        XmlElement list{L"LAYERS"};
        for (const ComPtr<ILayer>& layer : sublayers_)
            list.children.push_back(
                Element(L"LAYER", {{L"id", Get(layer, &ILayer::get_Name)},
                                   {L"visible", Get(layer, &ILayer::get_Visible) ? L"true" : L"false"}}));
        return list;
    }

    const String serverUrl_;
    const String serviceName_;
    const String user_;
    const Variant password_;
    const std::vector<ComPtr<ILayer>> sublayers_;
    ComPtr<ISpatialReference> reference_;
    ComPtr<IColor> background_;
};

class MapLayer final : public LayerOfService<IQVRMapLayer, ChildLayers<ICompositeLayer>>
{
public:
    explicit MapLayer(const QVRService& service) : LayerOfService(service.name, service.extent)
    {
        for (const String& id : service.layerIds)
            children_.push_back(Make<LayerOfService<ILayer, IQVRSublayer>>(id, service.extent));
        description_ = Make<MapDescription>(service, children_);
    }

    HRESULT get_Connection(IQVRConnection** connection) noexcept override { return Answer(connection, description_); }
    HRESULT get_MapDescription(IQVRMapDescription** description) noexcept override
    {
        return Answer(description, description_);
    }

private:
    ComPtr<MapDescription> description_;
};

String ClientLocaleParameter()
{
    const auto nameOf = [](LCTYPE type) {
        wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
        GetLocaleInfoW(TOLMLocale::GetLocale(), type, name, LOCALE_NAME_MAX_LENGTH);
        return String(name);
    };
    return Format(L"&ClientLocale=%s_%s", nameOf(LOCALE_SISO639LANGNAME), nameOf(LOCALE_SISO3166CTRYNAME));
}

// UTF-16 when it has that byte-order mark, else UTF-8; nothing for bytes that are neither.
std::optional<String> ReplyText(ByteView reply)
{
    const std::string_view bytes = AsChars(reply);
    if (bytes.starts_with("\xFF\xFE"))
    {
        std::wstring text(bytes.size() / sizeof(wchar_t) - 1, L' ');
        std::memcpy(text.data(), bytes.data() + sizeof(wchar_t), text.size() * sizeof(wchar_t));
        return text;
    }
    if (!MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0))
        return {};
    return FromUtf8(bytes);
}
} // namespace

ComPtr<IQVRMapLayer> CreateQVRMapLayer(const QVRService& service)
{
    return Make<MapLayer>(service);
}

String QVRRequestUrl(TextView serverUrl, TextView serviceName)
{
    return Concat(serverUrl, L"/servlet/com.tolm.tolmmap.Tolmmap?ServiceName=", PercentEncode(serviceName, L"/:,"),
                  L"&CustomStream=False", ClientLocaleParameter());
}

ComPtr<IStream> QVRRequestBody(TextView xml)
{
    const std::string body = R"(<?xml version="1.0" encoding="UTF-8"?>)" + ToUtf8(xml);
    return CreateMemoryStream(Bytes(body.begin(), body.end()));
}

String QVRImageUrlOf(ByteView reply)
{
    const auto text = ReplyText(reply);
    if (!text)
        return {};
    XmlElement root;
    if (FAILED(ParseXmlText(*text, root)))
        throw ComFailure(E_FAIL);
    const XmlElement* output = root.Find(L"RESPONSE/IMAGE/OUTPUT");
    return output ? output->Attribute(L"url") : String();
}
