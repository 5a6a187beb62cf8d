#include "platform/Bitmap.h"

PixelView PixelsOf(HBITMAP bitmap) noexcept
{
    DIBSECTION section{};
    if (!bitmap || GetObjectW(bitmap, sizeof section, &section) != sizeof section || section.dsBm.bmBitsPixel != 32)
        return {};
    GdiFlush();
    return {static_cast<Pixel*>(section.dsBm.bmBits), section.dsBm.bmWidth, section.dsBm.bmHeight};
}

bool KvBitmap::Create(long width, long height) noexcept
{
    DetachHandle();
    if (width < 1 || height < 1 || 1LL * width * height > maxImagePixels)
        return false;

    const BITMAPINFO info{{sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB}};
    void* pixels = nullptr;
    bitmap_.reset(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &pixels, nullptr, 0));
    return bitmap_ != nullptr;
}

UniqueBitmap KvBitmap::DetachHandle() noexcept
{
    ReleaseDC();
    return std::move(bitmap_);
}

HDC KvBitmap::CreateDCW() noexcept
{
    if (!bitmap_ || context_)
        return context_;
    context_ = CreateCompatibleDC(nullptr);
    if (context_)
        replaced_ = SelectObject(context_, GetHandle());
    return context_;
}

void KvBitmap::ReleaseDC() noexcept
{
    if (!context_)
        return;
    SelectObject(context_, replaced_);
    DeleteDC(std::exchange(context_, nullptr));
}

bool KvBitmap::BitBlt(HDC target, long x, long y, DWORD operation) noexcept
{
    const PixelView size = Pixels();
    const bool hadContext = context_ != nullptr;
    const bool copied = CreateDCW() && ::BitBlt(target, x, y, size.width, size.height, context_, 0, 0, operation);
    if (!hadContext)
        ReleaseDC();
    return copied;
}
