// Plug-in data sources. A plug-in implements the helpers; the platform makes read-only workspaces, tables, cursors and
// rows of them.
#pragma once

#include "platform/Geodatabase.h"
#include "platform/Json.h"

// A field map is a SAFEARRAY of VT_I4 with an entry for each field: its place among the wanted ones, or this.
inline constexpr long fieldNotWanted = -1;

// Handed out standing on its first row, or finished.
struct COM_INTERFACE(IPlugInCursorHelper, IUnknown, "B91A4256-1D0A-46DD-B8A1-A237DEDD539F")
{
    virtual HRESULT NextRecord() noexcept = 0;
    virtual HRESULT IsFinished(VARIANT_BOOL* finished) noexcept = 0;
    virtual HRESULT QueryValues(IRowBuffer* row, long* objectId) noexcept = 0;
    virtual HRESULT QueryShape(IGeometry* geometry) noexcept = 0;
};

struct COM_INTERFACE(IPlugInDatasetInfo, IUnknown, "EE190B37-11B4-414A-BD25-43C49CAA6433")
{
    virtual HRESULT get_LocalDatasetName(BSTR* name) noexcept = 0;
    virtual HRESULT get_DatasetType(DatasetType* type) noexcept = 0;
    virtual HRESULT get_GeometryType(GeometryType* type) noexcept = 0;
    virtual HRESULT get_ShapeFieldName(BSTR* name) noexcept = 0;
};

// The helper and the field map outlive the cursors made of them.
struct COM_INTERFACE(IPlugInDatasetHelper, IUnknown, "D22B5232-EB1B-44A1-B2CA-B0D085059CFB")
{
    virtual HRESULT get_ClassCount(long* count) noexcept = 0;
    virtual HRESULT get_ClassName(long classIndex, BSTR* name) noexcept = 0;
    virtual HRESULT GetClassIndex(BSTR name, long* classIndex) noexcept = 0;
    virtual HRESULT get_Extent(IEnvelope** extent) noexcept = 0;
    virtual HRESULT get_Fields(long classIndex, IFields** fields) noexcept = 0;
    virtual HRESULT get_OIDFieldIndex(long classIndex, long* index) noexcept = 0;
    virtual HRESULT get_ShapeFieldIndex(long classIndex, long* index) noexcept = 0;
    virtual HRESULT FetchById(long classIndex, long objectId, VARIANT fieldMap,
                              IPlugInCursorHelper** cursor) noexcept = 0;
    virtual HRESULT FetchAll(long classIndex, BSTR where, VARIANT fieldMap, IPlugInCursorHelper** cursor) noexcept = 0;
    virtual HRESULT FetchByEnvelope(long classIndex, IEnvelope* envelope, VARIANT_BOOL strictSearch, BSTR where,
                                    VARIANT fieldMap, IPlugInCursorHelper** cursor) noexcept = 0;
};

struct COM_INTERFACE(IPlugInDatasetHelper2, IPlugInDatasetHelper, "09362A67-F8F6-4DAE-8DF0-A32A6F0F38A6")
{
    virtual HRESULT FetchWithFilter(long classIndex, IEnvelope* envelope, VARIANT_BOOL strictSearch, BSTR where,
                                    IObjectIdSet* ids, VARIANT fieldMap, IPlugInCursorHelper** cursor) noexcept = 0;
};

struct COM_INTERFACE(IPlugInDatasetHelper3, IPlugInDatasetHelper2, "344F6114-E98D-4645-AF83-3E155FA83627")
{
    virtual HRESULT FetchWithOptions(long classIndex, IEnvelope* envelope, VARIANT_BOOL strictSearch, BSTR where,
                                     IObjectIdSet* ids, VARIANT fieldMap, ITimeValue* time, double maxAllowableOffset,
                                     IPlugInCursorHelper** cursor) noexcept = 0;
};

// Answered by a dataset helper whose fields have other names than at their source.
struct COM_INTERFACE(IPluginDatasetFieldHelperImpl, IUnknown, "443EA005-4F60-4FF6-952E-BD39E9596920")
{
    virtual HRESULT GetValidatedFieldName(BSTR serviceName, BSTR* localName) noexcept = 0;
    virtual HRESULT GetOriginalFieldName(BSTR localName, BSTR* serviceName) noexcept = 0;
};

struct COM_INTERFACE(IPlugInWorkspaceHelper, IUnknown, "897BDA47-2BF9-420F-886F-E0F49E2D570F")
{
    virtual HRESULT get_FlagA(VARIANT_BOOL* flag) noexcept = 0;
    virtual HRESULT get_FlagB(VARIANT_BOOL* flag) noexcept = 0;
    virtual HRESULT get_NativeType(DatasetType type, BSTR localName, INativeType** nativeType) noexcept = 0;
    // The elements answer IPlugInDatasetInfo.
    virtual HRESULT GetDatasetNames(DatasetType type, IArray** datasets) noexcept = 0;
    virtual HRESULT OpenDataset(BSTR localName, IPlugInDatasetHelper** dataset) noexcept = 0;
};

struct COM_INTERFACE(IPlugInMetadataPath, IUnknown, "62E8C42D-1B76-497E-8865-D53E2B65C98C")
{
    virtual HRESULT GetMetadataPath(BSTR localName, BSTR* path) noexcept = 0;
};

struct COM_INTERFACE(IPlugInWorkspaceFactoryHelper, IUnknown, "A5E6E3FC-3A5C-42E4-B058-273F3BC57734")
{
    virtual HRESULT get_DataSourceName(BSTR* name) noexcept = 0;
    virtual HRESULT get_DatasetDescription(DatasetType type, BSTR* description) noexcept = 0;
    virtual HRESULT get_WorkspaceDescription(VARIANT_BOOL plural, BSTR* description) noexcept = 0;
    virtual HRESULT get_WorkspaceFactory(IUID** id) noexcept = 0;
    virtual HRESULT get_TypeCode(long* workspaceType) noexcept = 0;
    virtual HRESULT get_FlagA(VARIANT_BOOL* flag) noexcept = 0;
    virtual HRESULT IsWorkspace(BSTR workspaceString, VARIANT_BOOL* isWorkspace) noexcept = 0;
    virtual HRESULT ContainsWorkspace(BSTR folder, IStringArray* fileNames, VARIANT_BOOL* contains) noexcept = 0;
    virtual HRESULT MakeWorkspaceString(BSTR path, IStringArray* fileNames, BSTR* workspaceString) noexcept = 0;
    virtual HRESULT OpenWorkspace(BSTR workspaceString, IPlugInWorkspaceHelper** workspace) noexcept = 0;
};

struct COM_INTERFACE(IPlugInWorkspaceFactoryHelper2, IPlugInWorkspaceFactoryHelper,
                     "A6BA6EDA-95A0-49B9-9EDF-A83099448798")
{
    virtual HRESULT OpenWorkspaceWithProperties(BSTR workspaceString, IPropertySet* properties,
                                                IPlugInWorkspaceHelper** workspace) noexcept = 0;
};

// Aggregated by the plug-in's factory helper, for which it answers IWorkspaceFactory2. While a workspace lives,
// opening it again gives the same one, and it gives the same dataset helper for the same name.
inline constexpr CLSID CLSID_PlugInWorkspaceFactory = Guid("13BA0A70-7FE3-4A24-BB0B-750B44E72AD6");

struct COM_INTERFACE(IPlugInWorkspaceAccess, IUnknown, "3E7A50C9-B6D1-4F28-8A94-C5021F7DE3B6")
{
    virtual HRESULT get_WorkspaceHelper(IPlugInWorkspaceHelper** helper) noexcept = 0;
};

struct COM_INTERFACE(IPlugInClassAccess, IUnknown, "4FDB83FB-82D2-412A-A507-748A98B9A9C9")
{
    virtual HRESULT get_DatasetHelper(IPlugInDatasetHelper** helper) noexcept = 0;
};

// Rows in memory.
struct COM_INTERFACE(IRecordSet, IUnknown, "C62D8B14-7F09-4E53-B1A7-9D38E6450FC2")
{
    virtual HRESULT get_Fields(IFields** fields) noexcept = 0;
    virtual HRESULT get_Cursor(VARIANT_BOOL recycling, ICursor** cursor) noexcept = 0;
};

inline constexpr CLSID CLSID_JsonRecordSetConverter = Guid("90C68873-1A9E-4562-A07F-8E9C6729AB11");

struct COM_INTERFACE(IJsonRecordSetConverter, IUnknown, "F28D230E-0F29-4022-B84F-E7E955A9A873")
{
    // A column for each requested field, in order; "columnNames" pairs each column's name with its field's. One value
    // that does not fit its field fails the whole answer. Geometries are never simplified.
    virtual HRESULT ToRecordSet(IJSONObject* answer, IFields* requestedFields, IPropertySet* options,
                                IRecordSet** records, IPropertySet** columnNames) noexcept = 0;
};

// {"attributes": {...}, "geometry": {...}}, under the row's own field names. Throws for a row that is not the
// platform's.
PLATFORM_API ComPtr<IJSONObject> RowToJson(IRowBuffer* row);

inline constexpr long dataAccessWarnings = 50;
inline constexpr long recordLimitWarning = 1406;

inline constexpr CLSID CLSID_WarningReporter = Guid("E1A80771-862A-494B-8AED-6D9125F5AFAC");

struct COM_INTERFACE(IWarningReporter, IUnknown, "A440EC5F-34B5-45B3-BCD1-AE631CF84214")
{
    virtual HRESULT ReportWarning(long category, long warning) noexcept = 0;
};

struct COM_INTERFACE(IWarningReporter2, IUnknown, "6614E814-AEDA-4A9A-B21D-B8A35B847153")
{
    // A warning that only the caller can word.
    virtual HRESULT ReportWarningText(BSTR text) noexcept = 0;
};

// For the host to show: the texts of the warnings reported in this process since the last call, each once.
PLATFORM_API std::vector<String> TakeWarnings();
