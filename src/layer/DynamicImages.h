#pragma once

#include "layer/ImageView.h"
#include "platform/ImageCache.h"

// The images that a service draws for a layer: kept as temporary files, opened one at a time, and blended onto the
// display. The files end with this object. Every operation throws its failure, with the reason as the error text.
//
//     images.SettleSize(view, display);
//     String path = images.Find(view);
//     if (path.empty())
//         path = images.Save(view, bytes, L"Map", extension);
//     images.Open(path, alphaMode);
//     images.Blend(display, view, transparency);
class DynamicImages
{
public:
    DynamicImages();
    ~DynamicImages();

    // Gives the view the image size that it had when it was first seen on this display.
    void SettleSize(ImageView& view, IDisplay* display);

    // The view's image file; empty when there is none, or when it has vanished.
    String Find(const ImageView& view);
    // Writes the bytes to a new temporary file and keeps that as the view's image. An image far larger than the view
    // asked for is refused, before it is decoded.
    String Save(const ImageView& view, ByteView bytes, TextView prefix, TextView extension);
    // Takes over a temporary file, and refuses it as Save does.
    void Keep(const ImageView& view, TextView path);
    void Clear() noexcept;

    // Does nothing for the file that is open. A file that is no image is dropped. Without an alpha mode, the last
    // stays.
    void Open(TextView path, std::optional<bool> alphaMode);
    // Draws the open image. The transparency is a percentage.
    void Blend(IDisplay* display, const ImageView& view, short transparency);

private:
    struct OpenImage;

    CacheImages imageCache_;
    CacheSizes sizeCache_;
    const std::unique_ptr<OpenImage> open_;
};

// The prefix and 32 lower-case hexadecimal digits, as a file that does not exist yet. The extension has its dot.
String MakeUniqueImageFilePath(TextView folder, TextView prefix, TextView extension);

// ".png" or ".jpg" by the bytes' signature, or else the extension of the format that was asked for. Throws for an
// answer that can be no image.
String ImageExtension(ByteView bytes, MapImageFormat format);
