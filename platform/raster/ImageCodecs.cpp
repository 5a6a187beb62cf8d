/*
 * Decodes images to premultiplied pixels and encodes pixels as PNG, both with the Windows Imaging
 * Component. DecodeImageInto goes in a fixed order: recognize the format, measure the image from
 * its bytes, let the codec read the frame's size, and only then ask the caller for memory.
 * DecodeImage wraps it for callers that want an error code, and EncodePng goes the other way,
 * undoing the premultiplication if alpha is kept.
 */
#include "raster/ImageCodecs.h"

#include "display/PixelMath.h"
#include "raster/ImageStructure.h"

#include <wincodec.h>

#include <algorithm>

using namespace PixelMath;

namespace
{
// Straight from the codec library: its classes are free-threaded, so this needs no apartment, and it spares every
// image a look into the registry.
template <class Interface>
ComPtr<Interface> CreateCodecObject(REFCLSID clsid)
{
    // Loaded once for each interface type and not released, so that objects in use keep their
    // code. Only the system directory is searched.
    static const HMODULE library = LoadLibraryExW(L"windowscodecs.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    static const auto getClassObject =
        reinterpret_cast<LPFNGETCLASSOBJECT>(reinterpret_cast<void*>(GetProcAddress(library, "DllGetClassObject")));

    ComPtr<IClassFactory> factory;
    ThrowIfFailed(getClassObject ? getClassObject(clsid, IID_IClassFactory, factory.PutVoid()) : E_NOINTERFACE);
    ComPtr<Interface> object;
    ThrowIfFailed(factory->CreateInstance(nullptr, IidOf<Interface>(), object.PutVoid()));
    return object;
}

const CLSID& DecoderOf(ImageEncoding encoding)
{
    switch (encoding)
    {
    case ImageEncoding::Png: return CLSID_WICPngDecoder;
    case ImageEncoding::Jpeg: return CLSID_WICJpegDecoder;
    case ImageEncoding::Gif: return CLSID_WICGifDecoder;
    case ImageEncoding::Bmp: return CLSID_WICBmpDecoder;
    case ImageEncoding::Tiff: return CLSID_WICTiffDecoder;
    default: throw ComFailure(Fail(E_FAIL, L"The data is not an image."));
    }
}

void ThrowIfDamaged(HRESULT result)
{
    if (FAILED(result))
        throw ComFailure(Fail(E_FAIL, L"The image is damaged or cut short."));
}

// Takes a double because the product of two 32-bit sides can exceed a long long. A caller can
// lower the general limit but not raise it.
void ThrowIfTooLarge(double pixels, long long pixelLimit)
{
    if (pixels > static_cast<double>(std::min(pixelLimit, maxImagePixels)))
        throw ComFailure(Fail(E_FAIL, L"The image is too large."));
}

// Tells whether all pixels are opaque.
bool Premultiply(std::span<Pixel> pixels) noexcept
{
    // Alpha is the top byte, so the bits common to all pixels equal alphaBits only if each alpha
    // is 255; a single 128 is enough to differ. No pixels at all count as opaque.
    Pixel common = alphaBits;
    for (const Pixel pixel : pixels)
        common &= pixel;
    if (common == alphaBits)
        return true;

    // Alpha is set to 255 first because Fade scales it too: red 255 at alpha 128 becomes about
    // 128, still at alpha 128. Otherwise alpha would be scaled twice, to about 64.
    for (Pixel& pixel : pixels)
        if (pixel < alphaBits)
            pixel = Fade(pixel | alphaBits, pixel >> 24);
    return false;
}

// The bytes of a PNG encoder's rows: blue, green, red and perhaps alpha, not premultiplied.
Bytes EncoderRows(PixelView view, bool withAlpha)
{
    Bytes rows(view.All().size() * (withAlpha ? 4 : 3));
    BYTE* next = rows.data();
    for (const Pixel pixel : view.All())
    {
        const unsigned alpha = withAlpha ? pixel >> 24 : 255;
        for (const int shift : {0, 8, 16})
        {
            // Divides by alpha with rounding: 64 at alpha 128 gives (16320 + 64) / 128 = 128. The
            // remainder by 255 is 0 for alpha 0, which cannot divide, and for 255, which changes
            // nothing.
            const unsigned channel = pixel >> shift & 0xFF;
            *next++ = static_cast<BYTE>(alpha % 255 ? std::min((channel * 255 + alpha / 2) / alpha, 255u) : channel);
        }
        if (withAlpha)
            *next++ = static_cast<BYTE>(alpha);
    }
    return rows;
}
} // namespace

bool DecodeImageInto(ByteView bytes, long long pixelLimit, const std::function<PixelView(long, long)>& place)
{
    const ImageEncoding encoding = EncodingOf(bytes);
    const auto decoder = CreateCodecObject<IWICBitmapDecoder>(DecoderOf(encoding));
    const auto declared = DeclaredPixels(bytes, encoding);
    // No value means an incomplete file. A format that is not measured gives 0, which passes here
    // and leaves the limit to the frame's size below. The stream takes its length as a DWORD.
    ThrowIfDamaged(declared && bytes.size() <= MAXDWORD ? S_OK : E_FAIL);
    ThrowIfTooLarge(static_cast<double>(*declared), pixelLimit);

    const auto factory = CreateCodecObject<IWICImagingFactory>(CLSID_WICImagingFactory);
    ComPtr<IWICStream> stream;
    ThrowIfFailed(factory->CreateStream(&stream));
    // The stream reads the caller's bytes in place, so it must not outlive them.
    ThrowIfFailed(stream->InitializeFromMemory(const_cast<BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size())));

    ComPtr<IWICBitmapFrameDecode> frame;
    UINT width = 0;
    UINT height = 0;
    ThrowIfDamaged(decoder->Initialize(stream, WICDecodeMetadataCacheOnDemand));
    ThrowIfDamaged(decoder->GetFrame(0, &frame));
    ThrowIfDamaged(frame->GetSize(&width, &height));
    ThrowIfDamaged(width && height ? S_OK : E_FAIL);
    ThrowIfTooLarge(1.0 * width * height, pixelLimit);

    ComPtr<IWICFormatConverter> converter;
    ThrowIfFailed(factory->CreateFormatConverter(&converter));
    ThrowIfDamaged(converter->Initialize(frame, GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone, nullptr, 0,
                                         WICBitmapPaletteTypeCustom));

    // The codec writes rows without gaps, so the view must be one block of width times height
    // pixels.
    const std::span<Pixel> pixels = place(static_cast<long>(width), static_cast<long>(height)).All();
    ThrowIfDamaged(converter->CopyPixels(nullptr, width * sizeof(Pixel), static_cast<UINT>(pixels.size_bytes()),
                                         reinterpret_cast<BYTE*>(pixels.data())));
    return Premultiply(pixels);
}

HRESULT DecodeImage(ByteView bytes, Image& image, long long pixelLimit) noexcept
try
{
    Image decoded;
    const bool opaque = DecodeImageInto(bytes, pixelLimit, [&](long width, long height) {
        decoded = {width, height, std::vector<Pixel>(static_cast<size_t>(width) * height)};
        return decoded.View();
    });
    // Moved only after success: CopyPixels may fail halfway, and the caller's image then stays as
    // it was.
    image = std::move(decoded);
    image.opaque = opaque;
    return S_OK;
}
CATCH_RETURN()

HRESULT EncodePng(PixelView pixels, bool withAlpha, Bytes& png) noexcept
try
{
    // The row length below also needs a height that is not 0: 262,144 bytes in 256 rows make 1,024
    // each.
    if (!pixels || pixels.width < 1 || pixels.height < 1)
        return E_INVALIDARG;

    const auto stream = CreateMemoryStream();
    const auto encoder = CreateCodecObject<IWICBitmapEncoder>(CLSID_WICPngEncoder);
    ComPtr<IWICBitmapFrameEncode> frame;
    WICPixelFormatGUID format = withAlpha ? GUID_WICPixelFormat32bppBGRA : GUID_WICPixelFormat24bppBGR;
    Bytes rows = EncoderRows(pixels, withAlpha);
    const auto size = static_cast<UINT>(rows.size());

    RETURN_IF_FAILED(encoder->Initialize(stream, WICBitmapEncoderNoCache));
    RETURN_IF_FAILED(encoder->CreateNewFrame(&frame, nullptr));
    RETURN_IF_FAILED(frame->Initialize(nullptr));
    RETURN_IF_FAILED(frame->SetSize(pixels.width, pixels.height));
    RETURN_IF_FAILED(frame->SetPixelFormat(&format));
    RETURN_IF_FAILED(frame->WritePixels(pixels.height, size / pixels.height, size, rows.data()));
    // The frame is committed before the encoder, and both before the stream is read.
    RETURN_IF_FAILED(frame->Commit());
    RETURN_IF_FAILED(encoder->Commit());

    const ByteView bytes = BytesOf(stream.Get());
    png.assign(bytes.begin(), bytes.end());
    return S_OK;
}
CATCH_RETURN()
