/*
 * Connects the layer to its service, reads what the service says of itself, and keeps the name and
 * the credentials that lead to it. Both Connect methods end in ConnectTo, which resets the layer,
 * creates the proxy, applies waiting connection properties and only then sends the first request.
 * ReadServiceJSON spreads the answer over the fields that drawing and the details text use later.
 * Credentials can sit in two places, the proxy's request handler and the data source name, and
 * clearing them has to reach both.
 */
#include "platform/MapJson.h"
#include "platform/ServerProxy.h"
#include "rest/ImageFormats.h"
#include "rest/MapServerRESTLayer.h"
#include "rest/MapServerRESTSubLayer.h"

namespace
{

// Blanks the user and the password and does not remove the properties. Failing to blank either one
// is an error, but the result of setting the hide flag is ignored.
HRESULT EraseCredentials(IPropertySet* properties)
{
    RETURN_IF_FAILED(SetProperty(properties, L"USER", L""));
    RETURN_IF_FAILED(SetProperty(properties, L"PASSWORD", L""));
    SetProperty(properties, L"HIDEUSERPROPERTY", true);
    return S_OK;
}

// Whether the connection leads to that server, or names none.
bool IsConnectionTo(IPropertySet* properties, TextView url)
{
    // A null set gives false, so get_DataSourceName then puts a new connection name in place.
    const String server = PropertyText(properties, L"URL");
    return properties && (server.empty() || IsSameOrigin(server, url));
}

} // namespace

HRESULT MapServerRESTLayer::Connect(BSTR url) noexcept
try
{
    String message;
    // The text is not passed on from here. The caller gets the HRESULT that Fail returned.
    return ConnectTo(url, message);
}
CATCH_RETURN()

HRESULT MapServerRESTLayer::Connect(IName* name, VARIANT_BOOL* connected) noexcept
try
{
    ClearOut(connected);
    const auto service = As<IServerObjectName>(name);
    if (!service)
        return E_INVALIDARG;

    const String url = Get(service, &IServerObjectName::get_URL);
    // Has to be worked out before ConnectTo, which changes both proxy_ and url_.
    const bool isNewService = !proxy_ || !EqualsNoCase(url, url_);
    // Properties that a caller set earlier win over those of the name. For a service already
    // connected they must not be kept: ConnectTo would return early, and they would wait for the
    // next server and be sent there.
    if (const auto properties = ConnectionPropertiesOf(service); isNewService && !pendingConnection_)
        pendingConnection_ = properties;

    String message;
    // Switched off first, so that a failure or an exception in ConnectTo leaves the layer marked
    // as not connected.
    connected_ = VARIANT_FALSE;
    RETURN_IF_FAILED(ConnectTo(url, message));
    connected_ = VARIANT_TRUE;
    // Stored only after success, so a failed attempt keeps the earlier name.
    dataSourceName_ = service;
    Answer(connected, true);
    return S_OK;
}
CATCH_RETURN()

HRESULT MapServerRESTLayer::ConnectTo(const String& url, String& message)
{
    // Connecting again to the same address keeps sublayers, images and tiles. The proxy test
    // matters because a failed attempt leaves none.
    if (proxy_ && EqualsNoCase(url, url_))
        return S_OK;

    // The order matters: Reset clears service_, SetUrl writes isGPServer into it, and CreateProxy
    // reads url_.
    Reset();
    SetUrl(url);
    CreateProxy();
    // Applied before the first request, which may already need the credentials. The exchange
    // empties the field, so they are not used for a later service.
    if (const auto properties = std::exchange(pendingConnection_, nullptr))
        putref_ConnectionProperties(properties);

    // Clears the thread's error text, so that a reason read below comes from this request and not
    // from an older failure.
    SetErrorInfo(0, nullptr);
    if (!TryGet(proxy_, &IMapServerRESTImpl::get_ServiceJSON))
    {
        // Read at once, because later calls may replace the thread's error information.
        const String reason = CurrentErrorText();
        // The query and the user part of an address can carry credentials, so both are cut before
        // the text is shown.
        message = Format(LoadText(IDS_UNABLE_TO_CONNECT), WithoutUserInfo(WithoutQuery(url)));
        // Dropping the proxy lets another call with the same address try again. Were it kept along
        // with url_, the first test would report success.
        proxy_ = nullptr;
        url_.clear();
        // Without a reason the text would end in a blank, which Trim takes off.
        return Fail(E_FAIL, Trim(Concat(message, L' ', reason)));
    }
    // A name that the layer already has is kept.
    if (name_.empty())
        name_ = Get(proxy_, &IMapServerRESTImpl::get_ServiceName);
    ReadServiceJSON(false);
    return Store(connected_, VARIANT_TRUE);
}

// Drops all that came from the service.
void MapServerRESTLayer::Reset() noexcept
{
    // Comes before the releases below, which may destroy sublayers that these bare pointers name.
    // The exchange empties the set first, so a Detach called from ForgetParent cannot disturb the
    // loop.
    for (MapServerRESTSubLayer* subLayer : std::exchange(attached_, {}))
        subLayer->ForgetParent();
    ReleaseChildren();
    allSubLayers_.clear();
    extensions_.ReleaseAll();
    DropImages();
    tiles_ = {};
    cacheFolder_.clear();

    // These settings belong to the service being left. A layer that had no proxy keeps them, so a
    // gdbVersion_ set before the first connection survives it.
    if (std::exchange(proxy_, nullptr))
    {
        useTime_ = hasLiveData_ = useDynamicLayers_ = VARIANT_FALSE;
        gdbVersion_.clear();
    }
    service_ = {};
    timeExtent_ = nullptr;
    capabilities_.clear();
}

void MapServerRESTLayer::SetUrl(TextView url)
{
    url_ = url;
    ServiceURLInfo parsed;
    parsed.ParseURLInfo(url);
    // SendExport uses this flag to choose the address of the request.
    service_.isGPServer = EqualsNoCase(parsed.serviceType, L"GPServer");
}

void MapServerRESTLayer::CreateProxy()
{
    const auto proxy = Create<IMessageProxy>(CLSID_MapServerREST);
    ThrowIfFailed(proxy->put_URL(BString(url_)));
    // Assigned last, so proxy_ stays null if creating the proxy or setting its address throws.
    proxy_ = Require<IMapServerRESTImpl>(proxy);
}

// A document's own scale range and time settings hold over the service's.
void MapServerRESTLayer::ReadServiceJSON(bool loading)
{
    // Without an answer the fields stay as they are, and the caller is not told.
    const auto json = TryGet(proxy_, &IMapServerRESTImpl::get_ServiceJSON);
    if (!json)
        return;

    SetCopyrightText(Json::Text(json, L"copyrightText").value_or(L""));
    description_ = Json::Text(json, L"description").value_or(L"");
    capabilities_ = Json::Text(json, L"capabilities").value_or(L"");
    supportsDynamicLayers_ = Json::Boolean(json, L"supportsDynamicLayers").value_or(false);
    service_.version = Json::Double(json, L"currentVersion").value_or(0);
    service_.units = JSONDeserializerPlexa::ConvertStringUnit(Json::Text(json, L"units").value_or(L""));
    service_.imageFormats = SupportedImageFormats(Json::Text(json, L"supportedImageFormatTypes").value_or(L""));
    // After a Reset, a service that gives a width of 4096 and no height ends up with 4096 by 2048.
    // A value of 0 passes here and is replaced in DrawExported.
    service_.imageLimit = {Json::Long(json, L"maxImageWidth").value_or(service_.imageLimit.cx),
                           Json::Long(json, L"maxImageHeight").value_or(service_.imageLimit.cy)};
    ReadExtents();
    if (const auto timeInfo = Json::Object(json, L"timeInfo"))
        ReadTimeInfo(timeInfo, loading);

    // Should the set-up fail, the layer draws by export.
    if (HasSingleFusedCache())
        SetUpTiledDrawing();
    else if (!loading)
    {
        // Reached only on a new connection to a service without a single fused cache. A missing
        // scale keeps the layer's present one.
        minimumScale_ = Json::Double(json, L"minScale").value_or(minimumScale_);
        maximumScale_ = Json::Double(json, L"maxScale").value_or(maximumScale_);
    }
}

void MapServerRESTLayer::ReadExtents()
{
    serviceSpatialReference_ = TryGet(proxy_, &IMapServerRESTImpl::get_SpatialReference);
    fullExtent_ = TryGet(proxy_, &IMapServerRESTImpl::get_FullExtent);
    initialExtent_ = TryGet(proxy_, &IMapServerRESTImpl::get_InitialExtent);
    // Only the initial extent is clipped to the domain of the spatial reference. The full extent
    // stays as the service gave it.
    CliptToSRDomainExtent(initialExtent_, serviceSpatialReference_);
}

void MapServerRESTLayer::ReadTimeInfo(IJSONObject* timeInfo, bool loading)
{
    // Read on loading too, as it describes the service's data and is not a setting of the layer.
    timeExtent_ = JSONDeserializerPlexa::GetTimeValue(Json::Array(timeInfo, L"timeExtent"));
    if (loading)
        return;
    // On a new connection, having timeInfo at all turns time on.
    useTime_ = VARIANT_TRUE;
    hasLiveData_ = ToVariantBool(Json::Boolean(timeInfo, L"hasLiveData").value_or(hasLiveData_));
    timeInterval_ = Json::Double(timeInfo, L"timeInterval").value_or(timeInterval_);
    if (const auto units = Json::Text(timeInfo, L"timeIntervalUnits"))
        timeIntervalUnits_ = PlexaXTimeHelpers::ConvertXMLStringToTimeUnits(*units);
}

ComPtr<IRequestHandler> MapServerRESTLayer::RequestHandler() const
{
    return TryGet(As<IMessageProxy>(proxy_), &IMessageProxy::get_RequestHandler);
}

HRESULT MapServerRESTLayer::putref_ConnectionProperties(IUnknown* properties) noexcept
try
{
    // With a handler, the properties go straight to it. Without one they wait for ConnectTo.
    if (const auto handler = RequestHandler())
        handler->put_ConnectionProperties(As<IPropertySet>(properties));
    else
        pendingConnection_ = properties;
    return S_OK;
}
CATCH_RETURN()

HRESULT MapServerRESTLayer::get_DataValid(VARIANT_BOOL* valid) noexcept
{
    RETURN_IF_FAILED(ClearOut(valid));
    ComPtr<IJSONObject> description;
    // No proxy answers false and is not an error. A present proxy counts as valid only if it can
    // give the service's JSON.
    return Answer(valid, proxy_ && SUCCEEDED(proxy_->get_ServiceJSON(&description)));
}

HRESULT MapServerRESTLayer::get_DataSourceName(IName** name) noexcept
try
{
    RETURN_IF_FAILED(ClearOut(name));
    // Made once and kept, so later callers get the same object and changes to it are seen by all
    // of them.
    if (!dataSourceName_)
        dataSourceName_ = Create<IServerObjectName>(CLSID_ServerObjectName);
    if (!proxy_)
        return Query(dataSourceName_, name);

    const String serviceUrl = Get(Require<IMessageProxy>(proxy_), &IMessageProxy::get_URL);
    // The proxy's own address is preferred, and url_ serves when that is empty.
    RETURN_IF_FAILED(dataSourceName_->put_URL(BString(serviceUrl.empty() ? url_ : serviceUrl)));
    // A connection that the caller gave stays, with its credentials, for as long as it leads to this server.
    if (!IsConnectionTo(ConnectionPropertiesOf(dataSourceName_), url_))
        RETURN_IF_FAILED(
            dataSourceName_->putref_ConnectionName(Create<IServerConnectionName>(CLSID_ServerConnectionName)));
    // The properties are fetched afresh because the connection may just have been replaced. A URL
    // already there is left alone.
    if (const auto properties = ConnectionPropertiesOf(dataSourceName_); PropertyText(properties, L"URL").empty())
        RETURN_IF_FAILED(SetProperty(properties, L"URL", Get(proxy_, &IMapServerRESTImpl::get_ServerURL)));
    return Query(dataSourceName_, name);
}
CATCH_RETURN()

HRESULT MapServerRESTLayer::putref_DataSourceName(IName* name) noexcept
{
    const auto service = As<IServerObjectName>(name);
    // Only stores the name. Connecting takes a separate call to Connect.
    return service ? Store(dataSourceName_, service) : E_INVALIDARG;
}

HRESULT MapServerRESTLayer::get_DataSourceSupported(IName* name, VARIANT_BOOL* supported) noexcept
{
    RETURN_IF_FAILED(Answer(supported, As<IServerObjectName>(name) != nullptr));
    return E_NOTIMPL;
}

String MapServerRESTLayer::UserName() const
{
    return PropertyText(ConnectionPropertiesOf(dataSourceName_), L"USER");
}

HRESULT MapServerRESTLayer::get_IsSecured(VARIANT_BOOL* secured) noexcept
try
{
    RETURN_IF_FAILED(ClearOut(secured));
    // "Secured" here means that the name carries a user. A missing name is a failure and not a
    // "no".
    return dataSourceName_ ? Answer(secured, !UserName().empty()) : E_FAIL;
}
CATCH_RETURN()

HRESULT MapServerRESTLayer::ClearCredentials(VARIANT_BOOL) noexcept
try
{
    // The sender's copy is the one that a document would keep.
    if (const auto properties = TryGet(RequestHandler(), &IRequestHandler::get_ConnectionProperties))
        RETURN_IF_FAILED(EraseCredentials(properties));
    // The handler's credentials are already blank by now, even though the call then fails for want
    // of a name.
    if (!dataSourceName_)
        return E_FAIL;

    const auto connection = Get(dataSourceName_, &IServerObjectName::get_ConnectionName);
    const auto properties = Get(connection, &IServerConnectionName::get_ConnectionProperties);
    RETURN_IF_FAILED(EraseCredentials(properties));
    // The blanked set is written back to the connection, and the connection to the name, so the
    // change holds even if the getters hand out copies.
    RETURN_IF_FAILED(connection->put_ConnectionProperties(properties));
    return dataSourceName_->putref_ConnectionName(connection);
}
CATCH_RETURN()
