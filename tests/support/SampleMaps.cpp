#include "support/SampleMaps.h"

String MapUrl(TextView name)
{
    return Format(L"%s/rest/services/%s/MapServer", SiteUrl(), name);
}

String ImageUrl(TextView name)
{
    return Format(L"%s/rest/services/%s/ImageServer", SiteUrl(), name);
}

ComPtr<IJSONObject> Control(TextView command)
{
    ComPtr<IJSONObject> answer;
    const BString url(Concat(SiteUrl(), L"/control/", command));
    ThrowIfFailed(Create<IServiceRequest>(CLSID_ServiceConnection)->SendJSON(url, nullptr, &answer));
    return answer;
}

String LoggedRequest::Names() const
{
    std::vector<String> names;
    for (const Property& parameter : Json::Members(parameters))
        names.push_back(parameter.name);
    return Join(names, L",");
}

std::vector<LoggedRequest> TakeRequests(TextView pathPart)
{
    std::vector<LoggedRequest> requests;
    for (const auto& entry : Json::Objects(Json::Array(Control(L"requests"), L"requests")))
    {
        if (const String path = Json::Text(entry, L"path").value(); Contains(path, pathPart))
            requests.push_back({path, Json::Object(entry, L"params")});
    }
    return requests;
}

LoggedRequest TakeRequest(TextView pathPart)
{
    const auto requests = TakeRequests(pathPart);
    if (requests.size() != 1)
        throw std::runtime_error(ToUtf8(Format(L"%d requests for %s", requests.size(), pathPart)));
    return requests.front();
}

HRESULT InitLayer(IUnknown* layer, TextView url, TextView members, BSTR* warnings)
{
    const auto description = Json::ParseObject(Concat(L'{', members, L'}'));
    Json::Set(description, L"url", url);
    return Require<IRESTServiceLayerImpl>(layer)->InitFromJSON(description, warnings);
}

ComPtr<ILayer> MapLayer(TextView url, TextView members)
{
    auto layer = Create<ILayer>(CLSID_MapServerRESTLayer);
    ThrowIfFailed(InitLayer(layer, url, members));
    return layer;
}

ComPtr<ILayer> ImageLayer(TextView url, TextView members)
{
    auto layer = Create<ILayer>(CLSID_RESTImageServiceLayer);
    ThrowIfFailed(InitLayer(layer, url, members));
    return layer;
}

ComPtr<IPropertySet> Credentials(TextView password)
{
    auto properties = Create<IPropertySet>(CLSID_PropertySet);
    SetProperty(properties, L"USER", L"demo");
    SetProperty(properties, L"PASSWORD", password);
    return properties;
}

ComPtr<ILayer> SubLayer(ILayer* layer, std::initializer_list<size_t> path)
{
    ComPtr<ILayer> found = layer;
    for (const size_t index : path)
        found = ChildrenOf(found).at(index);
    return found;
}

DisplaySetup CountySetup(double rotation)
{
    return {.width = 601,
            .height = 500,
            .bounds = {-2507, -2411, 12713, 12809},
            .spatialReference = SpatialReferenceFromCode(webMercatorEpsgCode),
            .rotation = rotation};
}

ComPtr<IDisplay> CountyDisplay(double rotation)
{
    return CreateBitmapDisplay(CountySetup(rotation));
}

Picture Drawn(ILayer* layer, IDisplay* display)
{
    ClearDisplay(display);
    if (FAILED(layer->Draw(geographyPhase, display, nullptr)))
        throw std::runtime_error("the draw failed: " + ToUtf8(CurrentErrorText()));
    return PictureOf(display);
}

void SetTime(IDisplay* display, ITimeValue* time)
{
    ThrowIfFailed(Require<ITimeBounds>(display)->putref_TimeValue(time));
}

std::vector<String> TemporaryFiles()
{
    return FilesUnder(TemporaryFolder());
}

testing::AssertionResult FillsBox(IDisplay* display, COLORREF color, const WKSEnvelope& box)
{
    constexpr int tolerance = 12;
    const Picture picture = PictureOf(display);
    const MapView view = MapViewOf(Get(display, &IDisplay::get_DisplayTransformation));
    const WKSPoint expected = view.ToDevice(box.Centre());
    const WKSPoint centre = picture.CentreOf(color, tolerance).value_or(WKSPoint{-1, -1});
    if (std::abs(centre.x - expected.x) > 0.5 || std::abs(centre.y - expected.y) > 0.5)
        return testing::AssertionFailure()
               << "centred on " << centre.x << ", " << centre.y << " instead of " << expected.x << ", " << expected.y;

    // The pixels along the edge are mixed.
    const double width = box.Width() / view.unitsPerPixel;
    const double height = box.Height() / view.unitsPerPixel;
    const long area = picture.Count(color, tolerance);
    if (area < (width - 2) * (height - 2) || area > (width + 1) * (height + 1))
        return testing::AssertionFailure() << area << " pixels instead of " << width * height;
    return testing::AssertionSuccess();
}
