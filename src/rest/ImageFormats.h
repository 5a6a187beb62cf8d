// The names by which a map service knows its image formats.
#pragma once

#include "platform/ImageCache.h"

// From a service's "supportedImageFormatTypes", the best first.
std::vector<MapImageFormat> SupportedImageFormats(TextView formatTypes);

// For what is no format of a map service, both fall back on the first that the service supports, or else on PNG24.
MapImageFormat ImageFormatFromName(TextView name, std::span<const MapImageFormat> supported);
TextView ImageFormatToName(MapImageFormat format, std::span<const MapImageFormat> supported);

// The same for an image service, which knows more of them.
std::optional<MapImageFormat> ImageServiceFormatFromName(TextView name);

// Whether an image file is opened with its alpha channel; nothing when the last mode will do.
std::optional<bool> AlphaModeFor(TextView path, MapImageFormat format);
