// How a sublayer gets its parent and its server, and what it then reads from the server's layer info.
#include "mapservice/MapServerSublayerBase.h"

namespace
{

ComPtr<IServerLayerDescription> FindDefaultLayerDescription(IMapServerInfo* info, long layerId)
{
    const auto defaults = TryGet(info, &IMapServerInfo::get_DefaultMapDescription);
    const auto descriptions = TryGet(defaults, &IMapRequestDescription::get_LayerDescriptions);
    for (const auto& description : ElementsAs<IServerLayerDescription>(descriptions))
    {
        if (Get(description, &IServerLayerDescription::get_LayerId) == layerId)
            return description;
    }
    return nullptr;
}

} // namespace

HRESULT MapServerSublayerBase::Init(IArray* layerInfos, long layerId, IMapServer* server, BSTR mapName) noexcept
try
{
    searchFields_.reset();
    if (initialised_ && layerId == layerId_ && IsSameObject(server, mapServer_))
        return S_OK;
    mapServer_ = server;
    mapName_ = mapName;
    if (!layerInfos)
        return E_POINTER;
    const auto info = FindLayerInfo(layerInfos, layerId);
    if (!info)
        return E_INVALIDARG;

    layerInfo_ = info;
    layerId_ = layerId;
    initialised_ = true;
    ReadLayerInfo();
    ReadDefaultDescription();
    ReadLayerCacheFlag();
    RebuildChildren(layerInfos);
    fetchedLegend_ = nullptr;
    return S_OK;
}
CATCH_RETURN()

void MapServerSublayerBase::ReadLayerInfo()
{
    name_ = Get(layerInfo_, &IServerLayerInfo::get_Name);
    description_ = Get(layerInfo_, &IServerLayerInfo::get_Description);
    minimumScale_ = Get(layerInfo_, &IServerLayerInfo::get_MinimumScale);
    maximumScale_ = Get(layerInfo_, &IServerLayerInfo::get_MaximumScale);
    option1Supported_ = Get(layerInfo_, &IServerLayerInfo::get_SupportsOption1);
    option2Supported_ = Get(layerInfo_, &IServerLayerInfo::get_SupportsOption2);
    groupLayer_ = Get(layerInfo_, &IServerLayerInfo::get_IsGroup);
    displayField_ = ExpressionHelper::GetDisplayField(layerInfo_).value_or(L"");
    SetCopyrightText(TryGet(As<IServerLayerInfoCopyright>(layerInfo_), &IServerLayerInfoCopyright::get_CopyrightText));

    fullExtent_ = Get(layerInfo_, &IServerLayerInfo::get_Extent);
    if (fullExtent_)
    {
        layerExtent_ = CloneAs<IEnvelope>(fullExtent_);
        serverReference_ = CloneAs<ISpatialReference>(SpatialReferenceOf(fullExtent_));
        outputSpatialReference_ = CloneAs<ISpatialReference>(serverReference_);
    }

    const PopupType popup = TryGet(As<IServerLayerInfoPopup>(layerInfo_), &IServerLayerInfoPopup::get_PopupType);
    if (popup != PopupType::None)
        popupFlag_ = VARIANT_TRUE;
    if (popup == PopupType::Url || popup == PopupType::Html)
        popupValue_ = popup == PopupType::Url;
}

void MapServerSublayerBase::ReadDefaultDescription()
{
    const auto given = FindDefaultLayerDescription(MapServerInfo(), layerId_);
    if (!given)
    {
        option1_ = option1Supported_;
        option2_ = VARIANT_FALSE;
        return;
    }

    // A copy, so that the user's settings never become the map's defaults.
    layerDescription_ = CloneAs<IServerLayerDescription>(given);
    visible_ = Get(given, &IServerLayerDescription::get_Visible);
    option1_ = Get(given, &IServerLayerDescription::get_Option1);
    option2_ = Get(given, &IServerLayerDescription::get_Option2);
    layerDescriptionText_ = Get(given, &IServerLayerDescription::get_Text);
    time_ = TryGet(As<IServerLayerTimeOptions>(given), &IServerLayerTimeOptions::get_TimeOptions);
    definitionExpression_ = TryGet(As<IServerLayerDescriptionExpression>(given),
                                   &IServerLayerDescriptionExpression::get_DefinitionExpression);
}

void MapServerSublayerBase::ReadLayerCacheFlag()
{
    // With a tile cache info the parent sets the flag, from that info's list.
    if (As<ITiledMapServer2>(mapServer_) && TryGet(Parent(), &IQuorvelImpl2::get_TileCacheInfo))
        return;
    hasLayerCache_ = VARIANT_FALSE;
    const auto tiled = As<ITiledMapServer>(mapServer_);
    if (tiled && !ParentHasMapCache() && TryGet(Parent(), &IQuorvelImpl::get_HasMultiLayerCache))
        tiled->get_HasLayerCache(BString(mapName_), layerId_, &hasLayerCache_);
}

void MapServerSublayerBase::RebuildChildren(IArray* layerInfos)
{
    compositeFlag_ = ToVariantBool(!groupLayer_);
    if (!groupLayer_)
        return children_.Clear();
    const auto name = TryGet(As<IDataLayer>(parent_), &IDataLayer::get_DataSourceName);
    const String capabilities = TryGet(As<IServerObjectName2>(name), &IServerObjectName2::get_Capabilities);
    children_.Rebuild(GroupLayerIds(layerInfos, layerInfo_), {parent_, layerInfos, capabilities, mapServer_, mapName_});
}

// The settings that were loaded stay, as long as the id still stands for a layer of the same name.
HRESULT MapServerSublayerBase::LoadServerLayerInfo() noexcept
try
{
    if (initialised_)
        return S_OK;
    const auto layerInfos = parent_ && mapServer_ ? LayerInfosOf(MapServerInfo()) : nullptr;
    if (!layerInfos)
        return E_FAIL;
    BString mapName;
    parent_->GetConnectionInfo(nullptr, nullptr, &mapName);

    const String keptName = name_;
    const auto keptSettings = std::tuple(visible_, compositeFlag_, option1_, option2_, definitionExpression_);
    const bool supportedOption1 = option1Supported_;
    const auto keptExtent = fullExtent_;
    const LayerTimeOptions keptTime = time_;
    if (FAILED(Init(layerInfos, layerId_, mapServer_, mapName)) || name_ != keptName)
        return S_OK;

    std::tie(visible_, compositeFlag_, option1_, option2_, definitionExpression_) = keptSettings;
    if (option1Supported_ && !supportedOption1)
        option1_ = VARIANT_TRUE;
    if (keptExtent && !definitionExpression_.empty())
        fullExtent_ = keptExtent;
    if (HasTime())
        time_ = keptTime;
    time_.useTime = ToVariantBool(HasTime() && keptTime.useTime);
    time_.cumulative = ToVariantBool(HasTime() && keptTime.cumulative);
    return S_OK;
}
CATCH_RETURN()

HRESULT MapServerSublayerBase::SetDescriptionObjects(IMapRequestDescription* map,
                                                     IImageRequestDisplay* display) noexcept
{
    mapRequest_ = map;
    imageDisplay_ = display;
    for (const auto& child : children_.All())
        child->SetDescriptionObjects(map, display);
    return S_OK;
}

HRESULT MapServerSublayerBase::putref_MapServer(IMapServer* server) noexcept
try
{
    searchFields_.reset();
    mapServer_ = server;
    if (const auto info = FindLayerInfo(LayerInfosOf(MapServerInfo()), layerId_))
        layerInfo_ = info;
    for (const auto& child : children_.All())
        child->putref_MapServer(server);
    LoadServerLayerInfo();
    return S_OK;
}
CATCH_RETURN()

HRESULT MapServerSublayerBase::put_ParentLayer(IQuorvel* parent) noexcept
{
    parent_ = parent;
    for (const auto& child : children_.All())
        child->put_ParentLayer(parent);
    LoadServerLayerInfo();
    return S_OK;
}

HRESULT MapServerSublayerBase::Disconnect() noexcept
{
    fetchedLegend_ = nullptr;
    keptLegend_ = nullptr;
    return S_OK;
}

ComPtr<IMapServerInfo> MapServerSublayerBase::MapServerInfo() const
{
    return As<IMapServerInfo>(TryGet(Parent(), &IQuorvelImpl::get_MapServerInfo));
}
