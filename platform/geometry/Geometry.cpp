/*
 * Implements the COM geometry classes for points, multipoints, polylines, polygons and envelopes,
 * all of which hold their coordinates in one Shape beside a spatial reference. AnyGeometry does
 * the work that is the same for them, such as copying, saving and moving vertices, and GeometryOf
 * adds the IGeometry operations for a fixed type. An envelope also stores its box as corner
 * vertices, so changes to it are turned back into a box and go through PutBox. The Make functions
 * at the end create the objects, while ShapeOf and the functions built on it read coordinates back
 * from an interface pointer.
 */
#include "core/Component.h"
#include "geometry/Shape.h"

#include <cmath>

namespace
{
HRESULT FailEmpty() noexcept
{
    return Fail(E_FAIL, L"The geometry is empty.");
}

// What all geometries do alike.
class AnyGeometry : public Component<IClone, AlwaysDirtyPersistStream, IShapeCentre, IShapeTransform, IShapeVertices>
{
public:
    AnyGeometry(const CLSID& clsid, Shape shape, ISpatialReference* reference) noexcept
        : Component(clsid), shape_(std::move(shape)), reference_(reference)
    {
    }

    // The result refers to the object's own member, so it must not outlive the geometry.
    const Shape& Coordinates() const noexcept { return shape_; }

    HRESULT Clone(IClone** copy) noexcept override
    try
    {
        RETURN_IF_FAILED(ClearOut(copy));
        // MakeGeometry chooses the class from the shape's type. The copy gets its own coordinates
        // but shares the spatial reference object.
        return Query(MakeGeometry(shape_, reference_), copy);
    }
    CATCH_RETURN()

    HRESULT Assign(IClone* source) noexcept override
    {
        const auto* other = Implementation<AnyGeometry>(source);
        // An object keeps the type it was created with, so a polygon can't take over the
        // coordinates of a polyline.
        if (!other || other->shape_.type != shape_.type)
            return E_INVALIDARG;
        // The coordinates go first: if storing them fails, the reference is still the old one.
        RETURN_IF_FAILED(Store(shape_, other->shape_));
        return Store(reference_, other->reference_);
    }

    HRESULT Save(IStream* stream, BOOL clearDirty) noexcept override
    try
    {
        StreamWriter out(stream, clearDirty);
        // Load reads these three in the same order, so a change here needs the same change there,
        // and a new version number.
        out << version << PackShape(shape_) << reference_;
        return out.Result();
    }
    CATCH_RETURN()

    HRESULT Load(IStream* stream) noexcept override
    try
    {
        Bytes packed;
        StreamReader in(stream);
        in.ReadVersion(version);
        in >> packed >> reference_;
        RETURN_IF_FAILED(in.Result());

        Shape shape = UnpackShape(packed);
        // The class was fixed before loading began, so a stream holding another type is refused
        // and the present coordinates stay.
        return shape.type == shape_.type ? Store(shape_, shape) : E_FAIL;
    }
    CATCH_RETURN()

    HRESULT get_Centre(IPoint** centre) noexcept override
    try
    {
        RETURN_IF_FAILED(ClearOut(centre));
        // The centre is that of the bounding box, not the centre of gravity, and for a polygon it
        // may lie outside the area.
        const auto box = BoundsOf(shape_);
        return box ? Answer(centre, MakePoint(box->Centre(), reference_)) : FailEmpty();
    }
    CATCH_RETURN()

    HRESULT Scale(IPoint* origin, double xFactor, double yFactor) noexcept override
    {
        return MoveAbout(origin, [&](double x, double y) { return WKSPoint{x * xFactor, y * yFactor}; });
    }

    HRESULT Rotate(IPoint* origin, double radians) noexcept override
    {
        // The sine and cosine are worked out once for all vertices. Positive angles turn
        // anticlockwise where y points up: the offset (1, 0) turned by half of pi becomes (0, 1).
        return MoveAbout(origin, [cosine = std::cos(radians), sine = std::sin(radians)](double x, double y) {
            return WKSPoint{x * cosine - y * sine, x * sine + y * cosine};
        });
    }

    HRESULT QueryPoints(long start, long count, WKSPoint* points) noexcept override
    {
        if (!points)
            return E_POINTER;
        // The signs are tested before the cast, and the sum is formed as size_t, so two large
        // values can't overflow a long. A start just past the last vertex is allowed with a count
        // of 0.
        if (start < 0 || count < 0 || static_cast<size_t>(start) + count > shape_.vertices.size())
            return E_INVALIDARG;
        // The caller must provide room for count points; nothing here can check that.
        for (const Vertex& vertex : std::span(shape_.vertices).subspan(start, count))
            *points++ = {vertex.x, vertex.y};
        return S_OK;
    }

protected:
    HRESULT PutBox(const WKSEnvelope& box) noexcept
    try
    {
        shape_.vertices = CornersOf(box);
        return S_OK;
    }
    CATCH_RETURN()

    HRESULT ProjectTo(ISpatialReference* reference) noexcept
    {
        // The projection has to be found before reference_ is replaced below, since it depends on
        // the old one.
        const auto projection = Projection::Between(reference_, reference);
        if (!projection)
            return FailProjection(reference_, reference);
        // A null target leaves the geometry as it was. A geometry that had no reference takes the
        // new one and keeps its coordinates, because Between then gives an identity.
        if (reference)
            reference_ = reference;
        if (projection->IsIdentity() || shape_.vertices.empty())
            return S_OK;
        // An envelope goes through the box form of the projection, which cuts it to the Web
        // Mercator square; other types are converted vertex by vertex. The test for no vertices
        // above must come first, as the bounds are dereferenced here.
        return shape_.type == GeometryType::Envelope ? PutBox((*projection)(*BoundsOf(shape_))) : Move(*projection);
    }

    Shape shape_;
    ComPtr<ISpatialReference> reference_;

private:
    static constexpr short version = 1;

    // Applies a mapping of absolute positions to the whole geometry. Vertices are changed in
    // place, so their number and the part starts stay valid.
    template <class Mapping>
    HRESULT Move(Mapping map) noexcept
    {
        if (shape_.type == GeometryType::Envelope && !shape_.vertices.empty())
        {
            // An envelope must stay parallel to the axes, so all four corners are mapped and a new
            // box is drawn round them. The box from -1 to 1, turned by 45 degrees about its
            // middle, becomes about -1.41 to 1.41; turning it back gives -2 to 2, not the old box.
            const WKSEnvelope box = *BoundsOf(shape_);
            const WKSPoint corners[] = {map(WKSPoint{box.xMin, box.yMin}), map(WKSPoint{box.xMin, box.yMax}),
                                        map(WKSPoint{box.xMax, box.yMin}), map(WKSPoint{box.xMax, box.yMax})};
            return PutBox(BoundsOf(corners));
        }
        for (Vertex& vertex : shape_.vertices)
        {
            const WKSPoint moved = map(WKSPoint{vertex.x, vertex.y});
            vertex.x = moved.x;
            vertex.y = moved.y;
        }
        return S_OK;
    }

    // The mapping takes and gives offsets from the origin.
    template <class Mapping>
    HRESULT MoveAbout(IPoint* origin, Mapping map) noexcept
    {
        // The origin is read into a local value before any vertex moves, so a point can serve as
        // its own origin. An origin without coordinates is refused.
        const auto centre = CoordinatesOf(origin);
        if (!centre)
            return E_INVALIDARG;
        return Move([&](WKSPoint point) {
            // Scaling (12, 11) about (10, 10) by 2 and 3 turns the offset (2, 1) into (4, 3), and
            // the vertex lands on (14, 13).
            const WKSPoint offset = map(point.x - centre->x, point.y - centre->y);
            return WKSPoint{centre->x + offset.x, centre->y + offset.y};
        });
    }
};

// The operations of IGeometry, for a class whose own interface extends it.
template <class Interface, GeometryType type, const CLSID& clsid>
class GeometryOf : public Extends<AnyGeometry, Interface>
{
public:
    // Without arguments this makes an empty geometry that already has its type, which Assign and
    // Load compare against.
    explicit GeometryOf(Shape shape = {type}, ISpatialReference* reference = nullptr) noexcept
        : Extends<AnyGeometry, Interface>(clsid, std::move(shape), reference)
    {
    }

    HRESULT get_GeometryType(GeometryType* answer) noexcept override { return Answer(answer, type); }

    HRESULT get_SpatialReference(ISpatialReference** reference) noexcept override
    {
        return Answer(reference, this->reference_);
    }

    // Changes the label alone and leaves the coordinates as they are. Project is the call that
    // converts them as well.
    HRESULT putref_SpatialReference(ISpatialReference* reference) noexcept override
    {
        return Store(this->reference_, reference);
    }

    HRESULT get_IsEmpty(VARIANT_BOOL* empty) noexcept override { return Answer(empty, this->shape_.vertices.empty()); }

    HRESULT SetEmpty() noexcept override
    {
        this->shape_.vertices.clear();
        // Part starts are indexes into the vertices, so they have to go together with them. The
        // spatial reference is kept.
        this->shape_.partStarts.clear();
        return S_OK;
    }

    HRESULT get_Envelope(IEnvelope** envelope) noexcept override
    try
    {
        RETURN_IF_FAILED(ClearOut(envelope));
        const WKSEnvelope empty{Vertex::none};
        // An empty geometry still answers with an envelope object rather than a failure, unlike
        // get_Centre.
        return Answer(envelope, MakeEnvelope(BoundsOf(this->shape_).value_or(empty), this->reference_));
    }
    CATCH_RETURN()

    HRESULT Project(ISpatialReference* reference) noexcept override { return this->ProjectTo(reference); }
};

class PointGeometry final : public GeometryOf<IPoint, GeometryType::Point, CLSID_Point>
{
public:
    using GeometryOf::GeometryOf;
};

class EnvelopeGeometry final : public GeometryOf<IEnvelope, GeometryType::Envelope, CLSID_Envelope>
{
public:
    using GeometryOf::GeometryOf;

    HRESULT get_Width(double* width) noexcept override { return AnswerMeasure(width, Box().Width()); }
    HRESULT get_Height(double* height) noexcept override { return AnswerMeasure(height, Box().Height()); }

    // Grows this box to cover the other. Coordinates are compared as they stand, without regard to
    // the two spatial references, so the caller must bring both into one system first.
    HRESULT Union(IEnvelope* other) noexcept override
    {
        const auto added = BoundsOf(other);
        // An empty envelope adds nothing and is no error; a null pointer is.
        if (!added)
            return other ? S_OK : E_POINTER;
        // If this envelope is empty, the other box is the starting point, so the result is exactly
        // that box and not one stretched to the zero box that Box would give.
        const WKSEnvelope box = BoundsOf(shape_).value_or(*added);
        return PutBox({std::min(box.xMin, added->xMin), std::min(box.yMin, added->yMin),
                       std::max(box.xMax, added->xMax), std::max(box.yMax, added->yMax)});
    }

    HRESULT Intersect(IEnvelope* other) noexcept override
    {
        if (!other)
            return E_POINTER;
        const auto cut = BoundsOf(other);
        // Box gives zeros for an empty envelope, which could overlap the other box by chance,
        // hence the test for vertices first.
        const auto common = cut && !shape_.vertices.empty() ? Intersection(Box(), *cut) : std::nullopt;
        // Having nothing in common is a valid result: the envelope becomes empty and the call
        // succeeds.
        return common ? PutBox(*common) : SetEmpty();
    }

    HRESULT Expand(double dx, double dy, VARIANT_BOOL asRatio) noexcept override
    {
        if (shape_.vertices.empty())
            return S_OK;
        const WKSEnvelope box = Box();
        if (asRatio)
        {
            // A ratio is turned into the distance to add on each side. For a width of 10 and a
            // ratio of 2, dx becomes 5 and the new width is 20; a ratio of 1 changes nothing.
            // Without asRatio the width grows by twice dx.
            dx = (dx - 1) * box.Width() / 2;
            dy = (dy - 1) * box.Height() / 2;
        }
        return PutBox({box.xMin - dx, box.yMin - dy, box.xMax + dx, box.yMax + dy});
    }

    HRESULT PutCoords(double xMin, double yMin, double xMax, double yMax) noexcept override
    {
        return PutBox({xMin, yMin, xMax, yMax});
    }

private:
    WKSEnvelope Box() const noexcept { return BoundsOf(shape_).value_or(WKSEnvelope()); }

    HRESULT AnswerMeasure(double* answer, double value) const noexcept
    {
        // The value is written before emptiness is reported, so the caller's variable is set even
        // when the call fails.
        RETURN_IF_FAILED(Answer(answer, value));
        return shape_.vertices.empty() ? FailEmpty() : S_OK;
    }
};

using MultipointGeometry = GeometryOf<IGeometry, GeometryType::Multipoint, CLSID_Multipoint>;
using PolylineGeometry = GeometryOf<IGeometry, GeometryType::Polyline, CLSID_Polyline>;
using PolygonGeometry = GeometryOf<IPolygon, GeometryType::Polygon, CLSID_Polygon>;

// The class id given here must match the one in the class's template arguments, which is what the
// object itself passes on to Component.
const Served<PointGeometry> servedPoint(CLSID_Point);
const Served<MultipointGeometry> servedMultipoint(CLSID_Multipoint);
const Served<PolylineGeometry> servedPolyline(CLSID_Polyline);
const Served<PolygonGeometry> servedPolygon(CLSID_Polygon);
const Served<EnvelopeGeometry> servedEnvelope(CLSID_Envelope);
} // namespace

ComPtr<IGeometry> MakeGeometry(Shape shape, ISpatialReference* reference)
{
    // This check has to come before the switch, whose default label would make an envelope of any
    // type not listed. The failure is thrown, so callers that return an HRESULT need a catch, as
    // Clone has.
    if (!IsWellFormed(shape))
        throw ComFailure(Fail(E_INVALIDARG, L"The coordinates make no geometry of a known type."));

    switch (shape.type)
    {
    case GeometryType::Point: return Make<PointGeometry>(std::move(shape), reference);
    case GeometryType::Multipoint: return Make<MultipointGeometry>(std::move(shape), reference);
    case GeometryType::Polyline: return Make<PolylineGeometry>(std::move(shape), reference);
    case GeometryType::Polygon: return Make<PolygonGeometry>(std::move(shape), reference);
    default: return Make<EnvelopeGeometry>(std::move(shape), reference);
    }
}

ComPtr<IEnvelope> MakeEnvelope(const WKSEnvelope& box, ISpatialReference* reference)
{
    return Make<EnvelopeGeometry>(Shape{.type = GeometryType::Envelope, .vertices = CornersOf(box)}, reference);
}

ComPtr<IPoint> MakePoint(WKSPoint point, ISpatialReference* reference)
{
    return Make<PointGeometry>(Shape{.type = GeometryType::Point, .vertices = {{point.x, point.y}}}, reference);
}

// Builds a polygon of one part and closes the ring if needed: A, B, C is stored as A, B, C, A,
// while a ring that already ends on its first point is kept as given. An empty span makes an empty
// polygon.
ComPtr<IPolygon> MakePolygon(std::span<const WKSPoint> ring, ISpatialReference* reference)
{
    Shape shape{GeometryType::Polygon};
    for (const WKSPoint& point : ring)
        shape.vertices.push_back({point.x, point.y});
    if (!ring.empty())
    {
        shape.partStarts = {0};
        if (ring.front() != ring.back())
            shape.vertices.push_back(shape.vertices.front());
    }
    return Make<PolygonGeometry>(std::move(shape), reference);
}

// An object that is not one of the classes above yields a shared empty shape, so callers need no
// null test. Otherwise the reference points into the geometry and lasts no longer than it does.
const Shape& ShapeOf(IUnknown* geometry) noexcept
{
    static const Shape none;
    const auto* known = Implementation<AnyGeometry>(geometry);
    return known ? known->Coordinates() : none;
}

std::optional<WKSEnvelope> BoundsOf(IGeometry* geometry) noexcept
{
    return BoundsOf(ShapeOf(geometry));
}

std::optional<WKSPoint> CoordinatesOf(IPoint* point) noexcept
{
    const auto box = BoundsOf(point);
    // The bounds of a single point have no size, so their lower corner is the point itself.
    return box ? std::optional(WKSPoint{box->xMin, box->yMin}) : std::nullopt;
}

ComPtr<ISpatialReference> SpatialReferenceOf(IGeometry* geometry) noexcept
{
    return TryGet(geometry, &IGeometry::get_SpatialReference);
}

HRESULT CliptToSRDomainExtent(IEnvelope* envelope, ISpatialReference* reference) noexcept
try
{
    // With no envelope or no reference there is nothing to clip to, and that counts as success.
    if (!envelope || !reference)
        return S_OK;
    WKSEnvelope domain;
    // GetDomain takes both x limits before the y limits, unlike the member order of WKSEnvelope,
    // so the arguments are named one by one.
    RETURN_IF_FAILED(reference->GetDomain(&domain.xMin, &domain.xMax, &domain.yMin, &domain.yMax));
    // The envelope must already be in the units of the reference, since Intersect compares plain
    // numbers. One that lies wholly outside the domain ends up empty.
    return envelope->Intersect(MakeEnvelope(domain));
}
CATCH_RETURN()
