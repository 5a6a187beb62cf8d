// Map requests as the parameters of a service's REST operations.
#pragma once

#include "platform/Json.h"
#include "server/Requests.h"

// The layers that a request shows, of those that a map description lists: visible, in visible groups and no groups
// themselves. With roots, only those that are one or lie below one; a root counts as visible.
std::vector<long> ShownLayers(IJSONObject* description, const MapRequestDescription& map,
                              std::span<const long> roots = {});

ComPtr<IJSONObject> ExportParameters(IJSONObject* description, const MapRequestDescription& map,
                                     const ImageRequestDescription& image);
ComPtr<IJSONObject> IdentifyParameters(const MapRequestDescription& map, const ImageRequestDisplay& display,
                                       IGeometry* geometry, long tolerance, bool topmostOnly,
                                       std::span<const long> layers);
ComPtr<IJSONObject> FindParameters(const MapRequestDescription& map, TextView text, bool contains, TextView fields,
                                   std::span<const long> layers);
