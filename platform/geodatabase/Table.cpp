/*
 * Supplies the parts of a table that do not depend on where its rows are kept. Both Search
 * overloads pass to the OpenCursor of the derived class and turn what it throws into an HRESULT.
 * WantedFields and SearchArea translate a query filter into a flag for each field and a geometry
 * in the table's own coordinates.
 */
#include "geodatabase/Table.h"

#include "geodatabase/ListEnumerator.h"

HRESULT TableBase::CreateRowBuffer(IRowBuffer** buffer) noexcept
try
{
    RETURN_IF_FAILED(ClearOut(buffer));
    // The buffer has no owner, so its get_Owner answers S_FALSE, and its values start as null.
    return Answer(buffer, Make<Row>(layout_)->Buffer());
}
CATCH_RETURN()

HRESULT TableBase::Search(IQueryFilter* filter, VARIANT_BOOL recycling, ICursor** cursor) noexcept
try
{
    RETURN_IF_FAILED(ClearOut(cursor));
    return Answer(cursor, OpenCursor(filter, recycling));
}
CATCH_RETURN()

HRESULT TableBase::Search(IQueryFilter* filter, VARIANT_BOOL recycling, IFeatureCursor** cursor) noexcept
try
{
    RETURN_IF_FAILED(ClearOut(cursor));
    return Answer(cursor, OpenCursor(filter, recycling));
}
CATCH_RETURN()

HRESULT TableBase::GetRelationshipClasses(RelationshipRole, IEnumRelationshipClass** classes) noexcept
{
    return AnswerList(classes, std::vector<ComPtr<IRelationshipClass>>());
}

HRESULT TableBase::get_FullName(IName** name) noexcept
try
{
    RETURN_IF_FAILED(ClearOut(name));
    const auto workspaceName = Get(Require<IDataset>(workspace_), &IDataset::get_FullName);
    const auto tableName = Create<IDatasetName>(CLSID_TableName);
    RETURN_IF_FAILED(tableName->put_Name(BString(name_)));
    RETURN_IF_FAILED(tableName->putref_WorkspaceName(Require<IWorkspaceName>(workspaceName)));
    return Query(tableName, name);
}
CATCH_RETURN()

HRESULT TableBase::get_Type(DatasetType* type) noexcept
{
    // The same test as in Refuses, so the reported type agrees with the interfaces on offer.
    return Answer(type, layout_->shapeIndex < 0 ? DatasetType::Table : DatasetType::FeatureClass);
}

std::vector<bool> WantedFields(IQueryFilter* filter, const RowLayout& layout)
{
    const auto names = DelimitedList(TryGet(filter, &IQueryFilter::get_SubFields));
    // No list, or one that starts with an asterisk, asks for all fields. With the fields OBJECTID,
    // A and B, the list "B" gives true, false, true.
    std::vector<bool> wanted(layout.Count(), names.empty() || names.front() == L"*");
    for (const String& name : names)
    {
        if (const long index = FieldIndex(layout.fields, name); index >= 0)
            wanted[index] = true;
        else if (name != L"*")
            throw ComFailure{Fail(E_INVALIDARG, Format(L"there is no field named %s", name))};
    }
    if (layout.objectIdIndex >= 0)
        wanted[layout.objectIdIndex] = true;
    return wanted;
}

ComPtr<IGeometry> SearchArea(IQueryFilter* filter, const RowLayout& layout)
{
    // Project changes the geometry in place, so it works on a clone and the caller's filter stays
    // as it was.
    const auto area = CloneAs<IGeometry>(TryGet(As<ISpatialFilter>(filter), &ISpatialFilter::get_Geometry));
    if (area)
        ThrowIfFailed(area->Project(layout.spatialReference));
    return area;
}
