/*
 * Keeps the values of one table row as variants in field order and hands rows out through cursors.
 * A RowLayout reads the field definitions once and is then shared, unchanged, by the rows and
 * cursors built on it. SetValue and SetGlobalId check the index, so the -1 of a missing field is
 * refused like any other bad index; Values() makes no such check. RowCursor turns the Advance of a
 * derived class, which may throw, into HRESULTs and remembers the outcome.
 */
#include "geodatabase/Row.h"

RowLayout::RowLayout(IFields* rowFields, std::optional<long> objectId)
    : fields(Require<IFields>(rowFields)),
      objectIdIndex(objectId ? *objectId : FieldIndex(fields, FieldType::ObjectId)),
      shapeIndex(FieldIndex(fields, FieldType::Geometry))
{
    for (IFieldInfo* field : FieldsOf(fields))
    {
        names.push_back(Get(field, &IFieldInfo::get_Name));
        types.push_back(Get(field, &IFieldInfo::get_Type));
        lengths.push_back(Get(field, &IFieldInfo::get_Length));
    }
    // Only the upper end is tested, because -1 rightly means that there is no object id. With 5
    // fields, 4 is the last index that passes.
    if (objectIdIndex >= Count())
        throw ComFailure{E_INVALIDARG};
    if (shapeIndex < 0)
        return;

    const auto definition = Get(FieldAt(fields, shapeIndex), &IFieldInfo::get_GeometryDefinition);
    geometryType = TryGet(definition, &IGeometryDefinition::get_GeometryType);
    spatialReference = TryGet(definition, &IGeometryDefinition::get_SpatialReference);
    hasZ = TryGet(definition, &IGeometryDefinition::get_HasZ);
    hasM = TryGet(definition, &IGeometryDefinition::get_HasM);
}

Row::Row(std::shared_ptr<const RowLayout> layout, IUnknown* owner)
    : layout_(std::move(layout)), owner_(owner), values_(layout_->Count())
{
    for (Variant& value : values_)
        value.vt = VT_NULL;
}

bool Row::Refuses(REFIID iid) const noexcept
{
    // The class implements IFeature for all rows, so one without a geometry field has to refuse it
    // here to be told from a feature.
    return layout_->shapeIndex < 0 && IsOneOf<IFeature>(iid);
}

HRESULT Row::get_Value(long index, VARIANT* value) noexcept
{
    RETURN_IF_FAILED(ClearOut(value));
    return Holds(index) ? Answer(value, values_[index]) : E_INVALIDARG;
}

HRESULT Row::SetValue(long index, VARIANT value) noexcept
try
{
    if (!Holds(index))
        return E_INVALIDARG;
    // Empty and null are both stored as VT_NULL, the value that a new row starts with, so readers
    // meet one form of a missing value.
    values_[index] = IsEmptyOrNull(value) ? Variant::Null() : Variant(value);
    return S_OK;
}
CATCH_RETURN()

HRESULT Row::SetObjectId(long objectId) noexcept
{
    return SetValue(layout_->objectIdIndex, Variant(objectId));
}

HRESULT Row::SetGlobalId(long index, BSTR text) noexcept
try
{
    if (!Holds(index))
        return E_INVALIDARG;
    values_[index] = TextView(text).empty() ? Variant::Null() : Variant(TextView(text));
    return S_OK;
}
CATCH_RETURN()

std::optional<long> Row::ObjectId() const noexcept
{
    const long index = layout_->objectIdIndex;
    // A new row holds VT_NULL here and so has no id yet.
    return Holds(index) && values_[index].vt == VT_I4 ? std::optional(values_[index].lVal) : std::nullopt;
}

HRESULT Row::get_Id(long* objectId) noexcept
{
    // The caller gets -1 even though the call then fails.
    RETURN_IF_FAILED(Answer(objectId, ObjectId().value_or(-1)));
    return ObjectId() ? S_OK : E_FAIL;
}

HRESULT Row::get_Owner(IUnknown** owner) noexcept
{
    RETURN_IF_FAILED(Answer(owner, owner_));
    return owner_ ? S_OK : S_FALSE;
}

ComPtr<IGeometry> Row::Geometry() const noexcept
{
    return Holds(layout_->shapeIndex) ? As<IGeometry>(ObjectOf(values_[layout_->shapeIndex])) : nullptr;
}

HRESULT Row::get_GeometryCopy(IGeometry** geometry) noexcept
try
{
    RETURN_IF_FAILED(ClearOut(geometry));
    // Callers may change this copy without touching the row, whereas get_Geometry hands out the
    // row's own object.
    return Answer(geometry, CloneAs<IGeometry>(Geometry()));
}
CATCH_RETURN()

HRESULT Row::putref_Geometry(IGeometry* geometry) noexcept
{
    return SetValue(layout_->shapeIndex, geometry ? Variant(geometry) : Variant::Null());
}

HRESULT Row::get_Extent(IEnvelope** extent) noexcept
{
    RETURN_IF_FAILED(ClearOut(extent));
    const auto geometry = Geometry();
    return geometry ? geometry->get_Envelope(extent) : S_FALSE;
}

HRESULT RowCursor::NextFeature(IFeature** feature) noexcept
{
    RETURN_IF_FAILED(ClearOut(feature));
    // Both the end (S_FALSE) and a failure stick, so Advance is not called again after either.
    if (state_ != S_OK)
        return state_;
    try
    {
        *feature = Advance().Detach();
        return state_ = *feature ? S_OK : S_FALSE;
    }
    catch (...)
    {
        return state_ = ResultFromCaughtException();
    }
}

HRESULT RowCursor::NextRow(IRow** row) noexcept
{
    RETURN_IF_FAILED(ClearOut(row));
    ComPtr<IFeature> feature;
    // The pointer converts by inheritance, without QueryInterface, so rows that refuse IFeature
    // come through as well.
    const HRESULT result = NextFeature(&feature);
    *row = feature.Detach();
    return result;
}

ComPtr<Row> RowCursor::RowToFill()
{
    if (!recycling_)
        return Make<Row>(layout_, owner_);
    // When recycling, each call returns the same object, so a row that a caller has kept changes
    // with the next read.
    if (!recycled_)
        recycled_ = Make<Row>(layout_, owner_);
    return recycled_;
}
