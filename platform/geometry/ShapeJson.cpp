/*
 * Translates shapes, geometries and spatial references to and from JSON trees, and offers this to
 * COM clients through a converter object. One table links each geometry type to its name and to
 * the JSON member that gives it away. Reading picks a row of that table, fills a shape with the
 * reader for its type and then attaches a spatial reference; writing checks the shape first and
 * takes the reverse path. The helpers report bad input by throwing, and the converter's methods
 * turn that into a result code.
 */
#include "geometry/ShapeJson.h"

#include "core/Component.h"
#include "geometry/Shape.h"

#include <algorithm>
#include <cmath>

namespace
{
struct GeometryForm
{
    GeometryType type;
    TextView name;
    // The member that only this type has.
    std::string_view member;
};

// The order counts when the type is not given: ReadShape takes the first row whose member the JSON
// has. MultiPatch has a name but no member, so it can be named but not read.
constexpr GeometryForm forms[] = {
    {GeometryType::Point, L"tolmGeometryPoint", "x"},
    {GeometryType::Multipoint, L"tolmGeometryMultipoint", "points"},
    {GeometryType::Polyline, L"tolmGeometryPolyline", "paths"},
    {GeometryType::Polygon, L"tolmGeometryPolygon", "rings"},
    {GeometryType::Envelope, L"tolmGeometryEnvelope", "xmin"},
    {GeometryType::MultiPatch, L"tolmGeometryMultiPatch", ""},
};

GeometryForm FormOf(GeometryType type) noexcept
{
    const auto form = std::ranges::find(forms, type, &GeometryForm::type);
    return form == std::end(forms) ? GeometryForm() : *form;
}

[[noreturn]] void ThrowMalformed()
{
    throw ComFailure(Fail(E_FAIL, L"A geometry's JSON is malformed, or not of the expected type."));
}

// Null and "NaN" stand for no value.
double ReadValue(const JsonValue& json)
{
    if (const auto number = json.Number())
        return *number;
    // Text other than "NaN" is an error, not a missing value.
    if (!json.IsNull() && !(json.Text() && *json.Text() == "NaN"))
        ThrowMalformed();
    return Vertex::none;
}

std::span<const JsonValue> ReadList(const JsonValue& json)
{
    if (!json.Elements())
        ThrowMalformed();
    return json.Items();
}

void ReadVertices(const JsonValue& json, Shape& shape)
{
    for (const JsonValue& item : ReadList(json))
    {
        const auto values = item.Items();
        if (values.size() < 2 || !values[0].Number() || !values[1].Number())
            ThrowMalformed();
        // Further coordinates that nothing announced are z, then m.
        if (shape.vertices.empty() && !shape.hasZ && !shape.hasM)
        {
            // Only the first vertex of the shape decides. [1, 2, 3, 4] there means z 3 and m 4,
            // whereas after a first [1, 2] any further values of later vertices are ignored.
            shape.hasZ = values.size() > 2;
            shape.hasM = values.size() > 3;
        }
        const auto further = [&](size_t index) {
            return index < values.size() ? ReadValue(values[index]) : Vertex::none;
        };
        // m follows z if there is one: it is at index 2 + 1 = 3 with z and at index 2 without. A
        // further value that is missing becomes none and is no error.
        shape.vertices.push_back({*values[0].Number(), *values[1].Number(), shape.hasZ ? further(2) : Vertex::none,
                                  shape.hasM ? further(2 + shape.hasZ) : Vertex::none});
    }
}

void ReadParts(const JsonValue& json, Shape& shape)
{
    // The first pass checks that each part is a list and counts the vertices, so that the second
    // can go straight to the items and the vector need not grow.
    size_t count = 0;
    for (const JsonValue& part : ReadList(json))
        count += ReadList(part).size();
    shape.vertices.reserve(count);

    for (const JsonValue& part : json.Items())
    {
        // An empty part gets no start, because a trailing one would break IsWellFormed. Parts of
        // 2, 0 and 1 vertices give the starts 0 and 2.
        if (!part.Items().empty())
            shape.partStarts.push_back(static_cast<unsigned>(shape.vertices.size()));
        ReadVertices(part, shape);
    }
}

void ReadPoint(const JsonValue& json, Shape& shape)
{
    const Vertex vertex{ReadValue(json["x"]), ReadValue(json["y"]), ReadValue(json["z"]), ReadValue(json["m"])};
    // Presence is what counts: a z or m that is there but null still sets its flag.
    shape.hasZ |= json.Find("z") != nullptr;
    shape.hasM |= json.Find("m") != nullptr;
    // Without x the point is empty, keeping its flags but no vertex. An x without y, in contrast,
    // is malformed.
    if (std::isnan(vertex.x))
        return;
    if (std::isnan(vertex.y))
        ThrowMalformed();
    shape.vertices = {vertex};
}

void ReadEnvelope(const JsonValue& json, Shape& shape)
{
    // A numeric xmin demands the other three members. Without one, CornersOf receives a none and
    // the envelope stays empty.
    if (json["xmin"].Number() && !(json.Find("ymin") && json.Find("xmax") && json.Find("ymax")))
        ThrowMalformed();
    shape.vertices =
        CornersOf({ReadValue(json["xmin"]), ReadValue(json["ymin"]), ReadValue(json["xmax"]), ReadValue(json["ymax"])});
}

JsonValue WriteValue(double value)
{
    // JSON has no number for NaN or infinity. ReadValue reads the null written instead as none.
    return std::isfinite(value) ? JsonValue{value} : JsonValue();
}

JsonValue WriteVertices(const Shape& shape, std::span<const Vertex> vertices)
{
    JsonElements list;
    list.reserve(vertices.size());
    for (const Vertex& vertex : vertices)
    {
        JsonElements values{WriteValue(vertex.x), WriteValue(vertex.y)};
        if (shape.hasZ)
            values.push_back(WriteValue(vertex.z));
        if (shape.hasM)
            values.push_back(WriteValue(vertex.m));
        list.push_back(JsonValue::NewArray(std::move(values)));
    }
    return JsonValue::NewArray(std::move(list));
}

void WritePoint(const Shape& shape, const JsonValue& json)
{
    // An empty point gets null for x and y, which ReadPoint turns back into a shape without
    // vertices.
    const Vertex vertex = shape.vertices.empty() ? Vertex{Vertex::none, Vertex::none} : shape.vertices[0];
    json.Set("x", WriteValue(vertex.x));
    json.Set("y", WriteValue(vertex.y));
    if (shape.hasZ)
        json.Set("z", WriteValue(vertex.z));
    if (shape.hasM)
        json.Set("m", WriteValue(vertex.m));
}

void WriteEnvelope(const Shape& shape, const JsonValue& json)
{
    // Only the box is written, so z and m of the corners do not reach the JSON. An empty envelope
    // gets four nulls.
    const auto box = BoundsOf(shape).value_or(WKSEnvelope{Vertex::none, Vertex::none, Vertex::none, Vertex::none});
    json.Set("xmin", WriteValue(box.xMin));
    json.Set("ymin", WriteValue(box.yMin));
    json.Set("xmax", WriteValue(box.xMax));
    json.Set("ymax", WriteValue(box.yMax));
}

void WriteLists(const Shape& shape, const JsonValue& json)
{
    // Reading back depends on these flags: without hasM, the third value of [1, 2, 9] would be
    // taken for z.
    if (shape.hasZ)
        json.Set("hasZ", {true});
    if (shape.hasM)
        json.Set("hasM", {true});

    JsonElements parts;
    for (size_t part = 0; part < shape.partStarts.size(); ++part)
        parts.push_back(WriteVertices(shape, shape.Part(part)));
    // A multipoint has no part starts, so its vertices form the list directly, one level shallower
    // than paths or rings.
    json.Set(FormOf(shape.type).member, shape.type == GeometryType::Multipoint ? WriteVertices(shape, shape.vertices)
                                                                               : JsonValue::NewArray(std::move(parts)));
}

class JsonGeometryConverter final : public Component<IJSONGeometryConverter>
{
public:
    HRESULT SpatialReferenceToJSON(ISpatialReference* reference, IJSONObject* target) noexcept override
    try
    {
        return AddMembers(WriteSpatialReference(reference), target);
    }
    CATCH_RETURN()

    HRESULT EnvelopeToJSON(IEnvelope* envelope, VARIANT_BOOL omitSpatialReference,
                           IJSONObject* target) noexcept override
    {
        return GeometryToJSON(envelope, omitSpatialReference, target);
    }

    HRESULT GeometryToJSON(IGeometry* geometry, VARIANT_BOOL omitSpatialReference,
                           IJSONObject* target) noexcept override
    try
    {
        // The geometry is converted in full before AddMembers touches the target, so a conversion
        // that throws leaves the target as it was.
        return geometry ? AddMembers(WriteGeometry(geometry, !omitSpatialReference), target) : E_POINTER;
    }
    CATCH_RETURN()

    HRESULT ToGeometry(IJSONObject* json, GeometryType type, ISpatialReference* reference, VARIANT_BOOL hasZ,
                       IGeometry** geometry) noexcept override
    try
    {
        RETURN_IF_FAILED(ClearOut(geometry));
        return json ? Answer(geometry, ReadGeometry(JsonValueOf(json), type, reference, hasZ)) : E_POINTER;
    }
    CATCH_RETURN()

    HRESULT ToEnvelope(IJSONObject* json, IEnvelope** envelope) noexcept override
    {
        RETURN_IF_FAILED(ClearOut(envelope));
        ComPtr<IGeometry> geometry;
        RETURN_IF_FAILED(ToGeometry(json, GeometryType::Envelope, nullptr, VARIANT_FALSE, &geometry));
        return Query(geometry, envelope);
    }

    HRESULT ToSpatialReference(IJSONObject* json, ISpatialReference** reference) noexcept override
    try
    {
        RETURN_IF_FAILED(ClearOut(reference));
        *reference = ReadSpatialReference(JsonValueOf(json)).Detach();
        // JSON that names no reference is not a failure: the answer is S_FALSE with a null
        // pointer.
        return *reference ? S_OK : S_FALSE;
    }
    CATCH_RETURN()

private:
    // Merges into the target, whose members of other names stay. The source must be an object,
    // which the Write functions ensure by starting from NewObject.
    static HRESULT AddMembers(const JsonValue& source, IJSONObject* target)
    {
        const JsonValue json = JsonValueOf(target);
        if (!json.Members())
            return E_POINTER;
        for (const auto& [name, value] : *source.Members())
            json.Set(name, value);
        return S_OK;
    }
};

const Served<JsonGeometryConverter> converter(CLSID_JSONGeometryConverter);
} // namespace

TextView GeometryTypeName(GeometryType type) noexcept
{
    // The name refers to a literal in the table and so outlives the copy that FormOf returns. A
    // type outside the table has an empty name.
    return FormOf(type).name;
}

GeometryType GeometryTypeFromName(TextView name) noexcept
{
    const auto form = std::ranges::find_if(forms, [&](const GeometryForm& known) { return known.name == name; });
    return form == std::end(forms) ? GeometryType::Null : form->type;
}

ComPtr<ISpatialReference> ReadSpatialReference(const JsonValue& json)
{
    // wkid goes before latestWkid, and both before wkt. An absent code is an empty optional, which
    // never compares greater than 0, so it is passed over just like 0 or a negative code.
    for (const char* member : {"wkid", "latestWkid"})
        if (const auto code = json[member].Long(); code > 0)
            return SpatialReferenceFromCode(*code);
    const std::string* text = json["wkt"].Text();
    return text ? SpatialReferenceFromText(FromUtf8(*text)) : nullptr;
}

Shape ReadShape(const JsonValue& json, GeometryType type, bool hasZ, bool hasM)
{
    // If a polygon is asked for and the JSON has only paths, no row fits and it is malformed. With
    // Null the same JSON becomes a polyline.
    const auto form = std::ranges::find_if(forms, [&](const GeometryForm& known) {
        return (type == known.type || type == GeometryType::Null) && !known.member.empty() && json.Find(known.member);
    });
    if (form == std::end(forms))
        ThrowMalformed();

    Shape shape{form->type, json["hasZ"].Boolean().value_or(hasZ), json["hasM"].Boolean().value_or(hasM)};
    if (shape.type == GeometryType::Point)
        ReadPoint(json, shape);
    else if (shape.type == GeometryType::Envelope)
        ReadEnvelope(json, shape);
    else if (shape.type == GeometryType::Multipoint)
        ReadVertices(json[form->member], shape);
    else
        ReadParts(json[form->member], shape);
    return shape;
}

ComPtr<IGeometry> ReadGeometry(const JsonValue& json, GeometryType type, ISpatialReference* reference, bool hasZ,
                               bool hasM)
{
    const auto named = ReadSpatialReference(json["spatialReference"]);
    // The local pointer keeps the named reference alive until MakeGeometry has returned, so
    // passing it raw is enough.
    return MakeGeometry(ReadShape(json, type, hasZ, hasM), named ? named.Get() : reference);
}

JsonValue WriteSpatialReference(ISpatialReference* reference)
{
    const JsonValue json = JsonValue::NewObject();
    // The text is written only when the code is 0, so the two members never appear together.
    if (const long long code = CodeOf(reference))
        json.Set("wkid", {code});
    else if (const String text = WellKnownTextOf(reference); !text.empty())
        json.Set("wkt", {ToUtf8(text)});
    return json;
}

JsonValue WriteShape(const Shape& shape)
{
    // This also turns away MultiPatch, for which the table has no member to write.
    if (!IsWellFormed(shape))
        throw ComFailure(E_INVALIDARG);

    const JsonValue json = JsonValue::NewObject();
    if (shape.type == GeometryType::Point)
        WritePoint(shape, json);
    else if (shape.type == GeometryType::Envelope)
        WriteEnvelope(shape, json);
    else
        WriteLists(shape, json);
    return json;
}

JsonValue WriteGeometry(IGeometry* geometry, bool withSpatialReference)
{
    const JsonValue json = WriteShape(ShapeOf(geometry));
    if (const auto reference = SpatialReferenceOf(geometry); reference && withSpatialReference)
        json.Set("spatialReference", WriteSpatialReference(reference));
    return json;
}
