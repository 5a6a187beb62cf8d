/*
 * Decodes image files and module resources into bitmaps through one shared helper. FileRaster
 * holds the alpha mode for the next Open, and afterwards tells whether that image kept its alpha
 * or had it replaced by a key color; neither is the case for an opaque one. The picture it hands
 * out owns the bitmap, so a later Open leaves it alone.
 */
#include "core/Component.h"
#include "display/PixelMath.h"
#include "platform/Display.h"
#include "platform/Files.h"
#include "raster/ImageCodecs.h"

namespace
{
// Nearly white, and unlikely to be used by a map.
constexpr COLORREF keyColor = RGB(254, 255, 253);

// Tells whether the image is opaque.
bool DecodeIntoBitmap(ByteView bytes, KvBitmap& bitmap)
{
    return DecodeImageInto(bytes, maxImagePixels, [&](long width, long height) {
        // Leaves the decoder as an exception, which the callers turn into a failure or a null
        // handle.
        if (!bitmap.Create(width, height))
            throw std::bad_alloc();
        return bitmap.Pixels();
    });
}

void ReplaceAlphaByKey(PixelView view) noexcept
{
    // Only a pixel of 0, wholly transparent once premultiplied, becomes the key. A partly
    // transparent one is blended with white, as a key knows no half tones.
    for (Pixel& pixel : view.All())
        pixel = pixel ? PixelMath::Over(pixel, OpaquePixel(RGB(255, 255, 255))) : OpaquePixel(keyColor);
}

class RasterPicture final : public Component<IRasterPicture>
{
public:
    explicit RasterPicture(UniqueBitmap bitmap) noexcept : bitmap_(std::move(bitmap)) {}

    HRESULT get_Bitmap(HBITMAP* bitmap) noexcept override
    {
        // The handle is only lent: the picture goes on owning it.
        RETURN_IF_FAILED(ClearOut(bitmap));
        *bitmap = bitmap_.get();
        return S_OK;
    }

private:
    const UniqueBitmap bitmap_;
};

class FileRaster final : public Component<IFileRaster>
{
public:
    HRESULT put_AlphaMode(long keepAlpha) noexcept override { return Store(keepAlpha_, keepAlpha); }

    HRESULT Open(BSTR path, IRasterPicture** picture) noexcept override
    try
    {
        RETURN_IF_FAILED(ClearOut(picture));
        // Cleared before the file is read, so a failed call does not leave the last image's
        // answers.
        hasAlpha_ = hasKey_ = false;
        Bytes bytes;
        RETURN_IF_FAILED(File::Read(path, bytes));

        KvBitmap bitmap;
        if (!DecodeIntoBitmap(bytes, bitmap))
            (keepAlpha_ ? hasAlpha_ : hasKey_) = true;
        if (hasKey_)
            ReplaceAlphaByKey(bitmap.Pixels());
        return Answer(picture, Make<RasterPicture>(bitmap.DetachHandle()));
    }
    CATCH_RETURN()

    HRESULT get_HasTransparentColor(VARIANT_BOOL* hasColor) noexcept override { return Answer(hasColor, hasKey_); }

    HRESULT get_TransparentColor(IColor** color) noexcept override
    try
    {
        return Answer(color, hasKey_ ? MakeColor(keyColor) : nullptr);
    }
    CATCH_RETURN()

    HRESULT get_AlphaFlag(VARIANT_BOOL* hasAlpha) noexcept override { return Answer(hasAlpha, hasAlpha_); }

private:
    bool keepAlpha_ = true;
    bool hasAlpha_ = false;
    bool hasKey_ = false;
};

const Served<FileRaster> fileRaster(CLSID_FileRaster);
} // namespace

HBITMAP LoadImageResource(HMODULE module, UINT id, const wchar_t* type) noexcept
try
{
    const HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(id), type ? type : L"PNG");
    const auto* bytes = resource ? static_cast<const BYTE*>(LockResource(LoadResource(module, resource))) : nullptr;
    if (!bytes)
        return nullptr;
    KvBitmap bitmap;
    DecodeIntoBitmap({bytes, SizeofResource(module, resource)}, bitmap);
    // From here the caller owns the handle. The pixels stay premultiplied, and whether they are
    // opaque is not passed on.
    return bitmap.DetachHandle().release();
}
catch (...)
{
    return nullptr;
}
