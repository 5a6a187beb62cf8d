/*
 * Opens plug-in workspaces by path and serves the datasets in them as read-only tables. The
 * factory turns a path into a workspace string, looks that up among its open workspaces, and
 * otherwise has the plug-in open a new one. A workspace enters itself in the factory's map and
 * leaves it on destruction, so the map holds plain pointers that keep nothing alive. Within a
 * workspace the dataset helpers are cached by name, and a new table object is made around the
 * cached helper at each request.
 */
#include "geodatabase/ListEnumerator.h"
#include "geodatabase/PlugInTable.h"

#include <map>

namespace
{

class PlugInWorkspace;
// The workspaces that one factory has open, by their workspace strings. Each takes itself out when it ends.
using OpenWorkspaces = std::map<String, PlugInWorkspace*>;

class PlugInWorkspace final : public Component<IWorkspace, IFeatureWorkspace, DatasetBase, IPlugInWorkspaceAccess>
{
public:
    PlugInWorkspace(IPlugInWorkspaceFactoryHelper* factory, OpenWorkspaces& open, TextView path,
                    IPlugInWorkspaceHelper* helper)
        : factory_(factory), open_(open), path_(path), helper_(Require<IPlugInWorkspaceHelper>(helper))
    {
        // The entry is made last, so a constructor that throws on a missing helper leaves nothing
        // in the map. If the string is already taken, try_emplace keeps the earlier workspace and
        // this one stays unlisted.
        open_.try_emplace(path_, this);
    }

    ~PlugInWorkspace() override
    {
        // Erases by pointer and not by path, since the entry under this path may belong to another
        // workspace. If A was listed first and B was opened on the same string with properties,
        // the end of B must leave A's entry in place.
        std::erase_if(open_, [&](const auto& entry) { return entry.second == this; });
    }

    HRESULT GetDatasets(DatasetType type, IEnumDataset** datasets) noexcept override
    try
    {
        RETURN_IF_FAILED(ClearOut(datasets));
        ComPtr<IArray> infos;
        RETURN_IF_FAILED(helper_->GetDatasetNames(type, &infos));
        std::vector<ComPtr<IDataset>> tables;
        for (IUnknown* info : ElementsOf(infos))
        {
            const String name = Get(As<IPlugInDatasetInfo>(info), &IPlugInDatasetInfo::get_LocalDatasetName);
            // The listed object is passed on as the dataset's helper if it offers that interface.
            // If it does not, Open falls back to opening the dataset by name.
            tables.emplace_back(Open(name, As<IPlugInDatasetHelper>(info)));
        }
        return AnswerList(datasets, tables);
    }
    CATCH_RETURN()

    HRESULT OpenTable(BSTR name, ITable** table) noexcept override
    try
    {
        RETURN_IF_FAILED(ClearOut(table));
        return Answer(table, Open(name));
    }
    CATCH_RETURN()

    HRESULT OpenFeatureClass(BSTR name, IFeatureClass** featureClass) noexcept override
    try
    {
        RETURN_IF_FAILED(ClearOut(featureClass));
        // The interface query decides whether the dataset counts as a feature class. Its error is
        // replaced by one that names the dataset.
        if (FAILED(Query(Open(name)->ControllingUnknown(), featureClass)))
            return Fail(E_NOINTERFACE, Format(L"the dataset %s has no geometry", name));
        return S_OK;
    }
    CATCH_RETURN()

    HRESULT CreateTable(BSTR, IFields*, IUID*, IUID*, BSTR, ITable** table) noexcept override
    {
        RETURN_IF_FAILED(ClearOut(table));
        return FailReadOnly();
    }

    HRESULT CreateFeatureClass(BSTR, IFields*, IUID*, IUID*, long, BSTR, BSTR, IFeatureClass** out) noexcept override
    {
        RETURN_IF_FAILED(ClearOut(out));
        return FailReadOnly();
    }

    HRESULT get_Name(BSTR* name) noexcept override { return Answer(name, path_); }
    HRESULT get_Type(DatasetType* type) noexcept override { return Answer(type, DatasetType::Workspace); }
    HRESULT get_Workspace(IWorkspace** workspace) noexcept override { return Answer(workspace, this); }
    HRESULT get_Category(BSTR* text) noexcept override
    {
        return factory_->get_WorkspaceDescription(VARIANT_FALSE, text);
    }

    HRESULT get_FullName(IName** name) noexcept override
    try
    {
        RETURN_IF_FAILED(ClearOut(name));
        const auto id = Get(Get(factory_, &IPlugInWorkspaceFactoryHelper::get_WorkspaceFactory), &IUID::get_Value);
        const auto type = static_cast<WorkspaceType>(Get(factory_, &IPlugInWorkspaceFactoryHelper::get_TypeCode));
        // The name carries the workspace string and the class id of the plug-in's own factory,
        // which is what WorkspaceName::Open needs to reach this workspace again. Text that is no
        // valid id throws and is returned as an error.
        return Query(MakeWorkspaceName(ParseGuid(TextOf(id)).value(), path_, type), name);
    }
    CATCH_RETURN()

    HRESULT get_WorkspaceHelper(IPlugInWorkspaceHelper** helper) noexcept override { return Answer(helper, helper_); }

private:
    // "listed" is the helper that a listing has just made, which saves opening another.
    ComPtr<PlugInTable> Open(const String& name, ComPtr<IPlugInDatasetHelper> listed = nullptr)
    {
        // A reference into the map, so both assignments below fill the cache. A helper that is
        // already cached wins over a listed one. If OpenDataset fails, the entry stays null and
        // the next request tries again.
        ComPtr<IPlugInDatasetHelper>& dataset = datasets_[name];
        if (!dataset && listed)
            dataset = listed;
        if (!dataset)
            ThrowIfFailed(helper_->OpenDataset(BString(name), &dataset));
        return Make<PlugInTable>(this, name, Require<IPlugInDatasetHelper>(dataset));
    }

    // Keeps the list of open workspaces alive.
    const ComPtr<IPlugInWorkspaceFactoryHelper> factory_;
    // Belongs to the factory object, so it must not be used after factory_ has been let go.
    OpenWorkspaces& open_;
    const String path_;
    const ComPtr<IPlugInWorkspaceHelper> helper_;
    std::map<String, ComPtr<IPlugInDatasetHelper>> datasets_;
};

class PlugInWorkspaceFactory final : public Component<IWorkspaceFactory2>
{
public:
    HRESULT Open(IPropertySet* properties, HWND, IWorkspace** workspace) noexcept override
    try
    {
        RETURN_IF_FAILED(ClearOut(workspace));
        // One property can be no more than the path, and OpenPath then gets null and may share an
        // open workspace. A set with DATABASE and a user name has two, so it is passed on whole
        // and a new workspace is opened.
        const bool pathOnly = AllProperties(properties).size() <= 1;
        return Answer(workspace, OpenPath(PropertyText(properties, L"DATABASE"), pathOnly ? nullptr : properties));
    }
    CATCH_RETURN()

    HRESULT Create(BSTR, BSTR, IPropertySet*, HWND, IWorkspaceName** name) noexcept override
    {
        RETURN_IF_FAILED(ClearOut(name));
        return FailReadOnly();
    }

    HRESULT OpenFromString(BSTR connection, HWND, IWorkspace** workspace) noexcept override
    try
    {
        RETURN_IF_FAILED(ClearOut(workspace));
        constexpr TextView key = L"DATABASE=";
        if (!StartsWithNoCase(connection, key))
            return E_INVALIDARG;
        // All that follows the key is the path. The key has 9 characters and its case does not
        // matter, so "database=C:\data" gives "C:\data".
        return Answer(workspace, OpenPath(TextView(connection).substr(key.size()), nullptr));
    }
    CATCH_RETURN()

private:
    // Whoever brings connection properties gets a workspace that uses them, and never another user's.
    ComPtr<IWorkspace> OpenPath(TextView path, IPropertySet* properties)
    {
        if (path.empty())
            throw ComFailure{E_INVALIDARG};
        // This class does not implement the helper interface itself. It is asked of the
        // controlling unknown, the plug-in's object that this factory is aggregated into.
        const auto factory = Require<IPlugInWorkspaceFactoryHelper>(ControllingUnknown());
        BString text;
        ThrowIfFailed(factory->MakeWorkspaceString(BString(path), nullptr, &text));
        // The lookup uses the string made by the plug-in and not the caller's path, so two
        // spellings meet in one workspace if the plug-in gives them the same string.
        if (const auto found = open_.find(text.Text()); found != open_.end() && !properties)
            return found->second;

        ComPtr<IPlugInWorkspaceHelper> helper;
        ThrowIfFailed(properties ? Require<IPlugInWorkspaceFactoryHelper2>(factory)->OpenWorkspaceWithProperties(
                                       text, properties, &helper)
                                 : factory->OpenWorkspace(text, &helper));
        return Make<PlugInWorkspace>(factory, open_, text.View(), helper);
    }

    OpenWorkspaces open_;
};

const Served<PlugInWorkspaceFactory> plugInWorkspaceFactory(CLSID_PlugInWorkspaceFactory);

} // namespace
