#include "layer/DynamicImages.h"

#include "layer/BitmapPyramid.h"
#include "platform/Display.h"
#include "platform/Files.h"
#include "platform/Images.h"
#include "platform/Net.h"

#include <algorithm>
#include <cmath>
#include <numbers>

struct DynamicImages::OpenImage
{
    ComPtr<IFileRaster> fileRaster;
    String path;
    ComPtr<IRasterPicture> picture;
    SIZE size{};
    COLORREF colorKey = noColorKey;
    bool hasAlpha = false;
    BitmapPyramid pyramid;
};

namespace
{

// 255 at 0 percent, 128 at 50, 0 at 100.
BYTE AlphaOf(short transparency) noexcept
{
    return static_cast<BYTE>((25550 - 255 * std::clamp<int>(transparency, 0, 100)) / 100);
}

COLORREF ColorKeyOf(IFileRaster* raster)
{
    if (!Get(raster, &IFileRaster::get_HasTransparentColor))
        return noColorKey;
    const auto color = Get(raster, &IFileRaster::get_TransparentColor);
    return !color || Get(color, &IColor::get_NullColor) ? noColorKey : Get(color, &IColor::get_RGB);
}

// A rectangle of this size, turned about the centre.
SourceCorners TurnedRectangle(WKSPoint centre, double width, double height, double degrees) noexcept
{
    const double cosine = std::cos(degrees * std::numbers::pi / 180);
    const double sine = std::sin(degrees * std::numbers::pi / 180);
    const auto corner = [&](double x, double y) {
        return POINTFLOAT{static_cast<float>(x * cosine - y * sine + centre.x),
                          static_cast<float>(x * sine + y * cosine + centre.y)};
    };
    return {corner(-width / 2, -height / 2), corner(width / 2, -height / 2), corner(-width / 2, height / 2)};
}

// Calls paint(bitmap, left, top) to have the area painted: in place when the display is a 32-bit bitmap, otherwise on
// a copy that then goes back.
template <class Paint>
bool PaintOnDisplay(IDisplay* display, const RECT& area, Paint paint)
{
    HDC context = nullptr;
    ThrowIfFailed(display->get_DeviceContext(&context));
    if (PixelsOf(display))
        return paint(static_cast<HBITMAP>(GetCurrentObject(context, OBJ_BITMAP)), area.left, area.top);

    const SIZE size{area.right - area.left, area.bottom - area.top};
    KvBitmap copy;
    return copy.Create(size.cx, size.cy) &&
           BitBlt(copy.CreateDCW(), 0, 0, size.cx, size.cy, context, area.left, area.top, SRCCOPY) &&
           paint(copy.GetHandle(), 0, 0) && copy.BitBlt(context, area.left, area.top);
}

// A service may send a somewhat larger image than it was asked for; one far larger would only fill the memory. What
// the header says is read before anything is decoded.
std::optional<String> OversizeOf(const ImageView& view, ByteView bytes)
{
    constexpr long long askedShare = 4;
    constexpr long long pixelsOfAnyImage = 2048 * 2048;
    const auto size = ImageSizeOf(bytes);
    const long long limit = std::max(askedShare * view.imageSize.cx * view.imageSize.cy, pixelsOfAnyImage);
    if (!size || 1LL * size->cx * size->cy <= limit)
        return std::nullopt;
    return Format(L"the service sent an image of %dx%d pixels where one of %dx%d was asked for", size->cx, size->cy,
                  view.imageSize.cx, view.imageSize.cy);
}

} // namespace

DynamicImages::DynamicImages() : open_(std::make_unique<OpenImage>()) {}

DynamicImages::~DynamicImages() = default;

void DynamicImages::SettleSize(ImageView& view, IDisplay* display)
{
    if (const auto known = sizeCache_.FindSize(view.envelope, display))
        view.imageSize = *known;
    else
        sizeCache_.AddSize(view.envelope, display, view.imageSize);
}

String DynamicImages::Find(const ImageView& view)
{
    String path = imageCache_.FindImage(view.envelope, view.imageSize, {}, view.time);
    return !path.empty() && File::Size(path) > 0 ? path : String();
}

String DynamicImages::Save(const ImageView& view, ByteView bytes, TextView prefix, TextView extension)
{
    if (const auto refusal = OversizeOf(view, bytes))
        throw ComFailure{Fail(E_SERVICE_BAD_ANSWER, *refusal)};
    String path = MakeUniqueImageFilePath(TemporaryFolder(), prefix, extension);
    if (const HRESULT result = File::Write(path, bytes); FAILED(result))
        throw ComFailure{Fail(result, Format(L"the image cannot be written to %s", path))};
    imageCache_.AddImage(view.envelope, view.imageSize, {}, view.time, path);
    return path;
}

void DynamicImages::Keep(const ImageView& view, TextView path)
{
    Bytes bytes;
    if (const auto refusal = SUCCEEDED(File::Read(path, bytes)) ? OversizeOf(view, bytes) : std::nullopt)
    {
        File::Delete(path);
        throw ComFailure{Fail(E_SERVICE_BAD_ANSWER, *refusal)};
    }
    imageCache_.AddImage(view.envelope, view.imageSize, {}, view.time, path);
}

void DynamicImages::Clear() noexcept
{
    imageCache_.Clear();
    open_->path.clear();
}

void DynamicImages::Open(TextView path, std::optional<bool> alphaMode)
{
    OpenImage& image = *open_;
    if (image.picture && image.path == path)
        return;
    if (!image.fileRaster)
        image.fileRaster = Create<IFileRaster>(CLSID_FileRaster);
    if (alphaMode)
        ThrowIfFailed(image.fileRaster->put_AlphaMode(ToVariantBool(*alphaMode)));

    image.pyramid.Reset(nullptr);
    HBITMAP bitmap = nullptr;
    HRESULT result = image.fileRaster->Open(BString(path), &image.picture);
    if (SUCCEEDED(result))
        result = image.picture ? image.picture->get_Bitmap(&bitmap) : E_FAIL;
    BITMAP shape{};
    if (FAILED(result) || !GetObjectW(bitmap, sizeof shape, &shape))
    {
        image.picture = nullptr;
        imageCache_.RemoveImage(path);
        throw ComFailure{FAILED(result) ? result : E_FAIL};
    }

    image.size = {shape.bmWidth, shape.bmHeight};
    image.colorKey = ColorKeyOf(image.fileRaster);
    image.hasAlpha = Get(image.fileRaster, &IFileRaster::get_AlphaFlag);
    image.pyramid.Reset(bitmap);
    image.path = path;
}

void DynamicImages::Blend(IDisplay* display, const ImageView& view, short transparency)
{
    OpenImage& image = *open_;
    const RECT& area = view.destination;
    if (!image.picture || view.IsEmpty() || IsRectEmpty(&area))
        return;

    // A service may answer with a smaller image than it was asked for.
    const auto inImage = [&](double length) { return std::trunc(length * image.size.cx / view.imageSize.cx); };
    const double width = inImage(view.targetSize.cx);
    const double height = inImage(view.targetSize.cy);
    const auto [source, ratio] = image.pyramid.LevelFor(width / (area.right - area.left));
    const WKSPoint centre{image.size.cx * ratio / 2, image.size.cy * ratio / 2};
    const SourceCorners corners = TurnedRectangle(centre, width * ratio, height * ratio, view.rotation);

    const auto paint = [&, source = source](HBITMAP target, long left, long top) {
        return TransformBlt(target, left, top, area.right - area.left, area.bottom - area.top, source, corners,
                            image.colorKey, AlphaOf(transparency), image.hasAlpha, false);
    };
    if (!PaintOnDisplay(display, area, paint))
        throw ComFailure{Fail(E_FAIL, L"the image cannot be drawn on this display")};
}

String MakeUniqueImageFilePath(TextView folder, TextView prefix, TextView extension)
{
    String path;
    do
        path = FileSystemPath::Append(folder, Concat(prefix, ToLower(NewUniqueText()), extension));
    while (FileSystemPath::Exists(path));
    return path;
}

String ImageExtension(ByteView bytes, MapImageFormat format)
{
    const ImageEncoding encoding = EncodingOf(bytes);
    if (encoding == ImageEncoding::Png)
        return L".png";
    if (encoding == ImageEncoding::Jpeg)
        return L".jpg";
    if (encoding == ImageEncoding::Tiff && format == MapImageFormat::Tiff)
        return L".tiff";
    if (encoding == ImageEncoding::Gif && format == MapImageFormat::Gif)
        return L".gif";
    if (encoding == ImageEncoding::Bmp && format == MapImageFormat::Bmp)
        return L".bmp";
    throw ComFailure{Fail(E_FAIL, L"the service's answer is not an image of the format that was asked for")};
}
