#include "rest/RESTImageServiceLayer.h"

#include "platform/GeometryJson.h"
#include "platform/MapJson.h"
#include "rest/ImageFormats.h"

namespace
{

constexpr short streamVersion = 2;
constexpr short saveVersions[] = {notSaved, notSaved, notSaved, notSaved, notSaved, streamVersion};

String Parameter(TextView name, TextView value)
{
    return Concat(L'&', name, L'=', PercentEncode(value, L","));
}

String BandIdsOf(IJSONObject* webMapLayer)
{
    std::vector<String> ids;
    for (const Variant& id : Json::Values(Json::Array(webMapLayer, L"bandIds")))
        ids.push_back(ToText(id));
    std::erase(ids, String());
    return Join(ids, L",");
}

} // namespace

HRESULT RESTImageServiceLayer::InitFromJSON(IJSONObject* webMapLayer, BSTR* warnings) noexcept
try
{
    ClearOut(warnings);
    if (!webMapLayer)
        return E_INVALIDARG;
    DropService();
    const String url = Json::Text(webMapLayer, L"url").value_or(L"");
    if (url.empty())
        return Fail(E_FAIL, L"the layer's description names no service");

    ServiceURLInfo parsed;
    parsed.ParseURLInfo(url);
    serviceUrl_ = parsed.resource.empty() && parsed.query.empty() ? url : parsed.serviceURL;
    if (const auto opacity = Json::Double(webMapLayer, L"opacity"))
        put_Transparency(JSONDeserializerPlexa::ToTransparency(*opacity));
    name_ = Json::Text(webMapLayer, L"title").value_or(L"");

    String text;
    const HRESULT result = Connect(text);
    if (SUCCEEDED(result))
        ReadRequestOptions(webMapLayer, text);
    Answer(warnings, text);
    return result;
}
CATCH_RETURN()

void RESTImageServiceLayer::DropService() noexcept
{
    serviceUrl_.clear();
    extraQuery_.clear();
    images_.Clear();
    legendGroups_ = nullptr;
    extent_ = nullptr;
    timeExtent_ = nullptr;
    useTime_ = VARIANT_FALSE;
    asksForImageItself_ = false;
}

void RESTImageServiceLayer::ReadRequestOptions(IJSONObject* webMapLayer, String& warnings)
{
    const String format = Json::Text(webMapLayer, L"format").value_or(L"");
    if (const auto known = ImageServiceFormatFromName(format))
        imageFormat_ = *known;
    else
        warnings += Concat(L"Invalid image format is used: ", format);

    for (const TextView name : {L"format", L"noData", L"noDataInterpretation", L"interpolation", L"compressionQuality"})
    {
        if (const String value = Json::Text(webMapLayer, name).value_or(L""); !value.empty())
            extraQuery_ += Parameter(name, value);
    }
    extraQuery_ += Parameter(L"bandIds", BandIdsOf(webMapLayer));
    for (const TextView name : {L"mosaicRule", L"renderingRule"})
    {
        const auto rule = Json::Object(webMapLayer, name);
        extraQuery_ += Parameter(name, rule ? Json::ToString(rule) : String());
    }
}

IServiceDownload* RESTImageServiceLayer::Connection()
{
    if (!connection_)
        connection_ = Create<IServiceDownload>(CLSID_ServiceConnection);
    return connection_;
}

HRESULT RESTImageServiceLayer::putref_ConnectionProperties(IUnknown* properties) noexcept
try
{
    return Connection()->putref_ConnectionProperties(properties);
}
CATCH_RETURN()

HRESULT RESTImageServiceLayer::DownloadJSON(TextView url, IJSONObject** answer) noexcept
try
{
    ComPtr<IUnknown> body;
    RETURN_IF_FAILED(Connection()->Download(BString(url), &body));
    const auto reader = Create<IJSONReader>(CLSID_JSONReader);
    RETURN_IF_FAILED(reader->ReadFromStream(body));
    const auto json = Create<IJSONObject>(CLSID_EditableJSONObject);
    RETURN_IF_FAILED(json->ParseJSON(reader));
    return Answer(answer, json);
}
CATCH_RETURN()

HRESULT RESTImageServiceLayer::Connect(String& warnings)
{
    ComPtr<IJSONObject> service;
    if (const HRESULT result = DownloadJSON(Concat(serviceUrl_, L"?f=json"), &service); FAILED(result))
    {
        warnings += L"\n Unable to connect to the service.";
        return result;
    }

    name_ = Json::Text(service, L"name").value_or(L"");
    if (ServiceURLInfo parsed; name_.empty() && parsed.ParseURLInfo(serviceUrl_))
        name_ = parsed.serviceName;

    if (const auto extent = Json::Object(service, L"extent"))
        Create<IJSONGeometryConverter>(CLSID_JSONGeometryConverter)->ToEnvelope(extent, &extent_);
    if (extent_)
        outputSpatialReference_ = SpatialReferenceOf(extent_);
    else
        warnings += L"Unable to read extent from the service!";

    if (const auto time = Json::Object(service, L"timeInfo"))
    {
        timeExtent_ = JSONDeserializerPlexa::GetTimeValue(Json::Array(time, L"timeExtent"));
        useTime_ = VARIANT_TRUE;
    }
    return S_OK;
}

HRESULT RESTImageServiceLayer::get_SpatialReference(ISpatialReference** reference) noexcept
{
    return Answer(reference, datasetSpatialReference_);
}

HRESULT RESTImageServiceLayer::put_UseTime(VARIANT_BOOL use) noexcept
{
    if (use != useTime_)
        images_.Clear();
    return Store(useTime_, use);
}

// The layer's bands and rules shape the legend as they do the picture.
void RESTImageServiceLayer::BuildLegend()
{
    legendGroups_ = Create<ILegendGroupCollection>(CLSID_LegendGroupCollection);
    ComPtr<IJSONObject> answer;
    DownloadJSON(Concat(serviceUrl_, L"/legend?", extraQuery_, L"&f=json"), &answer);
    const auto layers = Json::Objects(Json::Array(answer, L"layers"));
    if (const auto entries = layers.empty() ? nullptr : Json::Array(layers.front(), L"legend"))
        AddLegendGroup(entries, VARIANT_TRUE);
}

HRESULT RESTImageServiceLayer::Save(IStream* stream, BOOL clearDirty) noexcept
try
{
    StreamWriter out(stream, clearDirty);
    if (!out.WriteVersion(saveVersions))
        return out.Result();
    out << name_ << serviceUrl_ << visible_ << minimumScale_ << maximumScale_;
    out << transparency_ << contrast_ << brightness_ << effectsFlag_ << persistedDouble1_ << persistedDouble2_;
    out << imageFormat_ << useTime_ << extent_ << datasetSpatialReference_ << extraQuery_;
    out << TryGet(connection_, &IServiceDownload::get_ConnectionProperties);
    return out.Result();
}
CATCH_RETURN()

HRESULT RESTImageServiceLayer::Load(IStream* stream) noexcept
try
{
    StreamReader in(stream);
    const short version = in.ReadVersion(streamVersion);
    RETURN_IF_FAILED(in.Result());
    DropService();

    in >> name_ >> serviceUrl_ >> visible_ >> minimumScale_ >> maximumScale_;
    in >> transparency_ >> contrast_ >> brightness_ >> effectsFlag_ >> persistedDouble1_ >> persistedDouble2_;
    in >> imageFormat_ >> useTime_ >> extent_ >> datasetSpatialReference_ >> extraQuery_;
    if (ComPtr<IPropertySet> properties; version >= 2 && in >> properties)
        in.Check(putref_ConnectionProperties(properties));
    RETURN_IF_FAILED(in.Result());

    // A document opens also while its service is away.
    if (String warnings; !extent_ && !datasetSpatialReference_)
        Connect(warnings);
    return S_OK;
}
CATCH_RETURN()
