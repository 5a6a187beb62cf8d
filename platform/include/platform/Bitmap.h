// GDI bitmaps. All of the platform's are 32-bit DIB sections with their rows from the top.
#pragma once

#include "platform/Images.h"

struct GdiObjectDeleter
{
    void operator()(HGDIOBJ object) const noexcept { DeleteObject(object); }
};

using UniqueBitmap = std::unique_ptr<std::remove_pointer_t<HBITMAP>, GdiObjectDeleter>;

// Empty for anything but a 32-bit DIB section.
PLATFORM_API PixelView PixelsOf(HBITMAP bitmap) noexcept;

// Owns a bitmap and, on demand, a device context that it is selected into.
class PLATFORM_API KvBitmap
{
public:
    KvBitmap() noexcept = default;
    KvBitmap(const KvBitmap&) = delete;
    KvBitmap& operator=(const KvBitmap&) = delete;
    ~KvBitmap() { ReleaseDC(); }

    // All pixels 0. False for a size that is empty or too large.
    bool Create(long width, long height) noexcept;
    HBITMAP GetHandle() const noexcept { return bitmap_.get(); }
    UniqueBitmap DetachHandle() noexcept;
    PixelView Pixels() const noexcept { return PixelsOf(GetHandle()); }

    // The same context until ReleaseDC.
    HDC CreateDCW() noexcept;
    void ReleaseDC() noexcept;
    // Copies the whole bitmap.
    bool BitBlt(HDC target, long x = 0, long y = 0, DWORD operation = SRCCOPY) noexcept;

private:
    UniqueBitmap bitmap_;
    HDC context_ = nullptr;
    HGDIOBJ replaced_ = nullptr;
};

inline constexpr COLORREF noColorKey = 0xFFFFFFFF;

// In pixels of the source, where 0, 0 is the outer corner of the first pixel.
struct SourceCorners
{
    POINTFLOAT topLeft;
    POINTFLOAT topRight;
    POINTFLOAT bottomLeft;
};

// Blends a parallelogram of the source over a rectangle of the target, bilinearly unless "nearest". What lies outside
// the source or has the key colour is left out. The target may be the bitmap that is selected into a display.
PLATFORM_API bool TransformBlt(HBITMAP target, long left, long top, long width, long height, HBITMAP source,
                               const SourceCorners& corners, COLORREF colorKey, BYTE alpha, bool useSourceAlpha,
                               bool nearest) noexcept;
