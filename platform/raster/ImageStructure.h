// A look at an image file before a codec gets it. Codecs fill in what a truncated file lacks, and some allocate all
// that a header asks for.
#pragma once

#include "platform/Images.h"

// The pixels that the file declares; nothing when it is cut short. 0 for the encodings whose codecs tell the size
// before they allocate, and fail for missing bytes.
std::optional<long long> DeclaredPixels(ByteView bytes, ImageEncoding encoding) noexcept;
