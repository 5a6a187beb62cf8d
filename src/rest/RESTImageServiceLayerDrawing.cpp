#include "platform/Display.h"
#include "platform/MapJson.h"
#include "rest/ImageFormats.h"
#include "rest/RESTImageServiceLayer.h"

#include <algorithm>

namespace
{

// The link is the server's, so only a dot and a few letters and digits of it may name a file.
String PlainExtensionOf(TextView link)
{
    constexpr size_t longestExtension = 8;
    const size_t dot = link.rfind(L'.');
    const TextView letters = dot == TextView::npos ? TextView() : TextView(link.substr(dot + 1));
    const auto isPlain = [](wchar_t character) { return character < 0x80 && std::isalnum(character); };
    const bool plain = !letters.empty() && letters.size() <= longestExtension && std::ranges::all_of(letters, isPlain);
    return plain ? Concat(L'.', letters) : String();
}

} // namespace

HRESULT RESTImageServiceLayer::Draw(long phase, IDisplay* display, ITrackCancel* cancel) noexcept
try
{
    if (!display)
        return E_POINTER;
    if (!visible_ || serviceUrl_.empty() || extraQuery_.empty() || phase != geographyPhase)
        return S_OK;
    ImageView view = WholeView(display);
    if (view.IsEmpty())
        return S_OK;

    images_.SettleSize(view, display);
    String path = images_.Find(view);
    if (path.empty())
        path = FetchImage(view);
    if (IsCancelled(cancel))
        return Fail(E_FAIL, L"the draw was cancelled");
    images_.Open(path, AlphaModeFor(path, imageFormat_));
    if (IsCancelled(cancel))
        return S_OK;

    images_.Blend(display, view, transparency_);
    display->FinishDrawing(nullptr);
    return Store(drawingPropsChanged_, VARIANT_FALSE);
}
catch (...)
{
    // The reason is in the error text.
    return E_FAIL;
}

String RESTImageServiceLayer::BuildExportParameters(const ImageView& view) const
{
    const WKSEnvelope box = BoundsOf(view.envelope).value();
    const auto text = [](double coordinate) { return PercentEncode(ValueToUSString(coordinate)); };
    const String reference =
        PercentEncode(JSONDeserializerPlexa::GetRestSpatialReference(SpatialReferenceOf(view.envelope)));
    return Format(L"&bbox=%s,%s,%s,%s&size=%ld,%ld&imageSR=%s&bboxSR=%s&time=%s", text(box.xMin), text(box.yMin),
                  text(box.xMax), text(box.yMax), view.imageSize.cx, view.imageSize.cy, reference, reference,
                  JSONSerializerPlexa::TimeValueToParameterStr(useTime_ ? view.time.Get() : nullptr));
}

String RESTImageServiceLayer::FetchImage(const ImageView& view)
{
    constexpr TextView filePrefix = L"IS_";
    const String request = Concat(serviceUrl_, L"/exportImage?", BuildExportParameters(view), extraQuery_, L"&f=");
    ComPtr<IUnknown> body;
    String extension;
    if (!asksForImageItself_)
    {
        const String link = RequestImageLink(Concat(request, L"json"));
        asksForImageItself_ = !IsHttpUrl(link) || FAILED(Connection()->Download(BString(link), &body)) ||
                              EncodingOf(BytesOf(body)) == ImageEncoding::Unknown;
        if (asksForImageItself_)
            SetErrorInfo(0, nullptr);
        else
            extension = PlainExtensionOf(link);
    }
    if (asksForImageItself_)
        ThrowIfFailed(Connection()->Download(BString(Concat(request, L"image")), &body));

    const ByteView bytes = BytesOf(body);
    return images_.Save(view, bytes, filePrefix, extension.empty() ? ImageExtension(bytes, imageFormat_) : extension);
}

String RESTImageServiceLayer::RequestImageLink(TextView request)
{
    ComPtr<IJSONObject> answer;
    ThrowIfFailed(DownloadJSON(request, &answer));
    String link = Json::Text(answer, L"href").value_or(L"");
    if (link.empty())
        throw ComFailure{Fail(E_FAIL, L"the service's answer names no image")};
    return link;
}
