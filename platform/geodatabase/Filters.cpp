/*
 * Implements the filters that a caller fills before a search, and the set of object ids that a
 * filter can carry. The plain and the spatial filter share one template for the field list, the
 * where clause and the options; the spatial one adds a geometry and a relation. They do no
 * searching themselves: PlugInTable::Fetch reads the values back and picks its operation by which
 * of them are set.
 */
#include "core/Component.h"

#include "platform/Geodatabase.h"
#include "platform/Time.h"

namespace
{

class ObjectIdSet final : public Component<IObjectIdSet>
{
public:
    HRESULT Add(long objectId) noexcept override
    try
    {
        // Ids keep the order in which they were added, and duplicates stay.
        ids_.push_back(objectId);
        return S_OK;
    }
    CATCH_RETURN()

    HRESULT Next(long* objectId) noexcept override
    {
        // The -1 is written first, so a caller at the end finds it together with S_FALSE. With the
        // ids 7 and 9 the calls give 7, 9, then -1.
        RETURN_IF_FAILED(Answer(objectId, -1));
        return position_ < ids_.size() ? Answer(objectId, ids_[position_++]) : S_FALSE;
    }

    HRESULT Reset() noexcept override { return Store(position_, 0); }
    HRESULT get_Count(long* count) noexcept override { return Answer(count, ids_.size()); }

private:
    std::vector<long> ids_;
    // One position serves all holders of the set, so a new pass needs Reset first.
    size_t position_ = 0;
};

template <class Interface>
class Filter : public Component<Interface, IQueryFilterOptions>
{
public:
    HRESULT get_SubFields(BSTR* names) noexcept override { return Answer(names, subFields_); }
    HRESULT put_SubFields(BSTR names) noexcept override { return Store(subFields_, names); }
    HRESULT get_WhereClause(BSTR* where) noexcept override { return Answer(where, where_); }
    HRESULT put_WhereClause(BSTR where) noexcept override { return Store(where_, where); }

    HRESULT get_ObjectIds(IObjectIdSet** ids) noexcept override { return Answer(ids, ids_); }
    HRESULT putref_ObjectIds(IObjectIdSet* ids) noexcept override { return Store(ids_, ids); }
    HRESULT get_Time(ITimeValue** time) noexcept override { return Answer(time, time_); }
    HRESULT putref_Time(ITimeValue* time) noexcept override { return Store(time_, time); }
    HRESULT get_MaxAllowableOffset(double* offset) noexcept override { return Answer(offset, offset_); }
    HRESULT put_MaxAllowableOffset(double offset) noexcept override { return Store(offset_, offset); }

private:
    String subFields_;
    String where_;
    ComPtr<IObjectIdSet> ids_;
    ComPtr<ITimeValue> time_;
    // Zero stands for no offset: with any other value PlugInTable::Fetch needs a helper that has
    // FetchWithOptions.
    double offset_ = 0;
};

class SpatialFilter final : public Filter<ISpatialFilter>
{
public:
    HRESULT get_SpatialRelation(SpatialRelation* relation) noexcept override { return Answer(relation, relation_); }
    HRESULT put_SpatialRelation(SpatialRelation relation) noexcept override { return Store(relation_, relation); }
    HRESULT get_Geometry(IGeometry** geometry) noexcept override { return Answer(geometry, geometry_); }
    HRESULT putref_Geometry(IGeometry* geometry) noexcept override { return Store(geometry_, geometry); }

private:
    SpatialRelation relation_ = SpatialRelation::Intersects;
    ComPtr<IGeometry> geometry_;
};

const Served<ObjectIdSet> objectIdSet(CLSID_ObjectIdSet);
const Served<Filter<IQueryFilter>> queryFilter(CLSID_QueryFilter);
const Served<SpatialFilter> spatialFilter(CLSID_SpatialFilter);

} // namespace
