#include "mapservice/Extents.h"
#include "mapservice/Quorvel.h"

namespace
{

bool IsInScaleRange(ILayer* layer, double scale)
{
    const double minimum = TryGet(layer, &ILayer::get_MinimumScale);
    return scale == 0 || (TryGet(layer, &ILayer::get_MaximumScale) <= scale && (minimum == 0 || scale <= minimum));
}

// Null when the sublayer fails: the others may still have something.
ComPtr<IArray> IdentifyIn(ILayer* sublayer, IDisplay* display, IGeometry* shape, ITrackCancel* cancel)
{
    ComPtr<IArray> found;
    if (const auto withDisplay = As<IIdentifyDisplay>(sublayer); withDisplay && display)
        withDisplay->Identify(display, shape, cancel, &found);
    else if (const auto withTracker = As<IIdentify2>(sublayer))
        withTracker->Identify(shape, cancel, &found);
    return found;
}

} // namespace

HRESULT Quorvel::GetConnectionInfo(IServerObjectName** name, BSTR* filePath, BSTR* mapName) noexcept
{
    Answer(name, serverObjectName_);
    RETURN_IF_FAILED(filePath ? Answer(filePath, filePath_) : S_OK);
    return mapName ? Answer(mapName, mapName_) : S_OK;
}

HRESULT Quorvel::putref_DataSourceName(IName* name) noexcept
{
    const auto given = As<IServerObjectName>(name);
    return given ? Store(serverObjectName_, given) : E_INVALIDARG;
}

HRESULT Quorvel::get_DataSourceSupported(IName* name, VARIANT_BOOL* supported) noexcept
{
    RETURN_IF_FAILED(Answer(supported, As<IServerObjectName>(name) != nullptr));
    return E_NOTIMPL;
}

HRESULT Quorvel::ClearCredentials(VARIANT_BOOL) noexcept
try
{
    if (!serverObjectName_)
        return E_FAIL;
    const auto connection = Get(serverObjectName_, &IServerObjectName::get_ConnectionName);
    const auto properties = Get(connection, &IServerConnectionName::get_ConnectionProperties);
    SetProperty(properties, L"USER", L"");
    SetProperty(properties, L"PASSWORD", L"");
    SetProperty(properties, L"HIDEUSERPROPERTY", true);
    connection->put_ConnectionProperties(properties);
    return serverObjectName_->putref_ConnectionName(connection);
}
CATCH_RETURN()

HRESULT Quorvel::get_IsSecured(VARIANT_BOOL* secured) noexcept
try
{
    RETURN_IF_FAILED(ClearOut(secured));
    return serverObjectName_ ? Answer(secured, secured_ || !UserName().empty()) : E_FAIL;
}
CATCH_RETURN()

HRESULT Quorvel::get_MapServerInfo(IUnknown** answer) noexcept
try
{
    RETURN_IF_FAILED(ClearOut(answer));
    if (!map_.info)
        RETURN_IF_FAILED(GetMapServer() ? mapServer_->GetMapInfo(BString(mapName_), &map_.info) : E_FAIL);
    return Answer(answer, map_.info);
}
CATCH_RETURN()

ComPtr<IMapRequestDescription> Quorvel::DefaultMapDescription() const
{
    return TryGet(map_.info, &IMapServerInfo::get_DefaultMapDescription);
}

HRESULT Quorvel::get_ServerLegendInfos(IUnknown** infos) noexcept
try
{
    constexpr double patchHeight = 16.6625;
    constexpr double patchWidth = 33.3325;
    constexpr double usualDpi = 96;

    RETURN_IF_FAILED(ClearOut(infos));
    if (!map_.legendInfos && GetMapServer())
    {
        const auto type = Create<IImageRequestType>(CLSID_ImageRequestType);
        type->put_Format(MapImageFormat::Bmp);
        type->put_ReturnKind(ImageReturnKind::Data);
        const auto patch = Create<ILegendPatchSettings>(CLSID_LegendPatchSettings);
        const double dpi = TryGet(imageDisplay_, &IImageRequestDisplay::get_Resolution);
        patch->put_Height(patchHeight);
        patch->put_Width(patchWidth);
        patch->put_Resolution(dpi > 0 ? dpi : usualDpi);
        RETURN_IF_FAILED(mapServer_->GetMapLegend(BString(mapName_), patch, type, &map_.legendInfos));
    }
    return map_.legendInfos ? Answer(infos, map_.legendInfos) : E_FAIL;
}
CATCH_RETURN()

HRESULT Quorvel::Identify(IGeometry* shape, ITrackCancel* cancel, IArray** results) noexcept
{
    return Identify(nullptr, shape, cancel, results);
}

HRESULT Quorvel::Identify(IDisplay* display, IGeometry* shape, ITrackCancel* cancel, IArray** results) noexcept
try
{
    RETURN_IF_FAILED(ClearOut(results));
    if (display)
        Get(display, &IDisplay::get_DisplayTransformation)->get_ScaleRatio(&identifyScale_);

    std::vector<ComPtr<IUnknown>> found;
    for (const auto& sublayer : Sublayers(sublayers_.Shown()))
    {
        if (IsCancelled(cancel))
            break;
        if (Get(sublayer, &ILayer::get_Visible) && IsInScaleRange(sublayer, identifyScale_))
            std::ranges::move(ElementsOf(IdentifyIn(sublayer, display, shape, cancel)), std::back_inserter(found));
    }
    return Answer(results, MakeArray(found));
}
CATCH_RETURN()

HRESULT Quorvel::get_HasTimeInfo(VARIANT_BOOL* hasTime) noexcept
try
{
    RETURN_IF_FAILED(ClearOut(hasTime));
    if (!MapServerInfo())
        return E_PENDING;
    const auto isTimed = [](const auto& layer) { return TryGet(layer, &IMapLayerTimeInfo::get_HasTime) != 0; };
    return Answer(hasTime, std::ranges::any_of(ElementsAs<IMapLayerTimeInfo>(LayerInfosOf(map_.info)), isTimed));
}
CATCH_RETURN()

HRESULT Quorvel::put_UseTime(VARIANT_BOOL use) noexcept
{
    if (std::exchange(useTime_, use) != use)
        images_.Clear();
    return S_OK;
}

HRESULT Quorvel::get_TimeReference(IUnknown** reference) noexcept
{
    RETURN_IF_FAILED(ClearOut(reference));
    if (!MapServerInfo())
        return E_PENDING;
    return Answer(reference,
                  TryGet(As<ITimeReferenceSource>(DefaultMapDescription()), &ITimeReferenceSource::get_TimeReference));
}

HRESULT Quorvel::get_TimeExtent(ITimeExtent** extent) noexcept
try
{
    RETURN_IF_FAILED(ClearOut(extent));
    const auto whole = TryGet(As<IMapServiceTimeInfo>(MapServerInfo()), &IMapServiceTimeInfo::get_FullTimeExtent);
    return Answer(extent, TimeExtentIn(whole, As<ITimeReference>(TryGet(this, &ITimeData::get_TimeReference))));
}
CATCH_RETURN()
