#include "tiled/providers/QVRLayerProvider.h"

#include "platform/Settings.h"
#include "platform/Xml.h"

#include <algorithm>

namespace
{
constexpr long qvrDpi = 150;
// Not quite white, so that it can be told from the white of a map.
constexpr COLORREF opaqueBackground = RGB(254, 254, 254);

// Depth first; what lies below a hidden layer does not count.
void CollectVisibility(ILayer* layer, std::vector<bool>& bits)
{
    bits.push_back(Get(layer, &ILayer::get_Visible));
    if (bits.back())
        for (const ComPtr<ILayer>& child : ChildrenOf(layer))
            if (As<IQVRSublayer>(child))
                CollectVisibility(child, bits);
}

// Empty when every layer is visible, else "_" and a character for every six layers.
String VisibilitySuffix(ILayer* layer)
{
    constexpr TextView digits = L"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz-+";
    constexpr size_t bitsPerDigit = 6;
    std::vector<bool> bits;
    CollectVisibility(layer, bits);
    if (std::ranges::count(bits, false) == 0)
        return {};

    String suffix = L"_";
    for (size_t first = 0; first < bits.size(); first += bitsPerDigit)
    {
        size_t value = 0;
        for (size_t bit = first; bit < std::min(first + bitsPerDigit, bits.size()); ++bit)
            value = value * 2 + bits[bit];
        suffix += digits[value];
    }
    return suffix;
}

// A request without an envelope stays as it is.
HRESULT PutEnvelope(XmlElement& request, const WKSEnvelope& box)
{
    auto* envelope = const_cast<XmlElement*>(request.Find(L"REQUEST/GET_IMAGE/PROPERTIES/ENVELOPE"));
    if (!envelope)
        return S_OK;

    const std::pair<TextView, double> sides[] = {
        {L"minx", box.xMin}, {L"miny", box.yMin}, {L"maxx", box.xMax}, {L"maxy", box.yMax}};
    for (const auto& [name, value] : sides)
    {
        const auto attribute = std::ranges::find(envelope->attributes, String(name), &std::pair<String, String>::first);
        if (attribute == envelope->attributes.end())
            return Fail(E_FAIL, L"The map's request has an envelope without corners.");
        attribute->second = ValueToUSString(value);
    }
    return S_OK;
}
} // namespace

QVRLayerProvider::QVRLayerProvider() : SourceLayerProvider(info, qvrDpi, L"Tolm QVR Provider", L"Orvanet QVR") {}

HRESULT QVRLayerProvider::SetupFromLayer(ILayer* source) noexcept
try
{
    const auto layer = As<IQVRMapLayer>(source);
    if (!layer)
        return S_OK;
    sourceLayer_ = source;
    mapDescription_ = TryGet(layer, &IQVRMapLayer::get_MapDescription);
    if (!mapDescription_)
        return E_FAIL;

    const auto dataset = Require<IGeoDataset>(source);
    spatialReference_ = Get(mapDescription_, &IQVRMapDescription::get_SpatialReference);
    const auto layerReference = Get(dataset, &IGeoDataset::get_SpatialReference);
    fullExtent_ = CloneAs<IEnvelope>(Get(dataset, &IGeoDataset::get_Extent));
    initialExtent_ = Get(source, &ILayer::get_LayerExtent);
    // The grid is laid over these coordinates, so they must be the ones that the server draws in.
    if (fullExtent_)
        RETURN_IF_FAILED(fullExtent_->Project(spatialReference_));
    serviceName_ = Get(source, &ILayer::get_Name);
    TakeConnection(Get(layer, &IQVRMapLayer::get_Connection));

    const bool opaque = IsOpaque();
    if (opaque)
        RETURN_IF_FAILED(mapDescription_->putref_BackgroundColor(MakeColor(opaqueBackground)));
    backgroundColor_ = Get(mapDescription_, &IQVRMapDescription::get_BackgroundColor);
    cacheName_ = Concat(serviceName_, VisibilitySuffix(source), opaque ? L"_JPEG" : L"");
    ChooseTileFormat();

    BString xml;
    RETURN_IF_FAILED(mapDescription_->putref_SpatialReference(spatialReference_));
    const HRESULT result = mapDescription_->GetImageRequest(MakeEnvelope(worldInDegrees), qvrDpi, tileWidth_,
                                                            tileHeight_, VARIANT_TRUE, &xml);
    RETURN_IF_FAILED(mapDescription_->putref_SpatialReference(layerReference));
    requestXml_ = xml.Text();
    return result;
}
CATCH_RETURN()

void QVRLayerProvider::TakeConnection(IQVRConnection* connection)
{
    const Variant password = Get(connection, &IQVRConnection::get_Password);
    user_ = Get(connection, &IQVRConnection::get_User);
    password_ = password.vt == VT_BSTR ? String(TextOf(password)) : Encrypt::DecryptString(BytesOf(password));
    serverText_ = Trim(Get(connection, &IQVRConnection::get_ServerURL), L" ");
}

bool QVRLayerProvider::IsOpaque() const
{
    const auto color = TryGet(mapDescription_, &IQVRMapDescription::get_BackgroundColor);
    return color && !Get(color, &IColor::get_NullColor);
}

String QVRLayerProvider::ChooseTileFormat()
{
    return formatText_ = IsOpaque() ? L"JPEG" : L"PNG32";
}

HRESULT QVRLayerProvider::TileURL(const WKSEnvelope& tile, BSTR* url)
{
    return requestXml_.empty() ? AskMapDescription(tile, url) : RequestImage(tile, url);
}

// Without a request of its own, the provider lets the map send this one, and keeps it for the next tiles.
HRESULT QVRLayerProvider::AskMapDescription(const WKSEnvelope& tile, BSTR* url)
{
    const auto envelope = MakeEnvelope(tile, spatialReference_);
    const double dpi = Get(tileCacheInfo_, &ITileCacheInfo::get_DPI);
    BString xml;
    RETURN_IF_FAILED(mapDescription_->GetImageRequest(envelope, dpi, tileWidth_, tileHeight_, VARIANT_FALSE, &xml));
    requestXml_ = xml.Text();
    return mapDescription_->GetImageURL(envelope, dpi, tileWidth_, tileHeight_, VARIANT_FALSE, url);
}

HRESULT QVRLayerProvider::RequestImage(const WKSEnvelope& tile, BSTR* url)
{
    XmlElement xml;
    RETURN_IF_FAILED(ParseXmlText(requestXml_, xml));
    RETURN_IF_FAILED(PutEnvelope(xml, tile));

    const auto request = Create<IPostRequest>(CLSID_PostRequest);
    if (!user_.empty() && !password_.empty())
        RETURN_IF_FAILED(request->SetCredentials(BString(user_), BString(password_)));
    ComPtr<IUnknown> reply;
    RETURN_IF_FAILED(request->Send(BString(QVRRequestUrl(serverText_, serviceName_)), defaultPostTimeout,
                                   QVRRequestBody(WriteXmlText(xml)), &reply));

    const String image = QVRImageUrlOf(BytesOf(reply.Get()));
    return image.empty() ? S_OK : Answer(url, image);
}

HRESULT QVRLayerProvider::Save(IStream* stream, BOOL clearDirty) noexcept
try
{
    StreamWriter out(stream, clearDirty);
    const short version = out.VersionFrom(saveVersions);
    out << version << tileCacheInfo_ << tileImageInfo_ << cacheName_ << serviceName_ << serverText_ << requestXml_
        << formatText_ << fullExtent_ << initialExtent_ << backgroundColor_ << description_ << allowPermanentCache_
        << copyrightText_ << user_ << StoredPassword(version);
    return out.Result();
}
CATCH_RETURN()

HRESULT QVRLayerProvider::Load(IStream* stream) noexcept
try
{
    StreamReader in(stream);
    const short version = in.ReadVersion(newestVersion);
    in >> tileCacheInfo_ >> tileImageInfo_ >> cacheName_ >> serviceName_ >> serverText_ >> requestXml_ >> formatText_ >>
        fullExtent_ >> initialExtent_ >> backgroundColor_ >> description_ >> allowPermanentCache_ >> copyrightText_ >>
        user_;
    ReadPassword(in, version);
    return in.Result();
}
CATCH_RETURN()
