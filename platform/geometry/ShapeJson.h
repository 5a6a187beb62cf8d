// The JSON forms of geometries, on the tree itself, for the platform's converters. Readers throw, with the reason.
#pragma once

#include "platform/GeometryJson.h"
#include "json/JsonValue.h"

// Null for a value that names none.
ComPtr<ISpatialReference> ReadSpatialReference(const JsonValue& json);
// The type Null is told from the members. The flags say what further coordinates are, unless the JSON itself does.
Shape ReadShape(const JsonValue& json, GeometryType type, bool hasZ = false, bool hasM = false);
// The spatial reference serves when the JSON names none.
ComPtr<IGeometry> ReadGeometry(const JsonValue& json, GeometryType type, ISpatialReference* reference,
                               bool hasZ = false, bool hasM = false);

// An object without members for null.
JsonValue WriteSpatialReference(ISpatialReference* reference);
JsonValue WriteShape(const Shape& shape);
JsonValue WriteGeometry(IGeometry* geometry, bool withSpatialReference = true);
