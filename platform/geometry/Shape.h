// Arithmetic on shapes, apart from the objects that hold them.
#pragma once

#include "platform/Geometry.h"

// Whether the type has a class, and the parts fit the vertices.
bool IsWellFormed(const Shape& shape) noexcept;
std::optional<WKSEnvelope> BoundsOf(const Shape& shape) noexcept;
// The vertices of an envelope: none when a coordinate is not finite.
std::vector<Vertex> CornersOf(const WKSEnvelope& box);
