// Spatial references. WGS 84 (4326) and Web Mercator (3857, 102100, 102113) project into each other. Any other code is
// carried and compared, and a projection to or from it fails.
#pragma once

#include "platform/Stream.h"

struct WKSPoint
{
    double x = 0;
    double y = 0;
    bool operator==(const WKSPoint&) const = default;
};

struct WKSEnvelope
{
    double xMin = 0;
    double yMin = 0;
    double xMax = 0;
    double yMax = 0;

    double Width() const noexcept { return xMax - xMin; }
    double Height() const noexcept { return yMax - yMin; }
    WKSPoint Centre() const noexcept { return {(xMin + xMax) / 2, (yMin + yMax) / 2}; }
    bool operator==(const WKSEnvelope&) const = default;
};

inline constexpr long wgs84Code = 4326;
inline constexpr long webMercatorCode = 102100;
inline constexpr long webMercatorEpsgCode = 3857;
inline constexpr long oldWebMercatorCode = 102113;
// Half the side of the square Web Mercator world, in metres.
inline constexpr double webMercatorHalfWorld = 20037508.342789244;

enum class MapUnits : long
{
    Unknown = 0,
    Feet = 3,
    Metres = 9,
    Degrees = 11,
};

// Can be cloned, saved and loaded. A geographic one also answers IGeographicCoordinateSystem and IGeographicExtent; a
// projected one IProjectedCoordinateSystem, IProjectedExtent and IProjectedAreaOfUse.
inline constexpr CLSID CLSID_SpatialReference = Guid("4C4FF392-1D1B-4B3F-9A0D-3E9AB1452961");

struct COM_INTERFACE(ISpatialReference, IUnknown, "4434D680-F4DA-11D1-BCA6-0000F875BCCE")
{
    // The coordinates that it can hold at all.
    virtual HRESULT GetDomain(double* xMin, double* xMax, double* yMin, double* yMax) noexcept = 0;
};

struct COM_INTERFACE(IGeographicCoordinateSystem, ISpatialReference, "40870D80-1DD2-11B2-BF4C-08002022F573")
{
};

struct COM_INTERFACE(IProjectedCoordinateSystem, ISpatialReference, "F94E4C00-1DD1-11B2-BF4E-08002022F573")
{
    // S_FALSE and null when it is not known.
    virtual HRESULT get_GeographicCoordinateSystem(IGeographicCoordinateSystem** system) noexcept = 0;
};

// The part of the world in which a system is of use. A projected system that is not known gives its domain.
struct COM_INTERFACE(IGeographicExtent, IUnknown, "F78B2A38-89C4-11D4-9F9F-00C04F6BC8E8")
{
    virtual HRESULT GetUsableExtent(WKSEnvelope* extent) noexcept = 0;
    virtual HRESULT PutUsableExtent(const WKSEnvelope* extent) noexcept = 0;
};

struct COM_INTERFACE(IProjectedExtent, IUnknown, "D765FB6B-05D3-4398-86AC-79430DE530E5")
{
    virtual HRESULT GetUsableExtent(VARIANT_BOOL withinDomain, WKSEnvelope* extent) noexcept = 0;
};

struct COM_INTERFACE(IProjectedAreaOfUse, IUnknown, "734E8D44-09B8-4796-8FB7-1985A32BE7BE")
{
    virtual HRESULT GetAreaOfUse(WKSEnvelope* extent) noexcept = 0;
};

inline constexpr CLSID CLSID_SpatialReferenceFactory = Guid("7B5B7020-C4F6-11D1-BC92-0000F875BCCE");

// E_INVALIDARG for a code of the other kind.
struct COM_INTERFACE(ISpatialReferenceFactory, IUnknown, "C8FE0388-F5F5-4324-9D9F-16C184326232")
{
    virtual HRESULT CreateProjectedCoordinateSystem(long code, IProjectedCoordinateSystem** system) noexcept = 0;
};

// The datum transformations that the user has chosen. The stand-in has none: S_FALSE and null.
struct COM_INTERFACE(IDatumTransformations, IUnknown, "13F65946-DC79-4947-97AE-2E02CC30DA6D")
{
    virtual HRESULT Find(ISpatialReference* from, ISpatialReference* to, long* direction,
                         IUnknown** transformation) noexcept = 0;
};

// Answered by the factory.
struct COM_INTERFACE(IDatumTransformationSource, IUnknown, "1F050200-DA7F-11D3-9F60-00C04F6BDD7F")
{
    virtual HRESULT get_DatumTransformations(IDatumTransformations** transformations) noexcept = 0;
};

// A new object each time; null for a code below 1 and for an empty text.
PLATFORM_API ComPtr<ISpatialReference> SpatialReferenceFromCode(long code);
PLATFORM_API ComPtr<ISpatialReference> SpatialReferenceFromText(TextView wellKnownText);

// These take null, and give 0, an empty text, Unknown or false for it.
PLATFORM_API long CodeOf(ISpatialReference* reference) noexcept;
// The code by which open standards know it: 3857 for every Web Mercator code.
PLATFORM_API long EpsgCodeOf(ISpatialReference* reference) noexcept;
PLATFORM_API String WellKnownTextOf(ISpatialReference* reference);
PLATFORM_API MapUnits UnitsOf(ISpatialReference* reference) noexcept;
// A degree is measured along the equator; unknown units count as metres.
PLATFORM_API double MetresPerUnit(ISpatialReference* reference) noexcept;
// Whether the EPSG registry gives the coordinates of that system latitude or northing first.
PLATFORM_API bool IsNorthingFirst(long code) noexcept;
// The codes of Web Mercator are all the same reference. Two nulls are the same too.
PLATFORM_API bool IsSameSpatialReference(ISpatialReference* left, ISpatialReference* right) noexcept;
// True when both lie on the same datum, or either is null.
PLATFORM_API bool CompareDatums(ISpatialReference* left, ISpatialReference* right) noexcept;

// Projects plain coordinates, from any thread. In every projection that exists x depends only on x and y only on y, so
// a renderer may project a row and a column once instead of every pixel.
class PLATFORM_API Projection
{
public:
    // The identity.
    Projection() noexcept = default;
    // The identity when either is null or both are the same; nothing when it cannot be done.
    static std::optional<Projection> Between(ISpatialReference* from, ISpatialReference* to) noexcept;

    bool IsIdentity() const noexcept { return kind_ == Kind::Identity; }
    Projection Inverse() const noexcept;

    double X(double x) const noexcept;
    // Latitudes are held back from the poles, which Mercator cannot show.
    double Y(double y) const noexcept;
    WKSPoint operator()(WKSPoint point) const noexcept { return {X(point.x), Y(point.y)}; }
    // Towards Mercator the result ends at the top and bottom of the square world.
    WKSEnvelope operator()(const WKSEnvelope& box) const noexcept;

private:
    enum class Kind
    {
        Identity,
        ToMercator,
        ToDegrees,
    };

    explicit Projection(Kind kind) noexcept : kind_(kind) {}

    Kind kind_ = Kind::Identity;
};

// The failure, with its reason, for a projection that cannot be done.
PLATFORM_API HRESULT FailProjection(ISpatialReference* from, ISpatialReference* to) noexcept;

// Turns a point from the units of its spatial reference into other units; degrees are those of WGS 84.
PLATFORM_API HRESULT ConvertUnits(ISpatialReference* reference, MapUnits units, WKSPoint* point) noexcept;
