/*
 * Implements names for workspaces and tables: small values that can be kept and later opened into
 * the live object. A workspace name holds the class id of a factory and a path, and opens by
 * handing the path to that factory. A table name holds the name of its workspace, so it opens the
 * workspace first and then asks that for the table.
 */
#include "core/NameText.h"

#include "platform/Geodatabase.h"

namespace
{

class WorkspaceName final : public ValueObject<WorkspaceName, CLSID_WorkspaceName, NameText, IWorkspaceName>
{
public:
    WorkspaceName() = default;
    WorkspaceName(REFCLSID factory, TextView path, WorkspaceType type) : factory_(factory), path_(path), type_(type) {}

    HRESULT get_PathName(BSTR* path) noexcept override { return Answer(path, path_); }
    HRESULT put_PathName(BSTR path) noexcept override { return Store(path_, path); }
    HRESULT get_Type(WorkspaceType* type) noexcept override { return Answer(type, type_); }

    HRESULT Open(IUnknown** object) noexcept override
    try
    {
        RETURN_IF_FAILED(ClearOut(object));
        const auto properties = Create<IPropertySet>(CLSID_PropertySet);
        // The path travels as the sole property. PlugInWorkspaceFactory::Open takes such a set as
        // path only and may answer with a workspace that is already open; a second property here
        // would end that sharing.
        RETURN_IF_FAILED(SetProperty(properties, L"DATABASE", path_));
        ComPtr<IWorkspace> workspace;
        RETURN_IF_FAILED(Create<IWorkspaceFactory>(factory_)->Open(properties, nullptr, &workspace));
        return Answer(object, As<IUnknown>(workspace));
    }
    CATCH_RETURN()

    auto Values() noexcept { return std::tie(nameString_, factory_, path_, type_); }

private:
    CLSID factory_{};
    String path_;
    WorkspaceType type_ = WorkspaceType::FileSystem;
};

class TableName final : public ValueObject<TableName, CLSID_TableName, NameText, IDatasetName>
{
public:
    HRESULT get_Name(BSTR* name) noexcept override { return Answer(name, name_); }
    HRESULT put_Name(BSTR name) noexcept override { return Store(name_, name); }
    HRESULT get_WorkspaceName(IWorkspaceName** name) noexcept override { return Answer(name, workspaceName_); }
    HRESULT putref_WorkspaceName(IWorkspaceName* name) noexcept override { return Store(workspaceName_, name); }

    HRESULT Open(IUnknown** object) noexcept override
    try
    {
        RETURN_IF_FAILED(ClearOut(object));
        // The workspace name is opened through IName, and what comes back must offer
        // IFeatureWorkspace. If either step throws, the object stays null as cleared above.
        const auto workspace = Require<IFeatureWorkspace>(Get(Require<IName>(workspaceName_), &IName::Open));
        ComPtr<ITable> table;
        RETURN_IF_FAILED(workspace->OpenTable(BString(name_), &table));
        return Query(table, object);
    }
    CATCH_RETURN()

    auto Values() noexcept { return std::tie(nameString_, name_, workspaceName_); }

private:
    String name_;
    ComPtr<IWorkspaceName> workspaceName_;
};

const Served<WorkspaceName> workspaceName(CLSID_WorkspaceName);
const Served<TableName> tableName(CLSID_TableName);

} // namespace

// The factory must be the class id under which the workspace's factory can be created, because
// Open has nothing else to find it by.
ComPtr<IWorkspaceName> MakeWorkspaceName(REFCLSID factory, TextView path, WorkspaceType type)
{
    return Make<WorkspaceName>(factory, path, type);
}
