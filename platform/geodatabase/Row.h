// The rows and cursors of every kind of table.
#pragma once

#include "core/Component.h"
#include "platform/Geodatabase.h"

// What the rows of one table have in common. An index is -1 when there is no such field.
struct RowLayout
{
    // The first object-id field counts, unless another is named.
    explicit RowLayout(IFields* fields, std::optional<long> objectIdIndex = {});

    ComPtr<IFields> fields;
    std::vector<String> names;
    std::vector<FieldType> types;
    // Of each field; 0 when it sets no limit.
    std::vector<long> lengths;
    long objectIdIndex;
    long shapeIndex;
    // Of the geometry field.
    GeometryType geometryType = GeometryType::Null;
    ComPtr<ISpatialReference> spatialReference;
    bool hasZ = false;
    bool hasM = false;

    long Count() const noexcept { return static_cast<long>(types.size()); }
};

// A row, a feature, and the buffer of either. Its values start as VT_NULL.
class Row final : public Component<IFeature, IRowBufferValues>
{
public:
    explicit Row(std::shared_ptr<const RowLayout> layout, IUnknown* owner = nullptr);

    HRESULT get_Value(long index, VARIANT* value) noexcept override;
    HRESULT put_Value(long index, VARIANT value) noexcept override { return SetValue(index, value); }
    HRESULT get_Fields(IFields** fields) noexcept override { return Answer(fields, layout_->fields); }
    HRESULT get_HasId(VARIANT_BOOL* hasId) noexcept override { return Answer(hasId, ObjectId().has_value()); }
    HRESULT get_Id(long* objectId) noexcept override;
    HRESULT get_Owner(IUnknown** owner) noexcept override;
    HRESULT ReservedFirst() noexcept override { return S_FALSE; }
    HRESULT ReservedSecond() noexcept override { return S_FALSE; }
    HRESULT ReservedThird() noexcept override { return S_FALSE; }
    HRESULT get_GeometryCopy(IGeometry** geometry) noexcept override;
    HRESULT get_Geometry(IGeometry** geometry) noexcept override { return Answer(geometry, Geometry()); }
    HRESULT putref_Geometry(IGeometry* geometry) noexcept override;
    HRESULT get_Extent(IEnvelope** extent) noexcept override;
    HRESULT get_Kind(long* kind) noexcept override { return Answer(kind, simpleFeatureKind); }

    HRESULT SetValue(long index, VARIANT value) noexcept override;
    HRESULT SetObjectId(long objectId) noexcept override;
    HRESULT SetGlobalId(long index, BSTR text) noexcept override;

    const RowLayout& Layout() const noexcept { return *layout_; }
    // One for each field.
    std::span<Variant> Values() noexcept { return values_; }
    std::optional<long> ObjectId() const noexcept;
    ComPtr<IGeometry> Geometry() const noexcept;
    // A row is a buffer twice over, so the conversion needs help.
    IRowBuffer* Buffer() noexcept { return static_cast<IFeature*>(this); }

private:
    bool Refuses(REFIID iid) const noexcept override;
    bool Holds(long index) const noexcept { return index >= 0 && index < layout_->Count(); }

    const std::shared_ptr<const RowLayout> layout_;
    const ComPtr<IUnknown> owner_;
    std::vector<Variant> values_;
};

// A cursor that has failed keeps failing, so that a part of the rows is never taken for all.
class RowCursor : public Component<ICursor, IFeatureCursor>
{
public:
    RowCursor(std::shared_ptr<const RowLayout> layout, IUnknown* owner, bool recycling) noexcept
        : layout_(std::move(layout)), owner_(owner), recycling_(recycling)
    {
    }

    HRESULT FindField(BSTR name, long* index) noexcept override { return layout_->fields->FindField(name, index); }
    HRESULT get_Fields(IFields** fields) noexcept override { return Answer(fields, layout_->fields); }
    HRESULT NextRow(IRow** row) noexcept override;
    HRESULT NextFeature(IFeature** feature) noexcept override;

protected:
    // The next row, or null after the last, which ends the calls. Throws its failure.
    virtual ComPtr<Row> Advance() = 0;

    // For Advance to fill: a new row, or when recycling the last one with the values that it had.
    ComPtr<Row> RowToFill();

private:
    const std::shared_ptr<const RowLayout> layout_;
    const ComPtr<IUnknown> owner_;
    const bool recycling_;
    ComPtr<Row> recycled_;
    HRESULT state_ = S_OK;
};
