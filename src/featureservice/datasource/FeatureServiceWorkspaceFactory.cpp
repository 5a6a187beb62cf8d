/*
 * Opens feature services as workspaces for the host and supplies the descriptive texts and ids by
 * which the host knows them. The factory aggregates the platform's plug-in workspace factory and
 * passes on requests for interfaces it does not have itself. Opening makes a workspace helper for
 * the address, then a new connection with the given properties, and joins the two before the
 * helper is handed out.
 */
#include "featureservice/datasource/FeatureServiceWorkspaceFactory.h"

#include "featureservice/datasource/FeatureServiceWorkspaceHelper.h"

FeatureServiceWorkspaceFactory::FeatureServiceWorkspaceFactory() : Object(info)
{
    // The inner object is given this object's controlling unknown, so that both share one identity
    // and one reference count.
    ComPtrCreateAggregated(innerFactory_, CLSID_PlugInWorkspaceFactory, ControllingUnknown());
}

HRESULT FeatureServiceWorkspaceFactory::InternalQueryInterface(REFIID iid, void** object) noexcept
{
    // This object's own interfaces come first. Only E_NOINTERFACE passes the request on; without
    // an inner factory that answer stands.
    const HRESULT own = Object::InternalQueryInterface(iid, object);
    return own == E_NOINTERFACE && innerFactory_ ? innerFactory_->QueryInterface(iid, object) : own;
}

HRESULT FeatureServiceWorkspaceFactory::get_DatasetDescription(DatasetType type, BSTR* description) noexcept
try
{
    // Other dataset types get an empty description instead of an error.
    return type == DatasetType::FeatureClass ? Answer(description, LoadText(IDS_FEATURE_SERVICE_FEATURE_CLASS))
                                             : ClearOut(description);
}
CATCH_RETURN()

HRESULT FeatureServiceWorkspaceFactory::get_WorkspaceDescription(VARIANT_BOOL, BSTR* description) noexcept
try
{
    return Answer(description, LoadText(IDS_FEATURE_SERVICE_WORKSPACE));
}
CATCH_RETURN()

HRESULT FeatureServiceWorkspaceFactory::get_WorkspaceFactory(IUID** id) noexcept
try
{
    return Answer(id, MakeUID(info.clsid));
}
CATCH_RETURN()

HRESULT FeatureServiceWorkspaceFactory::MakeWorkspaceString(BSTR path, IStringArray*, BSTR* workspaceString) noexcept
{
    RETURN_IF_FAILED(ClearOut(workspaceString));
    // The path itself is the workspace string; the file names are not used.
    return path ? Answer(workspaceString, path) : E_POINTER;
}

HRESULT FeatureServiceWorkspaceFactory::OpenWorkspace(BSTR url, IPlugInWorkspaceHelper** workspace) noexcept
{
    return OpenWorkspaceWithProperties(url, nullptr, workspace);
}

HRESULT FeatureServiceWorkspaceFactory::OpenWorkspaceWithProperties(BSTR url, IPropertySet* properties,
                                                                    IPlugInWorkspaceHelper** workspace) noexcept
try
{
    RETURN_IF_FAILED(ClearOut(workspace));
    const auto helper = Make<FeatureServiceWorkspaceHelper>(url);
    const auto connection = Create<IServiceConnection>(CLSID_ServiceConnection);
    // Without properties the connection keeps its defaults.
    if (properties)
        connection->put_ConnectionProperties(properties);

    // A secured service opens too, empty until it is given a connection with credentials.
    helper->SetConnection(connection);
    return Answer(workspace, helper);
}
CATCH_RETURN()

HRESULT FeatureServiceNativeType::get_TypeID(IUID** id) noexcept
try
{
    return Answer(id, MakeUID(info.clsid));
}
CATCH_RETURN()

HRESULT FeatureServiceNativeType::get_Name(BSTR* name) noexcept
try
{
    return Answer(name, LoadText(IDS_FEATURE_SERVICE_NATIVE_TYPE));
}
CATCH_RETURN()
