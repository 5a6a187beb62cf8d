#include "mapservice/Quorvel.h"
#include "mapservice/ServiceCacheFolder.h"
#include "platform/Files.h"

namespace
{

TextView ExtensionOf(MapImageFormat format)
{
    using enum MapImageFormat;
    if (format == Png8 || format == Png24 || format == Png32)
        return L".png";
    return format == Bmp ? L".bmp" : format == Jpg ? L".jpg" : format == Gif ? L".gif" : L"";
}

// The address comes from the server and the extension goes into a file name, so only a plain one is taken.
String ExtensionOf(TextView url)
{
    constexpr size_t longestExtension = 4;
    const String path = WithoutQuery(url);
    const TextView tail = TextView(path).substr(path.rfind(L'.') + 1);
    const bool plain = Contains(path, L".") && !tail.empty() && tail.size() <= longestExtension &&
                       std::ranges::all_of(tail, [](wchar_t c) { return c < 128 && iswalnum(c); });
    return Concat(L'.', plain ? tail : L"png");
}

std::optional<bool> AlphaModeFor(MapImageFormat format)
{
    if (format == MapImageFormat::Jpg)
        return false;
    return ExtensionOf(format) == L".png" || format == MapImageFormat::Gif ? std::optional(true) : std::nullopt;
}

// Shows a message for as long as it lives.
class ShownMessage
{
public:
    ShownMessage(IUnknown* status, TextView text) : indicator_(As<IProgressIndicator>(status))
    {
        if (!indicator_)
            return;
        const BString message(text);
        indicator_->Show();
        indicator_->put_Message(message);
    }

    ~ShownMessage()
    {
        if (!indicator_)
            return;
        indicator_->put_Message(nullptr);
        indicator_->Hide();
    }

private:
    const ComPtr<IProgressIndicator> indicator_;
};

} // namespace

HRESULT Quorvel::Draw(long phase, IDisplay* display, ITrackCancel* cancel) noexcept
try
{
    if (!display)
        return E_POINTER;
    if (!visible_ || !valid_ || phase != geographyPhase)
        return S_OK;

    const HRESULT cached = DrawFromCache(display, cancel);
    if (cached == S_OK)
        return S_OK;
    if (SUCCEEDED(cached) || !cancel)
        return DrawDynamicImage(display, cancel);

    // The cache folder may have been deleted. The second attempt has no tracker, and so is the last.
    ClearImageCache();
    ChooseLocalCacheFolder();
    RETURN_IF_FAILED(SetUpCacheDrawing());
    RETURN_IF_FAILED(RefreshCacheInfoFile());
    return Draw(geographyPhase, display, nullptr);
}
CATCH_RETURN()

HRESULT Quorvel::DrawDynamicImage(IDisplay* display, ITrackCancel* cancel)
{
    ShowStatusText(cancel, IDS_REQUESTING_DATA);
    ImageView view = WholeView(display);
    if (view.IsEmpty())
        return S_OK;
    images_.SettleSize(view, display);
    const HRESULT fetched = FetchMapImage(view, display, cancel);
    if (FAILED(fetched))
        return E_FAIL;
    ShowStatusText(cancel, IDS_DOWNLOADING);
    // After a cancelled fetch the open image is still that of an earlier view.
    if (fetched == S_FALSE || IsCancelled(cancel))
        return S_OK;

    ShowStatusText(cancel, IDS_RENDERING);
    images_.Blend(display, view, transparency_);
    display->FinishDrawing(nullptr);
    drawingPropsChanged_ = VARIANT_FALSE;
    return S_OK;
}

// Leaves the view's image open. One that arrives after a cancel is kept for the next draw.
HRESULT Quorvel::FetchMapImage(const ImageView& view, IDisplay* display, ITrackCancel* cancel) noexcept
try
{
    BuildImageRequest(display, view);
    String path = images_.Find(view);
    if (path.empty())
        path = RequestImage(view, cancel);

    const ShownMessage message(status_, Concat(mapName_, L":  ", LoadText(IDS_LOADING_IMAGE)));
    if (IsCancelled(cancel))
        return S_FALSE;
    images_.Open(path, AlphaModeFor(ImageFormat()));
    return S_OK;
}
CATCH_RETURN()

void Quorvel::BuildImageRequest(IDisplay* display, const ImageView& view)
{
    mapRequest_->putref_TransparentColor(transparentColor_);
    mapArea_->putref_Extent(view.envelope);
    mapRequest_->putref_MapArea(mapArea_);
    imageDisplay_->put_Height(view.imageSize.cy);
    imageDisplay_->put_Width(view.imageSize.cx);
    imageDisplay_->put_Resolution(view.dpi);
    if (!Get(this, &IQuorvelImpl::get_MapServerInfo))
        throw ComFailure{E_UNEXPECTED};

    auto background =
        TryGet(As<IMapRequestBackground>(DefaultMapDescription()), &IMapRequestBackground::get_BackgroundSymbol);
    if (!background)
        background = Create<IFillSymbol>(CLSID_SimpleFillSymbol);
    background->put_Color(TryGet(this, &IQuorvel::get_MapBackgroundColor));
    Require<IMapRequestBackground>(mapRequest_)->putref_BackgroundSymbol(background);

    if (ProjectToServiceSpatialReference(map_.reference, SpatialReferenceOf(view.envelope), mapRequest_))
    {
        const auto transformation =
            Get(Require<IMapRequestTransformation>(mapRequest_), &IMapRequestTransformation::get_DatumTransformation);
        if (!IsSameObject(std::exchange(lastDatumTransformation_, transformation), transformation))
            images_.Clear();
    }

    const auto shown = useTime_ ? As<IDisplayTime>(display) : nullptr;
    const auto time = Require<IMapRequestTime>(mapRequest_);
    time->putref_TimeReference(TryGet(shown, &IDisplayTime::get_TimeReference));
    time->putref_TimeValue(TryGet(shown, &IDisplayTime::get_TimeValue));
    time->put_TimeRelation(TryGet(shown, &IDisplayTime::get_TimeRelation));
}

// The path of the image file; empty after a cancel.
String Quorvel::RequestImage(const ImageView& view, ITrackCancel* cancel)
{
    ComPtr<IUnknown> answer;
    ThrowIfFailed(SyncSublayers(mapRequest_, imageRequest_, &answer));
    const auto image = Require<IServerImage>(answer);
    ShowStatusText(cancel, IDS_DOWNLOADING);
    if (map_.imageReturnKind != ImageReturnKind::Data)
        return IsCancelled(cancel) ? String() : DownloadImageToFile(view, Get(image, &IServerImage::get_URL), cancel);

    const ByteArray bytes = Get(image, &IServerImage::get_Bytes);
    if (!bytes)
        throw ComFailure{Fail(E_FAIL, L"the server's answer holds no image")};
    return images_.Save(view, bytes.View(), L"Map", ExtensionOf(ImageFormat()));
}

String Quorvel::DownloadImageToFile(const ImageView& view, TextView url, ITrackCancel* cancel)
{
    if (url.empty())
        throw ComFailure{Fail(E_FAIL, L"the server's answer names no image")};
    const auto credentials =
        IsSameOrigin(url, ServiceUrlOf(serverObjectName_)) ? ConnectionPropertiesOf(serverObjectName_) : nullptr;
    String path = MakeUniqueImageFilePath(TemporaryFolder(), L"Map", ExtensionOf(url));

    SetTrackCancel(cancel);
    const HRESULT result =
        KvURLDownloadToFile(url, path, this, PropertyText(credentials, L"USER"), PasswordOf(credentials));
    SetTrackCancel(nullptr);
    if (const auto status = As<ITrackStatus>(cancel))
        status->putref_ProgressIndicator(nullptr);
    if (SUCCEEDED(result))
    {
        images_.Keep(view, path);
        return path;
    }

    // Only a server nearby may name a file. That is copied, as the image cache deletes what it holds.
    const bool nearby = !serverObjectName_ || ConnectionKindOf(serverObjectName_) == ConnectionKind::LocalNetwork;
    Bytes bytes;
    if (!nearby || FAILED(File::Read(url, bytes)))
        throw ComFailure{result};
    return images_.Save(view, bytes, L"Map", ExtensionOf(url));
}

HRESULT Quorvel::SyncSublayers(IUnknown* mapDescription, IUnknown* imageDescription, IUnknown** answer) noexcept
try
{
    RETURN_IF_FAILED(ClearOut(answer));
    const auto map = Require<IMapRequestDescription>(mapDescription);
    map->putref_LayerDescriptions(map_.hideSublayers ? nullptr
                                                     : CollectLayerDescriptions(sublayers_.ShownDescendants()));
    if (!GetMapServer())
        return Fail(E_FAIL, LoadText(IDS_COULD_NOT_CONNECT));

    ComPtr<IServerImage> image;
    RETURN_IF_FAILED(mapServer_->DrawMapImage(map, As<IImageRequestDescription>(imageDescription), &image));
    UpdateSublayers();
    return Answer(answer, image);
}
CATCH_RETURN()

HRESULT Quorvel::ClearImageCache() noexcept
{
    images_.Clear();
    tiles_.ResetCache();
    return S_OK;
}

void Quorvel::ShowStatusText(ITrackCancel* cancel, UINT textId) const
{
    if (const auto line = TryGet(As<ITrackStatus>(cancel), &ITrackStatus::get_StatusLine))
        line->ShowText(0, BString(Format(LoadText(IDS_DRAWING), name_, LoadText(textId))));
}
