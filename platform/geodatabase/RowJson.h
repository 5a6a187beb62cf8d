// The JSON form of the values of rows. Dates are milliseconds since 1970; blobs are Base64.
#pragma once

#include "geodatabase/Row.h"
#include "json/JsonValue.h"

// For the field at that index, the geometry field too. Throws, with the reason, for a value that does not fit it.
Variant ReadFieldValue(const JsonValue& json, const RowLayout& layout, long index);
// Any value but a geometry.
JsonValue WriteFieldValue(const VARIANT& value);
// A row to send to a service, its fields under these names. A feature without geometry says so, or an update would
// leave it the old one.
JsonValue WriteEditedRow(IRowBuffer* row, std::span<const String> names);
