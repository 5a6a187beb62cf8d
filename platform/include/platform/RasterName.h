// Raster datasets as the host's catalogue sees them: their names, their folders and their metadata.
#pragma once

#include "platform/ComObject.h"
#include "platform/Geodatabase.h"
#include "platform/Xml.h"

struct COM_INTERFACE(IMetadata, IUnknown, "3BD53436-2509-47A3-80A3-27AFD821EF28")
{
    virtual HRESULT get_Metadata(IPropertySet** metadata) noexcept = 0;
    virtual HRESULT put_Metadata(IPropertySet* metadata) noexcept = 0;
    virtual HRESULT Synchronize(long action, long interval) noexcept = 0;
};

struct COM_INTERFACE(IMetadataEdit, IUnknown, "4E82E766-80AB-447C-9F8C-FD6EE7977362")
{
    virtual HRESULT get_CanEditMetadata(VARIANT_BOOL* canEdit) noexcept = 0;
};

struct COM_INTERFACE(INativeTypeInfo, IUnknown, "369D31CE-F2C1-4479-A8A4-7E45595E17A2")
{
    virtual HRESULT get_NativeType(INativeType** type) noexcept = 0;
};

// A database may answer the next three for its datasets, and a workspace that knows raster formats the fourth. The
// stand-in's workspaces answer none of them.
struct COM_INTERFACE(IWorkspaceMetadata, IUnknown, "C2B10C03-24F7-11D3-A641-0008C7D3AE50")
{
    virtual HRESULT GetMetadata(DatasetType type, BSTR name, IPropertySet** metadata) noexcept = 0;
    virtual HRESULT PutMetadata(DatasetType type, BSTR name, IPropertySet* metadata) noexcept = 0;
    virtual HRESULT Synchronize(DatasetType type, BSTR name, long action, long interval) noexcept = 0;
};

struct COM_INTERFACE(IWorkspaceMetadataEdit, IUnknown, "F91D6E22-8E53-4393-AF4D-4583F7BD8865")
{
    virtual HRESULT CanEditMetadata(IDatasetName* name, VARIANT_BOOL* canEdit) noexcept = 0;
};

struct COM_INTERFACE(IWorkspaceNativeTypes, IUnknown, "284ACC00-8EDF-4E95-8130-CF9D00B5ADAE")
{
    virtual HRESULT GetNativeType(DatasetType type, BSTR name, INativeType** nativeType) noexcept = 0;
};

struct COM_INTERFACE(IRasterWorkspace, IUnknown, "31E6C043-EC46-11D1-8D21-0000F8780535")
{
    virtual HRESULT OpenRasterDataset(BSTR path, IUnknown** dataset) noexcept = 0;
};

// The name of a folder as a workspace, whose datasets are the tile caches in it. It opens while the folder exists.
PLATFORM_API ComPtr<IWorkspaceName> MakeFolderWorkspaceName(TextView folder);

// Mix-ins for what has no metadata and cannot be given any.
class NoMetadata : public IMetadata
{
public:
    using Interface = IMetadata;

    HRESULT get_Metadata(IPropertySet** metadata) noexcept override { return ClearOut(metadata); }
    HRESULT put_Metadata(IPropertySet*) noexcept override { return E_FAIL; }
    HRESULT Synchronize(long, long) noexcept override { return E_FAIL; }
};

class NoMetadataEdit : public IMetadataEdit
{
public:
    using Interface = IMetadataEdit;

    HRESULT get_CanEditMetadata(VARIANT_BOOL* canEdit) noexcept override { return AnswerNothing(canEdit); }
};

// Mix-in: a raster dataset that has no parts and cannot be copied, closed or renamed.
class FixedRasterDataset : public IDataset
{
public:
    using Interface = IDataset;

    HRESULT get_BrowseName(BSTR* name) noexcept override { return get_Name(name); }
    HRESULT put_BrowseName(BSTR) noexcept override { return S_OK; }
    HRESULT get_Type(DatasetType* type) noexcept override { return Answer(type, DatasetType::RasterDataset); }
    HRESULT get_Category(BSTR* category) noexcept override { return Answer(category, L"Raster Dataset"); }
    HRESULT get_Subsets(IEnumDataset** subsets) noexcept override { return AnswerNothing(subsets); }
    HRESULT get_PropertySet(IPropertySet** properties) noexcept override { return ClearOut(properties); }
    HRESULT CanCopy(VARIANT_BOOL* can) noexcept override { return AnswerNothing(can); }
    HRESULT Copy(BSTR, IWorkspace*, IDataset**) noexcept override { return E_NOTIMPL; }
    HRESULT CanClose(VARIANT_BOOL* can) noexcept override { return AnswerNothing(can); }
    HRESULT Close() noexcept override { return E_NOTIMPL; }
    HRESULT CanRename(VARIANT_BOOL* can) noexcept override { return AnswerNothing(can); }
    HRESULT Rename(BSTR) noexcept override { return E_NOTIMPL; }
};

// What the names of raster datasets share: a workspace and a name in it. Root is the object base of the module.
template <class Root>
class BasicRasterName
    : public Extends<Root, IName, IDatasetName, AlwaysDirtyPersistStream, IXMLSerialize, IXMLVersionSupport>
{
public:
    using BasicRasterName::Extends::Extends;

    HRESULT put_NameString(BSTR text) noexcept override { return Store(nameText_, text); }
    HRESULT get_NameString(BSTR* text) noexcept override { return Answer(text, nameText_); }

    HRESULT get_Name(BSTR* name) noexcept override { return Answer(name, datasetName_); }
    HRESULT put_Name(BSTR name) noexcept override { return Store(datasetName_, name); }
    HRESULT get_WorkspaceName(IWorkspaceName** name) noexcept override { return Answer(name, workspaceName_); }
    HRESULT putref_WorkspaceName(IWorkspaceName* name) noexcept override { return Store(workspaceName_, name); }

    HRESULT Serialize(IPropertySet* texts) noexcept override
    try
    {
        RETURN_IF_FAILED(SetProperty(texts, L"Folder", TextView(WorkspaceFolder())));
        RETURN_IF_FAILED(SetProperty(texts, L"Name", TextView(datasetName_)));
        return SetProperty(texts, L"NameText", TextView(nameText_));
    }
    CATCH_RETURN()

    HRESULT Deserialize(IPropertySet* texts) noexcept override
    try
    {
        workspaceName_ = MakeFolderWorkspaceName(PropertyText(texts, L"Folder"));
        datasetName_ = PropertyText(texts, L"Name");
        return Store(nameText_, PropertyText(texts, L"NameText"));
    }
    CATCH_RETURN()

    HRESULT get_FirstXMLVersion(long* version) noexcept override { return Answer(version, currentDocumentVersion); }

protected:
    String WorkspaceFolder() const { return TryGet(workspaceName_, &IWorkspaceName::get_PathName); }

    StreamWriter& SaveName(StreamWriter& out) const noexcept
    {
        return out << datasetName_ << nameText_ << workspaceName_;
    }
    StreamReader& LoadName(StreamReader& in) noexcept { return in >> datasetName_ >> nameText_ >> workspaceName_; }

    ComPtr<IWorkspaceName> workspaceName_;
    String datasetName_;
    String nameText_;
};
