/*
 * Declares the workspace factory through which the host opens feature services, and the native
 * type that gives the host an id and a display name. The factory implements the plug-in helper
 * interface itself and takes the remaining factory interfaces from an inner object. Both classes
 * answer with their own class id, taken from their info, when asked who they are.
 */
#pragma once

#include "framework/Unknown.h"
#include "plexa/FeatureService.h"

// One identity with the platform's plug-in workspace factory, which answers the host's factory interfaces.
class FeatureServiceWorkspaceFactory final : public Object<IPlugInWorkspaceFactoryHelper2>
{
public:
    static constexpr ClassInfo info{L"FeatureServiceWorkspaceFactory", CLSID_FeatureServiceWorkspaceFactory};
    FeatureServiceWorkspaceFactory();

    // Overridden so that a query for an interface missing here can reach innerFactory_.
    HRESULT InternalQueryInterface(REFIID iid, void** object) noexcept override;

    HRESULT get_DataSourceName(BSTR* name) noexcept override { return Answer(name, L"FeatureService"); }
    HRESULT get_DatasetDescription(DatasetType type, BSTR* description) noexcept override;
    HRESULT get_WorkspaceDescription(VARIANT_BOOL plural, BSTR* description) noexcept override;
    HRESULT get_WorkspaceFactory(IUID** id) noexcept override;
    HRESULT get_TypeCode(long* code) noexcept override { return Answer(code, WorkspaceType::FileSystem); }
    HRESULT get_FlagA(VARIANT_BOOL* flag) noexcept override { return Answer(flag, true); }
    // Neither this nor ContainsWorkspace writes to the result, so a caller must look at the
    // returned code first.
    HRESULT IsWorkspace(BSTR, VARIANT_BOOL*) noexcept override { return E_NOTIMPL; }
    HRESULT ContainsWorkspace(BSTR, IStringArray*, VARIANT_BOOL*) noexcept override { return E_NOTIMPL; }
    HRESULT MakeWorkspaceString(BSTR path, IStringArray* fileNames, BSTR* workspaceString) noexcept override;
    HRESULT OpenWorkspace(BSTR url, IPlugInWorkspaceHelper** workspace) noexcept override;
    HRESULT OpenWorkspaceWithProperties(BSTR url, IPropertySet* properties,
                                        IPlugInWorkspaceHelper** workspace) noexcept override;

private:
    // Held as IUnknown because an aggregated object's own unknown is the one pointer that does not
    // delegate back to this object.
    ComPtr<IUnknown> innerFactory_;
};

class FeatureServiceNativeType final : public Object<INativeType>
{
public:
    static constexpr ClassInfo info{L"FeatureServiceNativeType", CLSID_FeatureServiceNativeType};
    FeatureServiceNativeType() : Object(info) {}

    HRESULT get_TypeID(IUID** id) noexcept override;
    HRESULT get_Name(BSTR* name) noexcept override;
};
