// Points, multipoints, lines, polygons and envelopes.
#pragma once

#include "platform/SpatialReference.h"

#include <limits>

enum class GeometryType : long
{
    Null = 0,
    Point = 1,
    Multipoint = 2,
    Polyline = 3,
    Polygon = 4,
    Envelope = 5,
    // Services name it; the stand-in has no such class.
    MultiPatch = 9,
};

// Each starts empty, answers IShapeCentre, IShapeTransform and IShapeVertices, and can be saved, loaded, cloned and
// assigned from another of its class. Copies share the spatial reference object.
inline constexpr CLSID CLSID_Point = Guid("82A9ADF8-5FA7-4420-B0E9-436BF630D5DB");
inline constexpr CLSID CLSID_Multipoint = Guid("913A80E2-63B0-49AC-950C-3A5580D732C8");
inline constexpr CLSID CLSID_Polyline = Guid("F81B9E5F-B451-415C-B25F-EBCEE478EC83");
inline constexpr CLSID CLSID_Polygon = Guid("AACC99F9-ADED-402C-BE93-1B44896F1ECA");
inline constexpr CLSID CLSID_Envelope = Guid("14898410-0B95-473A-9F2E-DCF4629FBA12");

struct IEnvelope;

struct COM_INTERFACE(IGeometry, IUnknown, "1B07790D-38C5-11D0-92D2-00805F7C28B0")
{
    virtual HRESULT get_GeometryType(GeometryType* type) noexcept = 0;
    virtual HRESULT get_SpatialReference(ISpatialReference** reference) noexcept = 0;
    // Leaves the coordinates as they are.
    virtual HRESULT putref_SpatialReference(ISpatialReference* reference) noexcept = 0;
    virtual HRESULT get_IsEmpty(VARIANT_BOOL* empty) noexcept = 0;
    virtual HRESULT SetEmpty() noexcept = 0;
    virtual HRESULT get_Envelope(IEnvelope** envelope) noexcept = 0;
    // Null changes nothing; a geometry without a spatial reference only takes this one. A projection that cannot be
    // done fails and changes nothing.
    virtual HRESULT Project(ISpatialReference* reference) noexcept = 0;
};

// The getters of an empty point or envelope fail.
struct COM_INTERFACE(IPoint, IGeometry, "FC4B3BB0-F3A9-453D-8D49-ADEA68379359")
{
};

struct COM_INTERFACE(IEnvelope, IGeometry, "1B077914-38C5-11D0-92D2-00805F7C28B0")
{
    virtual HRESULT get_Width(double* width) noexcept = 0;
    virtual HRESULT get_Height(double* height) noexcept = 0;
    // The other envelope is taken as it is, without projection.
    virtual HRESULT Union(IEnvelope* other) noexcept = 0;
    virtual HRESULT Intersect(IEnvelope* other) noexcept = 0;
    // About the centre: moves each side out by the amounts, or multiplies the width and the height by them.
    virtual HRESULT Expand(double dx, double dy, VARIANT_BOOL asRatio) noexcept = 0;
    // Puts the corners in order; a coordinate that is not finite makes the envelope empty.
    virtual HRESULT PutCoords(double xMin, double yMin, double xMax, double yMax) noexcept = 0;
};

struct COM_INTERFACE(IPolygon, IGeometry, "A4C490B8-9441-11D0-82F7-0000F8034032")
{
};

struct COM_INTERFACE(IShapeCentre, IUnknown, "6039E192-4CC8-11D1-834E-0000F8775BE9")
{
    // The centre of the geometry's envelope.
    virtual HRESULT get_Centre(IPoint** centre) noexcept = 0;
};

struct COM_INTERFACE(IShapeTransform, IUnknown, "3BE78AD0-886E-11D1-BC78-0000F875BCCE")
{
    virtual HRESULT Scale(IPoint* origin, double xFactor, double yFactor) noexcept = 0;
    // Counter-clockwise. An envelope becomes the box around its rotated corners.
    virtual HRESULT Rotate(IPoint* origin, double radians) noexcept = 0;
};

struct COM_INTERFACE(IShapeVertices, IUnknown, "DE08A214-4FC2-11D1-834E-0000F8775BE9")
{
    virtual HRESULT QueryPoints(long start, long count, WKSPoint* points) noexcept = 0;
};

// For geometries that a data source hands out write-protected. The stand-in's own never are, and do not answer it.
struct COM_INTERFACE(IShapeProtection, IUnknown, "C4C70B7A-DFBA-4892-86CD-A9100357409B")
{
    virtual HRESULT put_Protected(VARIANT_BOOL isProtected) noexcept = 0;
};

struct Vertex
{
    static constexpr double none = std::numeric_limits<double>::quiet_NaN();

    double x = 0;
    double y = 0;
    double z = none;
    double m = none;
};

// The coordinates of a geometry. An empty one has no vertices; an envelope has its lower left and upper right corner.
struct Shape
{
    GeometryType type = GeometryType::Null;
    bool hasZ = false;
    bool hasM = false;
    std::vector<Vertex> vertices;
    // For lines and polygons: the index of the first vertex of each path or ring.
    std::vector<unsigned> partStarts;

    std::span<const Vertex> Part(size_t index) const noexcept
    {
        const size_t end = index + 1 < partStarts.size() ? partStarts[index + 1] : vertices.size();
        return std::span(vertices).subspan(partStarts[index], end - partStarts[index]);
    }
};

// Throws for a type without a class, and for a shape whose parts do not fit its vertices.
PLATFORM_API ComPtr<IGeometry> MakeGeometry(Shape shape, ISpatialReference* reference = nullptr);
PLATFORM_API ComPtr<IEnvelope> MakeEnvelope(const WKSEnvelope& box, ISpatialReference* reference = nullptr);
PLATFORM_API ComPtr<IPoint> MakePoint(WKSPoint point, ISpatialReference* reference = nullptr);
// One ring, which is closed when it is not.
PLATFORM_API ComPtr<IPolygon> MakePolygon(std::span<const WKSPoint> ring, ISpatialReference* reference = nullptr);

// The geometry's own, in place until it is next changed. Of type Null for anything but a geometry.
PLATFORM_API const Shape& ShapeOf(IUnknown* geometry) noexcept;
// Nothing for a geometry that is null or empty.
PLATFORM_API std::optional<WKSEnvelope> BoundsOf(IGeometry* geometry) noexcept;
PLATFORM_API std::optional<WKSPoint> CoordinatesOf(IPoint* point) noexcept;
PLATFORM_API ComPtr<ISpatialReference> SpatialReferenceOf(IGeometry* geometry) noexcept;

// There must be at least one point.
PLATFORM_API WKSEnvelope BoundsOf(std::span<const WKSPoint> points) noexcept;
// Nothing when they do not even touch.
PLATFORM_API std::optional<WKSEnvelope> Intersection(const WKSEnvelope& left, const WKSEnvelope& right) noexcept;

// A shape as bytes, for a database, and back; bytes that are no shape throw.
PLATFORM_API Bytes PackShape(const Shape& shape);
PLATFORM_API Shape UnpackShape(ByteView bytes);

// Cuts the envelope down to the coordinates that the spatial reference can hold. Either may be null.
PLATFORM_API HRESULT CliptToSRDomainExtent(IEnvelope* envelope, ISpatialReference* reference) noexcept;
