// Connecting, the choice of a layer, and the settings.
#include "tiled/wmts/WMTSLayerProvider.h"

#include "tiled/wmts/TileMatrixSets.h"

namespace
{
// Goes through the formats in the service's order and takes the first whose name contains png,
// jpeg or jpg in any case. From image/gif, image/PNG, image/jpeg it returns image/PNG; with no
// match the result is empty.
String FirstImageFormat(IWMTSLayerInfo* layer)
{
    const long count = Get(layer, &IWMTSLayerInfo::get_FormatCount);
    for (long index = 0; index < count; ++index)
    {
        BString format;
        ThrowIfFailed(layer->get_Format(index, &format));
        if (ContainsNoCase(format, L"png") || ContainsNoCase(format, L"jpeg") || ContainsNoCase(format, L"jpg"))
            return format.Text();
    }
    return {};
}
} // namespace

WMTSLayerProvider::WMTSLayerProvider() : Extends(info), TileBounds(this)
{
    name_ = L"WMTS";
}

// Answers from limits_ alone, which ReadCapabilities or Load has filled, so no connection is
// opened for it.
bool WMTSLayerProvider::MayHold(const TileAddress& tile) const noexcept
{
    return RangeHolds(limits_, tile.level, tile.row, tile.column);
}

HRESULT WMTSLayerProvider::Connect(IWMTSConnectionName* name) noexcept
try
{
    // The pointer may be one that this object's own member keeps alive, as when EnsureConnected
    // passes connectionName_. The extra reference holds it through the reset and the assignment
    // below.
    const ComPtr<IWMTSConnectionName> held = name;
    const bool isSameName = IsSameObject(name, connectionName_);
    // With a service open, the same name changes nothing. Without one, the same name tries the
    // server again, which is what EnsureConnected relies on after a failed attempt.
    if (service_ && isSameName)
        return S_OK;
    // What the owner set before the first connection is meant for it.
    if (connectionName_ && !isSameName)
        Reset();

    connectionName_ = held;
    // A null name just disconnects: nothing is opened, and that counts as success.
    return name ? NoteProblem(OpenServer()) : S_OK;
}
CATCH_RETURN()

void WMTSLayerProvider::Reset()
{
    // Empties the whole request but its version, so a layer, style or tile matrix set chosen for
    // the old connection does not reach the new one. connectionName_ is left alone, since Connect
    // and Load replace it themselves.
    request_ = {.version = request_.version};
    limits_.clear();
    // The list holds pointers because a list of the strings themselves would clear copies.
    for (String* text : {&serverText_, &user_, &password_, &cacheFolderName_, &description_, &option_, &problem_})
        text->clear();
    service_.Reset();
    layerInfo_.Reset();
    scheme_.Reset();
    spatialReference_.Reset();
    extent_.Reset();
}

bool WMTSLayerProvider::EnsureConnected() noexcept
{
    // The result can be dropped: service_ tells whether there is a connection, and NoteProblem has
    // kept the reason for a failed opening. With no connection name this comes out as false.
    Connect(connectionName_);
    return service_ != nullptr;
}

HRESULT WMTSLayerProvider::OpenServer() noexcept
try
{
    const auto server = As<IWMTSServer>(Get(Require<IName>(connectionName_), &IName::Open));
    // An opened object that lacks the WMTS interfaces leaves service_ null, and so ends in the
    // failure below.
    service_ = As<IWMTSServiceDescription>(server);
    if (!service_)
        return Fail(E_FAIL, L"The connection does not lead to a WMTS service.");

    serverText_ = ConnectionProperty(L"URL");
    // A layer named by the connection wins over the one held in the request. If the connection
    // names none, the held one stands, and SelectLayer falls back to the first of the service when
    // that is empty too.
    if (const String layer = ConnectionProperty(L"LAYERNAME"); !layer.empty())
        request_.layer = layer;
    description_ = Get(service_, &IWMTSServiceDescription::get_Description);
    cacheFolderName_ = Get(service_, &IWMTSServiceDescription::get_ServiceType);
    // Cleared before SelectLayer, not after it: that method may leave a new reason here while this
    // one still returns S_OK.
    problem_.clear();
    SelectLayer();
    return S_OK;
}
CATCH_RETURN()

void WMTSLayerProvider::SelectLayer()
{
    const auto layers = LayersOf(service_);
    if (request_.layer.empty() && !layers.empty())
        request_.layer = Get(layers.front(), &IWMTSLayerInfo::get_Identifier);
    layerInfo_ = FindByIdentifier(layers, request_.layer);
    // An unknown layer does not undo the connection. service_ stays open, layerInfo_ stays null,
    // and ReadCapabilities then builds no scheme.
    if (!layerInfo_)
    {
        problem_ = request_.layer.empty() ? String(L"The WMTS service has no layer that can be drawn.")
                                          : Format(L"The WMTS service has no layer \"%s\".", request_.layer);
        return;
    }

    BString urlTemplate;
    BString format;
    BString getTileUrl;
    // The layer's URL template and the service's GetTile address are both fetched, and either may
    // be empty. ReadCapabilities objects only when both are.
    ThrowIfFailed(layerInfo_->GetResourceURL(BString(L"tile"), &urlTemplate, &format));
    ThrowIfFailed(service_->GetOperationURL(BString(L"GetTile"), &getTileUrl));
    title_ = Get(layerInfo_, &IWMTSLayerInfo::get_Title);
    request_.layer = Get(layerInfo_, &IWMTSLayerInfo::get_Identifier);
    request_.urlTemplate = urlTemplate.Text();
    request_.getTileUrl = getTileUrl.Text();
    // The format that belongs to the URL template comes first. Without one, the layer's own list
    // decides.
    request_.format = format.empty() ? FirstImageFormat(layerInfo_) : format.Text();
    request_.version = Get(service_, &IWMTSServiceDescription::get_Version);

    const auto styles = ListOf(layerInfo_, &IWMTSLayerInfo::get_StyleCount, &IWMTSLayerInfo::get_Style);
    // With no style set, the last one listed is taken: of day and night, it is night. A style that
    // was set or loaded stays.
    if (request_.style.empty() && !styles.empty())
        request_.style = Get(styles.back(), &IWMTSStyleInfo::get_Identifier);
    for (const auto& dimension :
         ListOf(layerInfo_, &IWMTSLayerInfo::get_DimensionCount, &IWMTSLayerInfo::get_Dimension))
        request_.dimensions.try_emplace(Get(dimension, &IWMTSDimensionInfo::get_Identifier),
                                        Get(dimension, &IWMTSDimensionInfo::get_DefaultValue));

    layerIds_ = {layerId};
    // A failure here is kept in problem_ and does not fail the connection, so the service's
    // description can still be had.
    NoteProblem(ReadCapabilities());
}

// Builds the tiling scheme unless one is held. Without a layer or a set to build it from, there is none.
HRESULT WMTSLayerProvider::ReadCapabilities() noexcept
try
{
    // A scheme restored by Load counts as held, so connecting later leaves it, and the limits and
    // extent that go with it, as they were loaded.
    if (scheme_ || !layerInfo_)
        return S_OK;
    if (request_.urlTemplate.empty() && request_.getTileUrl.empty())
        return Fail(E_FAIL,
                    Format(L"The WMTS service gives no address for images of the layer \"%s\".", request_.layer));
    const auto chosen = ChooseTileMatrixSet(service_, layerInfo_, request_.tileMatrixSet);
    if (!chosen)
    {
        // This is not returned as a failure, so NoteProblem would not record it, and the reason is
        // written here directly.
        problem_ = request_.tileMatrixSet.empty()
                       ? Format(L"The WMTS layer \"%s\" has no tile matrix set in a known system.", request_.layer)
                       : Format(L"The WMTS layer \"%s\" has no tile matrix set \"%s\".", request_.layer,
                                request_.tileMatrixSet);
        return S_OK;
    }

    // An automatic choice becomes the setting from here on: it enters the layer name and the saved
    // stream, and the next rebuild asks for this set by name.
    request_.tileMatrixSet = Get(chosen->set, &IWMTSTileMatrixSet::get_Identifier);
    limits_ = ReadTileRanges(chosen->link, chosen->set);
    TileGrid grid = ReadTileGrid(service_, layerInfo_, chosen->set);
    spatialReference_ = grid.spatialReference;
    extent_ = grid.extent;
    request_.tileMatrices = std::move(grid.tileMatrices);
    // Made last, because scheme_ is what marks the work as done. If an earlier step throws, it is
    // still null and the next call tries again.
    scheme_ = MakeTilingScheme(grid.info, MakeTileImageInfo(ImageFormatOf(request_.format)));
    problem_.clear();
    return S_OK;
}
CATCH_RETURN()

HRESULT WMTSLayerProvider::NoteProblem(HRESULT result) noexcept
try
{
    // Takes the text of the failure and passes the result on unchanged, so a call can be wrapped
    // in it within a return statement.
    if (FAILED(result))
        problem_ = CurrentErrorText();
    return result;
}
CATCH_RETURN()

String WMTSLayerProvider::ConnectionProperty(TextView name) const
{
    return PropertyText(TryGet(connectionName_, &IWMTSConnectionName::get_ConnectionProperties), name);
}

HRESULT WMTSLayerProvider::get_ServiceDescription(IUnknown** description) noexcept
{
    RETURN_IF_FAILED(ClearOut(description));
    // Having no service is answered with S_OK and a null description.
    return EnsureConnected() ? Answer(description, service_) : S_OK;
}

HRESULT WMTSLayerProvider::get_TilingScheme(long, ITilingScheme** scheme) noexcept
{
    RETURN_IF_FAILED(ClearOut(scheme));
    // A held scheme is returned without asking the service. A first connection has already run
    // ReadCapabilities through SelectLayer, so the call here matters when the service was open and
    // a changed setting had dropped the scheme.
    if (!scheme_ && EnsureConnected())
        RETURN_IF_FAILED(NoteProblem(ReadCapabilities()));
    // No scheme is no failure of this call, but whoever fails for lack of one finds the reason in place.
    if (!scheme_ && !problem_.empty())
        Fail(E_FAIL, problem_);
    return Answer(scheme, scheme_);
}

HRESULT WMTSLayerProvider::put_HasChanged(VARIANT_BOOL changed) noexcept
{
    // Dropping the scheme makes the next get_TilingScheme build a new one from the current
    // settings; until then limits_ and extent_ keep their old values. Passing false clears the
    // flag and leaves the scheme alone.
    if (changed)
        scheme_.Reset();
    return Store(hasChanged_, changed);
}

HRESULT WMTSLayerProvider::ChangeSetting(String& setting, BSTR value) noexcept
{
    if (!value)
        return E_INVALIDARG;
    // A value that differs only in case is no change: setting Night over night keeps the old
    // spelling, the scheme and the flag.
    if (EqualsNoCase(setting, value))
        return S_OK;
    RETURN_IF_FAILED(Store(setting, value));
    return put_HasChanged(VARIANT_TRUE);
}

HRESULT WMTSLayerProvider::put_Dimensions(IPropertySet* dimensions) noexcept
try
{
    if (!dimensions)
        return E_INVALIDARG;
    // Merges into the held values instead of replacing them. With Elevation=10 and Band=2 held, a
    // set with just Elevation=20 leaves Band at 2.
    for (const auto& [name, value] : AllProperties(dimensions))
        request_.dimensions[name] = ToText(value);
    return put_HasChanged(VARIANT_TRUE);
}
CATCH_RETURN()

HRESULT WMTSLayerProvider::get_Dimensions(IPropertySet** dimensions) noexcept
try
{
    RETURN_IF_FAILED(ClearOut(dimensions));
    // The caller gets a new set each time, so changing it has no effect here until it is passed to
    // put_Dimensions.
    const auto properties = Create<IPropertySet>(CLSID_PropertySet);
    for (const auto& [name, value] : request_.dimensions)
        RETURN_IF_FAILED(SetProperty(properties, name, TextView(value)));
    return Answer(dimensions, properties);
}
CATCH_RETURN()

// Every setting that changes the tiles changes this name, and with it the cache folder.
HRESULT WMTSLayerProvider::get_LayerName(long, BSTR* name) noexcept
try
{
    // The layer Roads with style day, set Grid, option png and the dimension Elevation=10 gives
    // Roads_Styleday_TileMatrixGrid_Formatpng_Elevation_10. The part after _Format is option_, not
    // the format in the request.
    String text =
        Concat(request_.layer, L"_Style", request_.style, L"_TileMatrix", request_.tileMatrixSet, L"_Format", option_);
    for (const auto& [dimension, value] : request_.dimensions)
        text += Concat(L"_", dimension, L"_", value);
    return Answer(name, text);
}
CATCH_RETURN()

HRESULT WMTSLayerProvider::GetTileURL(long row, long column, long level, long, BSTR* url) noexcept
try
{
    RETURN_IF_FAILED(ClearOut(url));
    const String address = request_.UrlOf(row, column, level);
    // A tile without an address is no error: the caller gets S_FALSE and a null string.
    return address.empty() ? S_FALSE : Answer(url, address);
}
CATCH_RETURN()
