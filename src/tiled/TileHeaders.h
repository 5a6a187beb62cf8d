// What the headers of an answer say about a tile.
#pragma once

#include "platform/Text.h"

// The "max-age" of "Cache-Control", in days.
std::optional<double> LifetimeInDays(TextView headers);

// Whether the body is a web page, an XML error report or a placeholder, whatever the status said.
bool AnnouncesNoTile(TextView headers);
