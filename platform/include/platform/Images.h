// Images in memory and in files.
#pragma once

#include "platform/Stream.h"

#include <cstdint>

struct IColor;

// 0xAARRGGBB, the colours already multiplied by alpha.
using Pixel = std::uint32_t;

constexpr Pixel OpaquePixel(COLORREF color) noexcept
{
    return 0xFF000000 | (color & 0xFF) << 16 | (color & 0xFF00) | (color >> 16 & 0xFF);
}

// Rows from the top, without gaps. It does not own the pixels.
struct PixelView
{
    Pixel* pixels = nullptr;
    long width = 0;
    long height = 0;

    Pixel* Row(long y) const noexcept { return pixels + static_cast<size_t>(y) * width; }
    std::span<Pixel> All() const noexcept { return {pixels, static_cast<size_t>(width) * height}; }
    explicit operator bool() const noexcept { return pixels != nullptr; }
};

struct Image
{
    long width = 0;
    long height = 0;
    std::vector<Pixel> pixels;
    // Whether every alpha is 255.
    bool opaque = true;

    PixelView View() noexcept { return {pixels.data(), width, height}; }
};

enum class ImageEncoding
{
    Unknown,
    Png,
    Jpeg,
    Gif,
    Bmp,
    Tiff,
};

// No bitmap or image has more pixels than this.
inline constexpr long long maxImagePixels = 8192 * 8192;

// By the signature alone.
PLATFORM_API ImageEncoding EncodingOf(ByteView bytes) noexcept;

// May be called on any thread, with or without COM. Fails, with the reason, for bytes that are no image, for a
// truncated image and for one of more pixels than the limit.
PLATFORM_API HRESULT DecodeImage(ByteView bytes, Image& image, long long pixelLimit = maxImagePixels) noexcept;
// The width and height that the image's header gives, read without a codec; nothing for bytes whose header does not
// tell them, as a TIFF's.
PLATFORM_API std::optional<SIZE> ImageSizeOf(ByteView bytes) noexcept;
// Without alpha, the pixels' top bytes are ignored.
PLATFORM_API HRESULT EncodePng(PixelView pixels, bool withAlpha, Bytes& png) noexcept;

// An image resource as a bitmap that the caller owns, or null. A null type is "PNG".
PLATFORM_API HBITMAP LoadImageResource(HMODULE module, UINT id, const wchar_t* type) noexcept;

struct COM_INTERFACE(IRasterPicture, IUnknown, "D92C4BCD-C54B-4623-8FF6-81EB5CB00D31")
{
    // A 32-bit bitmap that stays the picture's.
    virtual HRESULT get_Bitmap(HBITMAP* bitmap) noexcept = 0;
};

inline constexpr CLSID CLSID_FileRaster = Guid("13098887-C5D5-436F-84A0-C45890ACBEB7");

// Opens image files by their signature. The getters describe the picture opened last.
struct COM_INTERFACE(IFileRaster, IUnknown, "CFDFA1B1-D5DE-11D3-A414-0004AC1B1D86")
{
    // On at first. When it is off, a transparent colour takes the place of the alpha channel.
    virtual HRESULT put_AlphaMode(long keepAlpha) noexcept = 0;
    virtual HRESULT Open(BSTR path, IRasterPicture** picture) noexcept = 0;
    virtual HRESULT get_HasTransparentColor(VARIANT_BOOL* hasColor) noexcept = 0;
    virtual HRESULT get_TransparentColor(IColor** color) noexcept = 0;
    virtual HRESULT get_AlphaFlag(VARIANT_BOOL* hasAlpha) noexcept = 0;
};
