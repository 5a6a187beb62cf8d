/*
 * Implements spatial references as objects around one CoordinateSystem, given by a positive code
 * or by well-known text, together with the factory that creates projected ones for COM clients.
 * The free functions take an interface pointer and reach the wrapped system through SystemOf,
 * which has a default for references it does not recognise. Comparison rests on code and text
 * alone, and the unit conversion leads only to degrees on WGS 84.
 */
#include "core/Component.h"
#include "geometry/CoordinateSystems.h"

namespace
{
class SpatialReference final
    : public ValueObject<SpatialReference, CLSID_SpatialReference, IProjectedCoordinateSystem,
                         IGeographicCoordinateSystem, IGeographicExtent, IProjectedExtent, IProjectedAreaOfUse>
{
public:
    SpatialReference() = default;
    explicit SpatialReference(CoordinateSystem system) : system_(std::move(system)) {}

    const CoordinateSystem& System() const noexcept { return system_; }
    // The tie refers to the fields themselves, so writing through it changes the object. An extent
    // stored by PutUsableExtent is not part of it.
    auto Values() noexcept { return std::tie(system_.code, system_.wellKnownText); }

    HRESULT GetDomain(double* xMin, double* xMax, double* yMin, double* yMax) noexcept override
    {
        const WKSEnvelope domain = system_.Domain();
        RETURN_IF_FAILED(Answer(xMin, domain.xMin));
        RETURN_IF_FAILED(Answer(xMax, domain.xMax));
        RETURN_IF_FAILED(Answer(yMin, domain.yMin));
        return Answer(yMax, domain.yMax);
    }

    HRESULT get_GeographicCoordinateSystem(IGeographicCoordinateSystem** system) noexcept override
    try
    {
        RETURN_IF_FAILED(ClearOut(system));
        // WGS 84 is the one geographic base that can be named. Any other system answers S_FALSE
        // with a null pointer.
        return system_.IsOnWgs84() ? Query(SpatialReferenceFromCode(wgs84Code), system) : S_FALSE;
    }
    CATCH_RETURN()

    HRESULT GetUsableExtent(WKSEnvelope* extent) noexcept override
    {
        // An extent that was put replaces the system's own, also for GetAreaOfUse, which comes
        // through here.
        return Answer(extent, usableExtent_.value_or(system_.UsableExtent()));
    }

    HRESULT PutUsableExtent(const WKSEnvelope* extent) noexcept override
    {
        return extent ? Store(usableExtent_, *extent) : E_POINTER;
    }

    // A projected system's usable extent never leaves its domain.
    HRESULT GetUsableExtent(VARIANT_BOOL, WKSEnvelope* extent) noexcept override { return GetUsableExtent(extent); }
    HRESULT GetAreaOfUse(WKSEnvelope* extent) noexcept override { return GetUsableExtent(extent); }

private:
    // One class serves both kinds of system, so each object has to disown the interfaces of the
    // other kind. A system that is not geographic counts as projected.
    bool Refuses(REFIID iid) const noexcept override
    {
        if (IsOneOf<IGeographicCoordinateSystem, IGeographicExtent>(iid))
            return !system_.IsGeographic();
        return IsOneOf<IProjectedCoordinateSystem, IProjectedExtent, IProjectedAreaOfUse>(iid) &&
               system_.IsGeographic();
    }

    CoordinateSystem system_;
    std::optional<WKSEnvelope> usableExtent_;
};

class SpatialReferenceFactory final
    : public Component<ISpatialReferenceFactory, IDatumTransformationSource, IDatumTransformations>
{
public:
    HRESULT CreateProjectedCoordinateSystem(long code, IProjectedCoordinateSystem** system) noexcept override
    try
    {
        RETURN_IF_FAILED(ClearOut(system));
        // The query is the test for a projected system: a geographic code makes an object that
        // refuses this interface, and a code of 0 or less makes none, for which Query fails too.
        // Both become E_INVALIDARG.
        return SUCCEEDED(Query(SpatialReferenceFromCode(code), system)) ? S_OK : E_INVALIDARG;
    }
    CATCH_RETURN()

    HRESULT get_DatumTransformations(IDatumTransformations** transformations) noexcept override
    {
        return Answer(transformations, this);
    }

    // No transformation is offered for any pair: the references are not looked at, and both
    // outputs are cleared.
    HRESULT Find(ISpatialReference*, ISpatialReference*, long* direction, IUnknown** transformation) noexcept override
    {
        RETURN_IF_FAILED(ClearOut(direction));
        RETURN_IF_FAILED(ClearOut(transformation));
        return S_FALSE;
    }
};

const Served<SpatialReference> spatialReference(CLSID_SpatialReference);
const Served<SpatialReferenceFactory> spatialReferenceFactory(CLSID_SpatialReferenceFactory);

// The result refers into the object, so it is valid only while the caller's reference keeps that
// object alive.
const CoordinateSystem& SystemOf(ISpatialReference* reference) noexcept
{
    static const CoordinateSystem unknown;
    const auto* known = Implementation<SpatialReference>(reference);
    return known ? known->System() : unknown;
}

ComPtr<ISpatialReference> MakeReference(CoordinateSystem system)
{
    // The class inherits from several interfaces, so the cast picks the one by which
    // ISpatialReference is reached. As no interface is queried, this works for geographic systems
    // as well.
    return static_cast<IProjectedCoordinateSystem*>(Make<SpatialReference>(std::move(system)).Get());
}
} // namespace

ComPtr<ISpatialReference> SpatialReferenceFromCode(long code)
{
    return code > 0 ? MakeReference({code}) : nullptr;
}

ComPtr<ISpatialReference> SpatialReferenceFromText(TextView wellKnownText)
{
    // Trimming keeps surrounding blanks from making equal texts differ, since
    // IsSameSpatialReference compares them exactly.
    return Trim(wellKnownText).empty() ? nullptr : MakeReference({0, Trim(wellKnownText)});
}

long CodeOf(ISpatialReference* reference) noexcept
{
    return SystemOf(reference).code;
}

long EpsgCodeOf(ISpatialReference* reference) noexcept
{
    const CoordinateSystem& system = SystemOf(reference);
    // Codes that IsWebMercator accepts all become one, so references made from different ones of
    // them compare as the same.
    return system.IsWebMercator() ? webMercatorEpsgCode : system.code;
}

String WellKnownTextOf(ISpatialReference* reference)
{
    return SystemOf(reference).wellKnownText;
}

MapUnits UnitsOf(ISpatialReference* reference) noexcept
{
    return SystemOf(reference).Units();
}

double MetresPerUnit(ISpatialReference* reference) noexcept
{
    return SystemOf(reference).MetresPerUnit();
}

bool IsSameSpatialReference(ISpatialReference* left, ISpatialReference* right) noexcept
{
    // Two nulls are the same; a null and a reference are not.
    if (left == right || !left || !right)
        return left == right;
    return EpsgCodeOf(left) == EpsgCodeOf(right) && SystemOf(left).wellKnownText == SystemOf(right).wellKnownText;
}

bool CompareDatums(ISpatialReference* left, ISpatialReference* right) noexcept
{
    // An unknown side counts as compatible: a null on either side answers true.
    return !left || !right || IsSameSpatialReference(left, right) ||
           (SystemOf(left).IsOnWgs84() && SystemOf(right).IsOnWgs84());
}

HRESULT FailProjection(ISpatialReference* from, ISpatialReference* to) noexcept
try
{
    return Fail(E_FAIL, Format(L"Cannot project from \"%s\" to \"%s\".", SystemOf(from).Name(), SystemOf(to).Name()));
}
CATCH_RETURN()

HRESULT ConvertUnits(ISpatialReference* reference, MapUnits units, WKSPoint* point) noexcept
try
{
    if (!reference || !point)
        return E_POINTER;
    // Matching units come first, so a point already in the wanted unit succeeds unchanged,
    // whatever the unit is. Beyond that, degrees are the only target.
    if (UnitsOf(reference) == units)
        return S_OK;
    if (units != MapUnits::Degrees)
        return E_INVALIDARG;

    const auto degrees = SpatialReferenceFromCode(wgs84Code);
    const auto projection = Projection::Between(reference, degrees);
    return projection ? Answer(point, (*projection)(*point)) : FailProjection(reference, degrees);
}
CATCH_RETURN()
