#pragma once

#include "platform/Images.h"

#include <functional>

// Decodes into the memory that "place" gives for the image's size, and tells whether the image is opaque. Throws what
// DecodeImage answers.
bool DecodeImageInto(ByteView bytes, long long pixelLimit, const std::function<PixelView(long, long)>& place);
