// What the headers of an answer say about a tile.
#pragma once

#include "platform/Values.h"

// The "max-age" of "Cache-Control", in days.
std::optional<double> LifetimeInDays(TextView headers);

// Whether the server says that it has no tile here, whatever the status said.
bool AnnouncesNoTile(TextView headers);

// Why an answer is no tile: a web page, a service's exception report, or text that is no image, whatever the status
// said. Nothing for an image, or for bytes that may be one.
std::optional<String> RefusalIn(TextView headers, ByteView body);
