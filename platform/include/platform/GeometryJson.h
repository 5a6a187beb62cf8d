// Geometries and spatial references to and from their JSON forms.
#pragma once

#include "platform/Geometry.h"
#include "platform/Json.h"

inline constexpr CLSID CLSID_JSONGeometryConverter = Guid("AD041A31-21A7-4FB7-9309-3836A7333E6C");

// The writers add members to the given object. The readers fail, with the reason, for JSON of another form.
struct COM_INTERFACE(IJSONGeometryConverter, IUnknown, "533C9ACC-C61E-495D-885E-A95D16EF0B4A")
{
    // Null writes nothing.
    virtual HRESULT SpatialReferenceToJSON(ISpatialReference* reference, IJSONObject* target) noexcept = 0;
    virtual HRESULT EnvelopeToJSON(IEnvelope* envelope, VARIANT_BOOL omitSpatialReference,
                                   IJSONObject* target) noexcept = 0;
    virtual HRESULT GeometryToJSON(IGeometry* geometry, VARIANT_BOOL omitSpatialReference,
                                   IJSONObject* target) noexcept = 0;
    // The type Null is told from the members. The spatial reference serves when the JSON names none; "hasZ" when it
    // does not say what a third coordinate is.
    virtual HRESULT ToGeometry(IJSONObject* json, GeometryType type, ISpatialReference* reference, VARIANT_BOOL hasZ,
                               IGeometry** geometry) noexcept = 0;
    // Corners that are null or "NaN" give an empty envelope.
    virtual HRESULT ToEnvelope(IJSONObject* json, IEnvelope** envelope) noexcept = 0;
    // S_FALSE and null for an object that names none.
    virtual HRESULT ToSpatialReference(IJSONObject* json, ISpatialReference** reference) noexcept = 0;
};

// "tolmGeometryPolygon" and back; an empty text and Null for what is not known.
PLATFORM_API TextView GeometryTypeName(GeometryType type) noexcept;
PLATFORM_API GeometryType GeometryTypeFromName(TextView name) noexcept;
