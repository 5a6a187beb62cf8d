#include "mapservice/Quorvel.h"
#include "mapservice/ServiceCacheFolder.h"

namespace
{

// Such a connection is to find out anew whether its server wants credentials.
void ForgetAnonymousSetting(IServerObjectName* name)
{
    const auto properties = ConnectionPropertiesOf(name);
    const Variant anonymous = PropertyOf(properties, L"ANONYMOUS");
    const Variant check = PropertyOf(properties, L"checkForAuthentication");
    if (anonymous.vt != VT_BOOL || anonymous.boolVal || check.vt != VT_BOOL || !check.boolVal)
        return;
    properties->RemoveProperty(BString(L"ANONYMOUS"));
    Get(name, &IServerObjectName::get_ConnectionName)->put_ConnectionProperties(properties);
}

} // namespace

HRESULT Quorvel::Save(IStream* stream, BOOL clearDirty) noexcept
try
{
    StreamWriter out(stream, clearDirty);
    if (!out.WriteVersion(quorvelSaveVersions))
        return out.Result();
    const short version = out.VersionFrom(quorvelSaveVersions);
    if (version <= 6 && mapName_.empty())
        TakeMapNameForOldDocument();

    out << name_ << filePath_ << mapName_ << serverObjectName_;
    out << visible_ << showPointText_ << cacheFlag_ << minimumScale_ << maximumScale_ << position_;
    out << transparency_ << contrast_ << brightness_ << effectsFlag_;
    sublayers_.SaveChildren(out);
    out << transparentColor_ << compositeFlag_ << description_ << previousMinimumScale_ << previousMaximumScale_;
    SaveExtensions(out);
    if (version >= 6)
        sublayers_.SaveHiddenIds(out);
    if (version >= 10)
        out << short{0} << resamplingType_ << localCacheMode_ << checkCachedInfo_;
    if (version >= 13)
        out << mapBackgroundColor_ << ImageFormat() << useTime_ << timeInterval_ << timeIntervalUnits_;
    if (version >= 14)
        out << hasLiveData_;
    return out.Result();
}
CATCH_RETURN()

// Older documents must name their map.
void Quorvel::TakeMapNameForOldDocument()
{
    const BString property(L"MapNameFor92");
    if (const auto properties = ConnectionPropertiesOf(serverObjectName_))
    {
        mapName_ = TextOf(PropertyOf(properties, property));
        properties->RemoveProperty(property);
    }
}

HRESULT Quorvel::Load(IStream* stream) noexcept
try
{
    StreamReader in(stream);
    const short version = in.ReadVersion(newestQuorvelVersion);
    RETURN_IF_FAILED(in.Result());
    sublayers_.Clear();
    sublayers_.SetHiddenIds({});
    ForgetMap();

    in >> name_ >> filePath_ >> mapName_ >> serverObjectName_;
    RETURN_IF_FAILED(in.Result());
    const bool connected = ConnectAfterLoad();

    in >> visible_ >> showPointText_ >> cacheFlag_ >> minimumScale_ >> maximumScale_ >> position_;
    in >> transparency_ >> contrast_ >> brightness_ >> effectsFlag_;
    sublayers_.Clear();
    sublayers_.LoadChildren(in);
    RETURN_IF_FAILED(in.Result());
    const bool heldSublayers = !sublayers_.All().empty();
    BindLoadedSublayers();
    const MapImageFormat format = LoadLaterFields(in, version);
    RETURN_IF_FAILED(in.Result());

    if (!heldSublayers && connected && mapServer_)
        InitFromServerKeepingLoadedSettings(version);
    SetUpCacheDrawing();
    RETURN_IF_FAILED(WriteCacheInfoFile());
    formatOwner_.clear();
    imageType_->put_Format(format);
    if (mapServer_)
        GetSupportedImageFormats();
    return S_OK;
}
CATCH_RETURN()

// A service that cannot be reached is no failure: the layer goes on with what its cache folder knows, if anything.
bool Quorvel::ConnectAfterLoad()
{
    ForgetAnonymousSetting(serverObjectName_);
    ChooseLocalCacheFolder();
    ReadCacheInfoFile(String(mapName_));
    if (mapName_.empty() && serverObjectName_)
        ServerConnect(serverObjectName_, nullptr);

    if (GetMapServer(true) && !map_.info)
        mapServer_->GetMapInfo(BString(mapName_), &map_.info);
    else if (!mapServer_ && !filePath_.empty())
        ConnectToMapFile(BString(filePath_), BString(mapName_));

    valid_ = map_.info != nullptr;
    if (valid_)
        InitFromStoredInfo();
    if (mapServer_ && !map_.tileCacheInfo)
        ReadTileCacheInfo();
    return valid_;
}

void Quorvel::BindLoadedSublayers()
{
    for (const auto& sublayer : sublayers_.All())
    {
        sublayer->put_ParentLayer(this);
        sublayer->putref_MapServer(mapServer_);
    }
    RebuildSublayers();
}

// Gives the image format that was saved.
MapImageFormat Quorvel::LoadLaterFields(StreamReader& in, short version)
{
    in >> transparentColor_;
    for (int obsoleteList = 0; version < 4 && obsoleteList < 2; ++obsoleteList)
    {
        in.Read<long>();
        ReadLongArray(in);
    }
    in >> compositeFlag_;
    if (version >= 2)
        in >> description_;
    if (description_.empty())
        description_ = TryGet(map_.info, &IMapServerInfo::get_Description);
    if (version == 2)
        in.Read<short>();
    if (version >= 3)
        in >> previousMinimumScale_ >> previousMaximumScale_;
    if (version >= 5 && LoadExtensions(in))
        SetCopyrightText(String(copyrightText_));
    if (version >= 6)
        sublayers_.SetHiddenIds(ReadLongArray(in));
    if (version >= 7)
        in.Read<short>();
    if (version >= 8)
        in >> resamplingType_;
    if (version >= 9)
        in >> localCacheMode_;
    if (version >= 10)
        in >> checkCachedInfo_;
    MapImageFormat format = MapImageFormat::None;
    if (version >= 11)
        in >> mapBackgroundColor_ >> format;
    if (version >= 12)
        in >> useTime_ >> timeInterval_;
    if (version >= 13)
        in >> timeIntervalUnits_;
    if (version >= 14)
        in >> hasLiveData_;
    return format;
}

// Makes the sublayers of a document that held none, as a connection does. The map's own settings are for layers that
// the user has not yet changed: those that the stream held stay.
void Quorvel::InitFromServerKeepingLoadedSettings(short version)
{
    std::vector<std::function<void()>> restore;
    const auto keep = [&restore](auto& field) {
        restore.push_back([&field, value = field]() mutable { field = std::move(value); });
    };
    keep(transparentColor_);
    keep(description_);
    if (version >= 3)
    {
        keep(previousMinimumScale_);
        keep(previousMaximumScale_);
    }
    if (version >= 11)
        keep(mapBackgroundColor_);
    if (version >= 12)
    {
        keep(useTime_);
        keep(timeInterval_);
    }
    if (version >= 13)
        keep(timeIntervalUnits_);
    if (version >= 14)
        keep(hasLiveData_);

    InitFromServer(mapName_);
    for (const auto& put : restore)
        put();
}
