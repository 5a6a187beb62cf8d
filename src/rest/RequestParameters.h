// What the export, identify and find requests of a map service have in common. All of these throw.
#pragma once

#include "platform/Display.h"
#include "platform/Json.h"

ComPtr<IJSONObject> GeometryJson(IGeometry* geometry);

// Adds the spatial reference of a geometry's JSON: its well-known id when it has one, else the whole object.
void AddSpatialReference(IJSONObject* parameters, TextView name, IJSONObject* geometryJson);
// Adds "time", unless there is none.
void AddTime(IJSONObject* parameters, ITimeValue* time);
// Adds "layerTimeOptions", unless there are none.
void AddTimeOptions(IJSONObject* parameters, IJSONObject* optionsByLayer);
