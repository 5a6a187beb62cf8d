// What every kind of dataset and of table answers alike.
#pragma once

#include "geodatabase/Row.h"

// Mix-in: a dataset that has a name and a type, and is neither copied, closed nor renamed.
class DatasetBase : public IDataset
{
public:
    using Interface = IDataset;

    HRESULT get_BrowseName(BSTR* name) noexcept override { return get_Name(name); }
    HRESULT put_BrowseName(BSTR) noexcept override { return E_NOTIMPL; }
    HRESULT get_Category(BSTR* category) noexcept override { return ClearOut(category); }
    HRESULT get_Subsets(IEnumDataset** subsets) noexcept override { return ClearOut(subsets); }
    HRESULT get_PropertySet(IPropertySet** properties) noexcept override { return ClearOut(properties); }
    HRESULT CanCopy(VARIANT_BOOL* can) noexcept override { return Answer(can, false); }
    HRESULT Copy(BSTR, IWorkspace*, IDataset**) noexcept override { return E_NOTIMPL; }
    HRESULT CanClose(VARIANT_BOOL* can) noexcept override { return Answer(can, false); }
    HRESULT Close() noexcept override { return E_NOTIMPL; }
    HRESULT CanRename(VARIANT_BOOL* can) noexcept override { return Answer(can, false); }
    HRESULT Rename(BSTR) noexcept override { return E_NOTIMPL; }
};

// A table, which is also a feature class when it has a geometry field. It keeps its workspace alive. A kind of table
// adds OpenCursor and Insert.
class TableBase : public Component<ITable, IFeatureClass, DatasetBase>
{
public:
    TableBase(IWorkspace* workspace, TextView name, std::shared_ptr<const RowLayout> layout)
        : workspace_(workspace), name_(name), layout_(std::move(layout))
    {
    }

    HRESULT FindField(BSTR name, long* index) noexcept override { return layout_->fields->FindField(name, index); }
    HRESULT get_Fields(IFields** fields) noexcept override { return Answer(fields, layout_->fields); }
    HRESULT get_OIDFieldName(BSTR* name) noexcept override { return Answer(name, NameAt(layout_->objectIdIndex)); }
    HRESULT CreateRowBuffer(IRowBuffer** buffer) noexcept override;
    HRESULT Search(IQueryFilter* filter, VARIANT_BOOL recycling, ICursor** cursor) noexcept override;
    HRESULT Search(IQueryFilter* filter, VARIANT_BOOL recycling, IFeatureCursor** cursor) noexcept override;
    // None.
    HRESULT GetRelationshipClasses(RelationshipRole role, IEnumRelationshipClass** classes) noexcept override;

    HRESULT get_Name(BSTR* name) noexcept override { return Answer(name, name_); }
    HRESULT get_FullName(IName** name) noexcept override;
    HRESULT get_Type(DatasetType* type) noexcept override;
    HRESULT get_Workspace(IWorkspace** workspace) noexcept override { return Answer(workspace, workspace_); }

protected:
    // The filter may be null. Throws its failure.
    virtual ComPtr<RowCursor> OpenCursor(IQueryFilter* filter, bool recycling) = 0;

    bool Refuses(REFIID iid) const noexcept override { return layout_->shapeIndex < 0 && IsOneOf<IFeatureClass>(iid); }

    // An IDataset too.
    const ComPtr<IWorkspace> workspace_;
    const String name_;
    const std::shared_ptr<const RowLayout> layout_;

private:
    TextView NameAt(long index) const noexcept { return index < 0 ? TextView() : TextView(layout_->names[index]); }
};

// Whether the filter asks for each field. The object id always comes; a name that is no field throws.
std::vector<bool> WantedFields(IQueryFilter* filter, const RowLayout& layout);
// The filter's geometry in the table's spatial reference, or null.
ComPtr<IGeometry> SearchArea(IQueryFilter* filter, const RowLayout& layout);
