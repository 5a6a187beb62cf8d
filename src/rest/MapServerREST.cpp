/*
 * Answers the host's questions about one map service and fetches its tiles. The address comes in
 * through put_URL; the getters then call GetServiceInfo when they need the description and keep
 * the extents, spatial reference and cache info that they read from it. Tiles take a path of their
 * own, from the four public tile methods through GetTile to DownloadTile, which may run on several
 * threads at once.
 */
#include "rest/MapServerREST.h"

#include "platform/GeometryJson.h"
#include "platform/Images.h"
#include "platform/MapJson.h"

// Tells the connection that the server object is no longer used, provided that both a name and a
// connection were set. An exception must not leave a noexcept function, as it would end the
// process.
void MapServerREST::FinalRelease() noexcept
try
{
    const auto connection = As<IServerObjectConnection>(connection_);
    if (const auto name = As<IServerObjectName>(serverObjectName_); name && connection)
    {
        connection->ReleaseServerObject(BString(Get(name, &IServerObjectName::get_Name)),
                                        BString(Get(name, &IServerObjectName::get_Type)));
    }
}
catch (...)
{
    // Nobody is left to tell.
}

HRESULT MapServerREST::putref_ServerObjectName(IName* name) noexcept
{
    if (!name)
        return E_POINTER;
    // The name is stored as an IName but has to support IServerObjectName as well, because
    // FinalRelease asks for that interface to get the name and type.
    return As<IServerObjectName>(name) ? Store(serverObjectName_, name) : E_INVALIDARG;
}

HRESULT MapServerREST::get_RequestHandler(IRequestHandler** handler) noexcept
try
{
    RETURN_IF_FAILED(ClearOut(handler));
    // Comes before sender_ is read, so that the host is given a handler that has been set up.
    SetUpRequestHandler();
    return Answer(handler, As<IRequestHandler>(sender_));
}
CATCH_RETURN()

HRESULT MapServerREST::putref_RequestHandler(IUnknown* handler) noexcept
{
    return Store(sender_, As<IRequestSender>(handler));
}

HRESULT MapServerREST::put_URL(BSTR url) noexcept
try
{
    if (!url)
        return E_POINTER;
    // Has to come first, since serviceUrl_ is taken from the parsed result.
    parsedUrl_.ParseURLInfo(url);
    serviceUrl_ = parsedUrl_.serviceURL;
    CheckFederation();
    return S_OK;
}
CATCH_RETURN()

HRESULT MapServerREST::putref_Connection(IUnknown* connection) noexcept
{
    return connection ? Store(connection_, connection) : E_INVALIDARG;
}

HRESULT MapServerREST::get_ServiceJSON(IJSONObject** description) noexcept
{
    RETURN_IF_FAILED(ClearOut(description));
    RETURN_IF_FAILED(GetServiceInfo());
    return Answer(description, serviceDescription_);
}

HRESULT MapServerREST::get_FullExtent(IEnvelope** extent) noexcept
{
    return AnswerExtent(L"fullExtent", fullExtent_, extent);
}

HRESULT MapServerREST::get_InitialExtent(IEnvelope** extent) noexcept
{
    return AnswerExtent(L"initialExtent", initialExtent_, extent);
}

// Serves both extents: key names the member of the description, and held is the field that keeps
// the result. The description is read while held is empty; later calls are answered from the
// field.
HRESULT MapServerREST::AnswerExtent(TextView key, ComPtr<IEnvelope>& held, IEnvelope** extent) noexcept
try
{
    RETURN_IF_FAILED(ClearOut(extent));
    if (!held)
    {
        RETURN_IF_FAILED(GetServiceInfo());
        if (const auto json = Json::Object(serviceDescription_, key))
            RETURN_IF_FAILED(Create<IJSONGeometryConverter>(CLSID_JSONGeometryConverter)->ToEnvelope(json, &held));
        // An extent that came without a spatial reference is given the one of the service.
        if (held && !SpatialReferenceOf(held))
            held->Project(TryGet(this, &IMapServerRESTImpl::get_SpatialReference));
    }
    // The host gets a clone, so changes that it makes do not reach the held extent.
    return Answer(extent, CloneAs<IEnvelope>(held));
}
CATCH_RETURN()

HRESULT MapServerREST::get_SpatialReference(ISpatialReference** spatialReference) noexcept
try
{
    RETURN_IF_FAILED(ClearOut(spatialReference));
    if (spatialReference_)
        return Answer(spatialReference, CloneAs<ISpatialReference>(spatialReference_));

    RETURN_IF_FAILED(GetServiceInfo());
    const auto json = Json::Object(serviceDescription_, L"spatialReference");
    // A description without a spatial reference gives success and a null answer, so callers have
    // to check for null.
    if (!json)
        return S_OK;
    const auto converter = Create<IJSONGeometryConverter>(CLSID_JSONGeometryConverter);
    const HRESULT result = converter->ToSpatialReference(json, &spatialReference_);
    // The converter's result is passed on only if it produced no reference.
    return spatialReference_ ? Answer(spatialReference, spatialReference_) : result;
}
CATCH_RETURN()

HRESULT MapServerREST::GetCacheInfo() noexcept
try
{
    // While cacheInfo_ is empty, each call tries again, so an earlier failure is not final.
    if (cacheInfo_)
        return S_OK;
    RETURN_IF_FAILED(GetServiceInfo());
    const auto tileInfo = Json::Object(serviceDescription_, L"tileInfo");
    // Both parts are needed: singleFusedMapCache must be true, with a missing value taken as
    // false, and tileInfo must be present.
    if (!Json::Boolean(serviceDescription_, L"singleFusedMapCache").value_or(false) || !tileInfo)
        return E_FAIL;
    return JSONDeserializerPlexa::ToICacheInfo(tileInfo, &cacheInfo_);
}
CATCH_RETURN()

HRESULT MapServerREST::get_HasCache(BSTR, VARIANT_BOOL* hasCache) noexcept
{
    // Any failure to get the cache info, including a failed request for the description, is
    // reported as having no cache.
    return hasCache ? Answer(hasCache, SUCCEEDED(GetCacheInfo())) : E_FAIL;
}

HRESULT MapServerREST::get_HasSingleFusedCache(BSTR mapName, VARIANT_BOOL* hasCache) noexcept
{
    // Its result can be dropped, as get_HasCache checks the pointer before writing to it.
    get_HasCache(mapName, hasCache);
    return S_OK;
}

HRESULT MapServerREST::get_CacheInfo(BSTR, ITileCacheInfo** tiling) noexcept
{
    RETURN_IF_FAILED(ClearOut(tiling));
    RETURN_IF_FAILED(GetCacheInfo());
    // GetCacheInfo has succeeded at this point, which is what allows cacheInfo_ to be used without
    // a check.
    return cacheInfo_->get_TileCacheInfo(tiling);
}

HRESULT MapServerREST::get_CacheInfoItem(BSTR, ITileImageInfo** images) noexcept
{
    RETURN_IF_FAILED(ClearOut(images));
    RETURN_IF_FAILED(GetCacheInfo());
    return cacheInfo_->get_TileImageInfo(images);
}

HRESULT MapServerREST::GetMapTile(BSTR, long level, long row, long column, SAFEARRAY** tile) noexcept
{
    return GetTile(level, row, column, tile);
}

HRESULT MapServerREST::GetLayerTile(BSTR, long, long level, long row, long column, SAFEARRAY** tile) noexcept
{
    // The map name and layer id are dropped, because the single cache holds the tiles of all
    // layers together.
    return GetTile(level, row, column, tile);
}

HRESULT MapServerREST::GetMapTileEx(BSTR, long level, long row, long column, long, SAFEARRAY** tile) noexcept
{
    return GetTile(level, row, column, tile);
}

HRESULT MapServerREST::GetLayerTileEx(BSTR, long, long level, long row, long column, long, SAFEARRAY** tile) noexcept
{
    return GetTile(level, row, column, tile);
}

HRESULT MapServerREST::DownloadTile(BSTR url, IUnknown** body)
{
    ComPtr<IPropertySet> properties;
    {
        // The lock covers just the work on the shared sender_. It is released before the download,
        // so a slow tile does not hold up the others.
        const std::lock_guard lock(tileLock_);
        SetUpRequestHandler();
        properties = TryGet(As<IRequestHandler>(sender_), &IRequestHandler::get_ConnectionProperties);
    }
    auto sender = tileSenders_.Borrow();
    // Handed over for each tile, so that a sender from the pool does not go on with the properties
    // of an earlier download.
    RETURN_IF_FAILED((*sender)->putref_ConnectionProperties(properties.Get()));
    return (*sender)->Download(url, body);
}

HRESULT MapServerREST::GetTile(long level, long row, long column, SAFEARRAY** tile) noexcept
try
{
    RETURN_IF_FAILED(ClearOut(tile));
    // Binds to one of the two members without a copy; serviceUrl_ is used while no separate tile
    // address is set.
    const String& base = tileBaseUrl_.empty() ? serviceUrl_ : tileBaseUrl_;
    ComPtr<IUnknown> body;
    // The level comes first, then row before column: level 3, row 5, column 7 ends in
    // "/tile/3/5/7".
    RETURN_IF_FAILED(DownloadTile(BString(Format(L"%s/tile/%ld/%ld/%ld", base, level, row, column)), &body));

    // These tiles never expire, so an error page must not pass for one.
    const auto bytes = TryGet(As<IMemoryBlobStreamVariant>(body), &IMemoryBlobStreamVariant::ExportToVariant);
    // A sparse cache answers with nothing at all, as with "not found", for a tile that it does not hold.
    if (BytesOf(bytes).empty())
        return E_SERVICE_NOT_FOUND;
    // Empty answers have already left above with their own error, so this catches content that is
    // not a known kind of image.
    if (EncodingOf(BytesOf(bytes)) == ImageEncoding::Unknown)
        return Fail(E_FAIL, L"the service's answer is not a tile");
    return Answer(tile, BytesOf(bytes));
}
CATCH_RETURN()
