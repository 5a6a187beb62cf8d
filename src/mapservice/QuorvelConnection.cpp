#include "framework/RegistryPaths.h"
#include "mapservice/Quorvel.h"
#include "platform/Files.h"

namespace
{

ComPtr<IMapServer> OpenMapFile(BSTR path)
{
    const bool isDefinition = ContainsNoCase(path, L".msd");
    const auto server = Create<IMapServer>(isDefinition ? CLSID_MapServerDefinitionFile : CLSID_MapServerDocumentFile);
    if (const auto init = As<IMapServerInit>(server); init && isDefinition)
    {
        const auto properties = Create<IPropertySet>(CLSID_PropertySet);
        SetProperty(properties, L"FilePath", TextView(path));
        if (const auto mode =
                RegOpenKeyMapped(HKEY_CURRENT_USER, L"SOFTWARE\\TOLM\\MapServer").ReadText(L"AntialiasingMode"))
            SetProperty(properties, L"AntialiasingMode", *mode);
        init->Init(properties);
        return server;
    }
    const auto document = As<IMapServerDocument>(server);
    ThrowIfFailed(document ? document->Open(path) : E_FAIL);
    return server;
}

} // namespace

HRESULT Quorvel::ConnectToMapFile(BSTR path, BSTR mapName) noexcept
try
{
    serverObjectName_ = nullptr;
    ForgetMap();
    mapServer_ = OpenMapFile(path);
    filePath_ = path;
    return InitFromServer(mapName);
}
CATCH_RETURN()

HRESULT Quorvel::ServerConnect(IServerObjectName* name, BSTR mapName) noexcept
try
{
    mapServer_ = nullptr;
    serverObjectName_ = name;
    connectionFailed_ = false;
    if (!As<IName>(name))
        return E_POINTER;

    ForgetMap();
    filePath_.clear();
    ChooseLocalCacheFolder();
    ReadCacheInfoFile(mapName);
    if (const HRESULT opened = OpenMapServer(); FAILED(opened))
    {
        InitFromCacheInfoFile();
        return opened;
    }
    ReadCapabilities();
    RETURN_IF_FAILED(InitFromServer(map_.loadedFromCacheFile ? mapName_ : mapName));
    return map_.hasMapCache || HasCacheInfoFile() ? S_OK : S_FALSE;
}
CATCH_RETURN()

HRESULT Quorvel::ConnectWithProperties(IPropertySet* properties) noexcept
try
{
    serverObjectName_ = nullptr;
    filePath_.clear();
    ForgetMap();
    map_.identifyAllowed = false;

    ComPtr<IUnknown> object;
    RETURN_IF_FAILED(Create<IServerObjectFactory>(CLSID_ServerObjectFactory)->CreateServerObject(properties, &object));
    const auto init = As<IMapServerInit>(object);
    if (!init)
        return E_UNEXPECTED;
    RETURN_IF_FAILED(init->Init(properties));

    const Variant hide = PropertyOf(properties, L"HideSubLayers");
    map_.hideSublayers = hide.vt == VT_BOOL && hide.boolVal;
    formatOwner_.clear();
    imageType_->put_Format(ImageFormatNamed(PropertyText(properties, L"ImageFormat")));
    mapServer_ = As<IMapServer>(object);
    return InitFromServer({});
}
CATCH_RETURN()

HRESULT Quorvel::Connect(IName* name, VARIANT_BOOL* connected) noexcept
try
{
    ClearOut(connected);
    const auto given = As<IServerObjectName>(name);
    if (name && !given)
        return E_INVALIDARG;

    sublayers_.Clear();
    const bool otherService = given && !IsSameObject(given, serverObjectName_);
    if (otherService)
    {
        // The old server, which may be why the user turns to another, is asked nothing more.
        mapServer_ = nullptr;
        if (serverObjectName_ && !EqualsNoCase(TryGet(serverObjectName_, &IServerObjectName::get_Name),
                                               TryGet(given, &IServerObjectName::get_Name)))
            mapName_.clear();
        serverObjectName_ = given;
    }
    localCacheMode_ = LocalCacheMode::Keep;
    map_.hasMapCache = VARIANT_FALSE;
    // The old service's file serves its other layers and documents.
    if (!otherService)
        RETURN_IF_FAILED(RefreshCache());

    const HRESULT result = ServerConnect(serverObjectName_, BString(mapName_));
    Answer(connected, SUCCEEDED(result));
    return result;
}
CATCH_RETURN()

HRESULT Quorvel::ReleaseConnections() noexcept
try
{
    for (const auto& sublayer : sublayers_.ShownDescendants())
        sublayer->Disconnect();
    ServerConnect(nullptr, nullptr);
    return S_OK;
}
CATCH_RETURN()

// The sublayers stay until others take their place, so that a layer that fails to connect still saves its settings.
void Quorvel::ForgetMap() noexcept
{
    if (!map_.cachingAllowed)
        localCacheMode_ = LocalCacheMode::Keep;
    valid_ = false;
    mapServer_ = nullptr;
    map_ = {};
    tiles_ = {};
    images_.Clear();
}

// A service that has failed to open is not asked again until it is forced, or the layer connects anew.
IMapServer* Quorvel::GetMapServer(bool force)
{
    if (!mapServer_ && serverObjectName_ && (force || !connectionFailed_))
    {
        const HRESULT result = OpenMapServer();
        secured_ |= result == E_SERVICE_ACCESS_DENIED;
        connectionFailed_ = FAILED(result);
        ReadCapabilities();
    }
    return mapServer_;
}

HRESULT Quorvel::OpenMapServer()
{
    const auto name = As<IName>(serverObjectName_);
    ComPtr<IUnknown> opened;
    RETURN_IF_FAILED(name ? name->Open(&opened) : E_FAIL);
    mapServer_ = As<IMapServer>(opened);
    return mapServer_ ? S_OK : Fail(E_FAIL, L"the service is no map server");
}

void Quorvel::ReadCapabilities()
{
    const auto name = As<IServerObjectName2>(serverObjectName_);
    if (!name)
        return;
    map_.capabilities = Join(DelimitedList(TryGet(name, &IServerObjectName2::get_Capabilities)), L",");
    if (!map_.capabilities.empty())
        map_.identifyAllowed = ContainsNoCase(map_.capabilities, L"query");
}

HRESULT Quorvel::InitFromServer(String mapName)
{
    valid_ = false;
    if (!mapServer_)
        return E_FAIL;
    mapName_ = mapName.empty() ? Get(mapServer_, &IMapServer::get_DefaultMapName) : mapName;
    if (!Get(this, &IQuorvelImpl::get_MapServerInfo))
        return E_FAIL;
    InitFromStoredInfo();
    if (name_.empty() && !filePath_.empty())
        name_ = Concat(FileSystemPath::BaseName(filePath_), L' ', mapName_);
    else if (name_.empty())
        name_ = serverObjectName_ ? Get(serverObjectName_, &IServerObjectName::get_Name) : mapName_;

    if (!map_.tileCacheInfo)
        ReadTileCacheInfo();
    sublayers_.Clear();
    if (!map_.hideSublayers)
        RebuildSublayers();
    ReadMapSettings();

    RETURN_IF_FAILED(WriteCacheInfoFile());
    // A layer whose tiles cannot be set up draws images.
    SetUpCacheDrawing();
    GetSupportedImageFormats();
    dirty_ = true;
    valid_ = true;
    return S_OK;
}

// Without its server the layer draws what the service's cache folder knows, as a document loaded now would.
void Quorvel::InitFromCacheInfoFile()
{
    if (!map_.loadedFromCacheFile)
        return;
    InitFromStoredInfo();
    if (name_.empty())
        name_ = Get(serverObjectName_, &IServerObjectName::get_Name);
    sublayers_.Clear();
    if (!map_.hideSublayers)
        RebuildSublayers();
    ReadMapSettings();
    valid_ = SetUpCacheDrawing() == S_OK;
}

// What a document does not keep of the map.
void Quorvel::InitFromStoredInfo()
{
    const auto defaults = Get(map_.info, &IMapServerInfo::get_DefaultMapDescription);
    const auto area = Get(defaults, &IMapRequestDescription::get_MapArea);
    map_.fullExtent = Get(map_.info, &IMapServerInfo::get_FullExtent);
    map_.defaultExtent = CloneAs<IEnvelope>(TryGet(area, &IMapArea::get_Extent));
    map_.reference = CloneAs<ISpatialReference>(Get(defaults, &IMapRequestDescription::get_SpatialReference));
    CliptToSRDomainExtent(map_.defaultExtent, map_.reference);
    SetCopyrightText(TryGet(As<IMapServerInfoCopyright>(map_.info), &IMapServerInfoCopyright::get_CopyrightText));

    mapArea_->putref_Extent(map_.defaultExtent);
    mapRequest_->putref_MapArea(mapArea_);
    mapRequest_->put_MapName(BString(mapName_));
    mapRequest_->putref_LayerDescriptions(Get(defaults, &IMapRequestDescription::get_LayerDescriptions));
    imageType_->put_ReturnKind(map_.imageReturnKind);
}

// What the map starts the layer with, and the user may then change.
void Quorvel::ReadMapSettings()
{
    description_ = Get(map_.info, &IMapServerInfo::get_Description);
    mapBackgroundColor_ = Get(map_.info, &IMapServerInfo::get_BackgroundColor);
    transparentColor_ = mapBackgroundColor_;

    const auto usesTime = [](const auto& sublayer) { return Get(sublayer, &ITimeData::get_UseTime) != 0; };
    useTime_ =
        ToVariantBool(TryGet(As<ITimeReferenceSource>(DefaultMapDescription()), &ITimeReferenceSource::get_TimeValue) ||
                      std::ranges::any_of(sublayers_.ShownDescendants(), usesTime));
    if (const auto time = As<IMapServiceTimeInfo>(map_.info))
    {
        time->get_DefaultTimeInterval(&timeInterval_);
        time->get_DefaultTimeIntervalUnits(&timeIntervalUnits_);
    }
    if (const auto live = As<IMapServerInfoLiveData>(map_.info))
        live->get_HasLiveData(&hasLiveData_);
    if (const auto scales = As<IMapServerInfoScales>(map_.info))
    {
        scales->get_MinimumScale(&previousMinimumScale_);
        scales->get_MaximumScale(&previousMaximumScale_);
    }
}

// Keeps the sublayers whose layers the map still has, and adds the missing ones.
void Quorvel::RebuildSublayers()
{
    if (const auto layerInfos = LayerInfosOf(map_.info))
        sublayers_.Rebuild(TopLevelLayerIds(layerInfos), {this, layerInfos, map_.capabilities, mapServer_, mapName_});
    UpdateSublayers();
}

void Quorvel::UpdateSublayers() noexcept
{
    for (const auto& sublayer : sublayers_.All())
        sublayer->SetDescriptionObjects(mapRequest_, imageDisplay_);
}
