// Rows, the tables that hold them, and the workspaces that hold the tables.
#pragma once

#include "platform/Fields.h"

struct IDataset;
struct IEnumRelationshipClass;
struct ITimeValue;

// A value has the VARIANT type of its field: VT_I2, VT_I4 (object ids too), VT_R4, VT_R8, VT_DATE, VT_BSTR (texts, XML
// and GUIDs), a byte array (blobs), VT_UNKNOWN (the geometry), or VT_NULL.
struct COM_INTERFACE(IRowBuffer, IUnknown, "8A4E61D7-0C35-4E9B-B2F8-61D7A93C5E02")
{
    virtual HRESULT get_Value(long index, VARIANT* value) noexcept = 0;
    virtual HRESULT put_Value(long index, VARIANT value) noexcept = 0;
    virtual HRESULT get_Fields(IFields** fields) noexcept = 0;
};

struct COM_INTERFACE(IRow, IRowBuffer, "FCB01CB4-9F0B-11D0-BEC7-00805F7C4268")
{
    virtual HRESULT get_HasId(VARIANT_BOOL* hasId) noexcept = 0;
    virtual HRESULT get_Id(long* objectId) noexcept = 0;
    // The row's table; null and S_FALSE for a row that belongs to none.
    virtual HRESULT get_Owner(IUnknown** owner) noexcept = 0;
    virtual HRESULT ReservedFirst() noexcept = 0;
    virtual HRESULT ReservedSecond() noexcept = 0;
};

struct COM_INTERFACE(IObject, IRow, "93684651-1A83-11D1-8802-0000F877762D")
{
    virtual HRESULT ReservedThird() noexcept = 0;
};

inline constexpr long simpleFeatureKind = 1;

struct COM_INTERFACE(IFeature, IObject, "D4803EE9-79F4-11D0-97FC-0080C7F79481")
{
    virtual HRESULT get_GeometryCopy(IGeometry** geometry) noexcept = 0;
    // Null for a feature without geometry.
    virtual HRESULT get_Geometry(IGeometry** geometry) noexcept = 0;
    virtual HRESULT putref_Geometry(IGeometry* geometry) noexcept = 0;
    virtual HRESULT get_Extent(IEnvelope** extent) noexcept = 0;
    virtual HRESULT get_Kind(long* kind) noexcept = 0;
};

// For whoever copies rows, and so also writes what a table would otherwise give out itself.
struct COM_INTERFACE(IRowBufferValues, IUnknown, "A1EC2E2B-33D9-11D3-9F6A-00C04F6BDF0C")
{
    virtual HRESULT SetValue(long index, VARIANT value) noexcept = 0;
    virtual HRESULT SetObjectId(long objectId) noexcept = 0;
    // A null or empty text is no GlobalID.
    virtual HRESULT SetGlobalId(long index, BSTR text) noexcept = 0;
};

// After the last row: null and S_FALSE. A recycling cursor hands out the same row again, with new values.
struct COM_INTERFACE(ICursor, IUnknown, "F3B82C19-65D0-47AE-8B34-0E9A7D41C6F5")
{
    virtual HRESULT FindField(BSTR name, long* index) noexcept = 0;
    virtual HRESULT get_Fields(IFields** fields) noexcept = 0;
    virtual HRESULT NextRow(IRow** row) noexcept = 0;
};

struct COM_INTERFACE(IFeatureCursor, IUnknown, "47C5D9A0-B81E-4236-AF79-5C2E08B3D194")
{
    virtual HRESULT FindField(BSTR name, long* index) noexcept = 0;
    virtual HRESULT NextFeature(IFeature** feature) noexcept = 0;
};

struct COM_INTERFACE(IInsertCursor, IUnknown, "1F024175-E497-11D3-A0B1-00C04F6BDF0E")
{
    virtual HRESULT InsertRow(IRowBuffer* buffer) noexcept = 0;
};

inline constexpr CLSID CLSID_ObjectIdSet = Guid("B05A83E6-2F97-4D1C-86B0-94E7C1F52A38");

struct COM_INTERFACE(IObjectIdSet, IUnknown, "6C18E4F3-D952-40B7-93AE-28B6F0C7D54A")
{
    virtual HRESULT Add(long objectId) noexcept = 0;
    // After the last id: -1 and S_FALSE.
    virtual HRESULT Next(long* objectId) noexcept = 0;
    virtual HRESULT Reset() noexcept = 0;
    virtual HRESULT get_Count(long* count) noexcept = 0;
};

inline constexpr CLSID CLSID_QueryFilter = Guid("FDFEBD95-ED75-11D0-9A95-080009EC734B");
inline constexpr CLSID CLSID_SpatialFilter = Guid("FDFEBD96-ED75-11D0-9A95-080009EC734B");

struct COM_INTERFACE(IQueryFilter, IUnknown, "FDFEBD93-ED75-11D0-9A95-080009EC734B")
{
    // Field names joined by ","; empty or "*" for all.
    virtual HRESULT get_SubFields(BSTR* names) noexcept = 0;
    virtual HRESULT put_SubFields(BSTR names) noexcept = 0;
    virtual HRESULT get_WhereClause(BSTR* where) noexcept = 0;
    virtual HRESULT put_WhereClause(BSTR where) noexcept = 0;
};

enum class SpatialRelation : long
{
    Intersects = 1,
    EnvelopeIntersects = 2,
};

// Without a geometry it selects every feature.
struct COM_INTERFACE(ISpatialFilter, IQueryFilter, "FDFEBD94-ED75-11D0-9A95-080009EC734B")
{
    virtual HRESULT get_SpatialRelation(SpatialRelation* relation) noexcept = 0;
    virtual HRESULT put_SpatialRelation(SpatialRelation relation) noexcept = 0;
    virtual HRESULT get_Geometry(IGeometry** geometry) noexcept = 0;
    virtual HRESULT putref_Geometry(IGeometry* geometry) noexcept = 0;
};

// Answered by both filters.
struct COM_INTERFACE(IQueryFilterOptions, IUnknown, "9E72B5C1-48FA-4A09-B6D3-E15C3A8F7026")
{
    virtual HRESULT get_ObjectIds(IObjectIdSet** ids) noexcept = 0;
    virtual HRESULT putref_ObjectIds(IObjectIdSet* ids) noexcept = 0;
    virtual HRESULT get_Time(ITimeValue** time) noexcept = 0;
    virtual HRESULT putref_Time(ITimeValue* time) noexcept = 0;
    // How far a generalised geometry may stray from the true one; 0 for not at all.
    virtual HRESULT get_MaxAllowableOffset(double* offset) noexcept = 0;
    virtual HRESULT put_MaxAllowableOffset(double offset) noexcept = 0;
};

struct COM_INTERFACE(IClass, IUnknown, "D1486FA2-3BC7-4E85-A054-7C9B26E8F13D")
{
    virtual HRESULT FindField(BSTR name, long* index) noexcept = 0;
    virtual HRESULT get_Fields(IFields** fields) noexcept = 0;
    virtual HRESULT get_OIDFieldName(BSTR* name) noexcept = 0;
};

struct COM_INTERFACE(ITable, IClass, "FCB01CB5-9F0B-11D0-BEC7-00805F7C4268")
{
    virtual HRESULT CreateRowBuffer(IRowBuffer** buffer) noexcept = 0;
    // A null filter selects every row.
    virtual HRESULT Search(IQueryFilter* filter, VARIANT_BOOL recycling, ICursor** cursor) noexcept = 0;
    virtual HRESULT Insert(VARIANT_BOOL buffered, IInsertCursor** cursor) noexcept = 0;
};

struct COM_INTERFACE(IEnumTable, IUnknown, "35AF07D4-E96B-4182-9C5F-A4D81B30E7C6")
{
    virtual HRESULT Next(ITable** table) noexcept = 0;
    virtual HRESULT Reset() noexcept = 0;
};

enum class RelationshipRole : long
{
    Any = 1,
    Origin = 2,
    Destination = 3,
};

struct COM_INTERFACE(IObjectClass, IClass, "1AFCDB31-AC09-11D2-8A1E-006097AFF44E")
{
    // The relationship classes that the workspace stores, in which this class has that role.
    virtual HRESULT GetRelationshipClasses(RelationshipRole role, IEnumRelationshipClass** classes) noexcept = 0;
};

struct COM_INTERFACE(IFeatureClass, IObjectClass, "D4803EE6-79F4-11D0-97FC-0080C7F79481")
{
    virtual HRESULT Search(IQueryFilter* filter, VARIANT_BOOL recycling, IFeatureCursor** cursor) noexcept = 0;
};

enum class DatasetType : long
{
    Any = 1,
    Workspace = 2,
    FeatureClass = 5,
    Table = 10,
    RelationshipClass = 11,
    RasterDataset = 12,
};

struct COM_INTERFACE(IEnumDataset, IUnknown, "7B0D3E58-A2C4-4967-81EB-3F6059D2C8A7")
{
    virtual HRESULT Next(IDataset** dataset) noexcept = 0;
    virtual HRESULT Reset() noexcept = 0;
};

struct COM_INTERFACE(IWorkspace, IUnknown, "D4803EE1-79F4-11D0-97FC-0080C7F79481")
{
    virtual HRESULT GetDatasets(DatasetType type, IEnumDataset** datasets) noexcept = 0;
};

struct COM_INTERFACE(IDataset, IUnknown, "2D04C042-7766-11D0-B77D-00805F7CED21")
{
    virtual HRESULT get_Name(BSTR* name) noexcept = 0;
    virtual HRESULT get_FullName(IName** name) noexcept = 0;
    virtual HRESULT get_BrowseName(BSTR* name) noexcept = 0;
    virtual HRESULT put_BrowseName(BSTR name) noexcept = 0;
    virtual HRESULT get_Type(DatasetType* type) noexcept = 0;
    virtual HRESULT get_Category(BSTR* category) noexcept = 0;
    virtual HRESULT get_Subsets(IEnumDataset** subsets) noexcept = 0;
    virtual HRESULT get_Workspace(IWorkspace** workspace) noexcept = 0;
    virtual HRESULT get_PropertySet(IPropertySet** properties) noexcept = 0;
    virtual HRESULT CanCopy(VARIANT_BOOL* can) noexcept = 0;
    virtual HRESULT Copy(BSTR name, IWorkspace* workspace, IDataset** copy) noexcept = 0;
    virtual HRESULT CanClose(VARIANT_BOOL* can) noexcept = 0;
    virtual HRESULT Close() noexcept = 0;
    virtual HRESULT CanRename(VARIANT_BOOL* can) noexcept = 0;
    virtual HRESULT Rename(BSTR name) noexcept = 0;
};

struct COM_INTERFACE(IFeatureWorkspace, IUnknown, "D9CAB491-3F69-11D1-B095-0000F8780820")
{
    // Opens a feature class too, as its table.
    virtual HRESULT OpenTable(BSTR name, ITable** table) noexcept = 0;
    virtual HRESULT CreateTable(BSTR name, IFields* fields, IUID* instanceClass, IUID* extensionClass,
                                BSTR configuration, ITable** table) noexcept = 0;
    virtual HRESULT OpenFeatureClass(BSTR name, IFeatureClass** featureClass) noexcept = 0;
    virtual HRESULT CreateFeatureClass(BSTR name, IFields* fields, IUID* instanceClass, IUID* extensionClass,
                                       long featureKind, BSTR shapeFieldName, BSTR configuration,
                                       IFeatureClass** featureClass) noexcept = 0;
};

enum class WorkspaceType : long
{
    FileSystem = 0,
    LocalDatabase = 1,
    RemoteDatabase = 2,
};

// Also an IName, and saved in documents. It opens through its factory, with its path as the property "DATABASE".
inline constexpr CLSID CLSID_WorkspaceName = Guid("E84C19B7-5D26-4F3A-B7C1-06A9F25D83E4");

struct COM_INTERFACE(IWorkspaceName, IUnknown, "FADD975C-E36F-11D1-AA81-00C04FA33A15")
{
    virtual HRESULT get_PathName(BSTR* path) noexcept = 0;
    virtual HRESULT put_PathName(BSTR path) noexcept = 0;
    virtual HRESULT get_Type(WorkspaceType* type) noexcept = 0;
};

PLATFORM_API ComPtr<IWorkspaceName> MakeWorkspaceName(REFCLSID factory, TextView path, WorkspaceType type);

// The name of a table or feature class; also an IName, and saved in documents.
inline constexpr CLSID CLSID_TableName = Guid("1A6F92C5-C743-48D0-95BE-D8204E7B6F19");

struct COM_INTERFACE(IDatasetName, IUnknown, "52E9A7F0-816D-4BC4-A32F-9B5D04C1E876")
{
    virtual HRESULT get_Name(BSTR* name) noexcept = 0;
    virtual HRESULT put_Name(BSTR name) noexcept = 0;
    virtual HRESULT get_WorkspaceName(IWorkspaceName** workspaceName) noexcept = 0;
    virtual HRESULT putref_WorkspaceName(IWorkspaceName* workspaceName) noexcept = 0;
};

struct COM_INTERFACE(IWorkspaceFactory, IUnknown, "F173FC16-D63A-11D1-AA81-00C04FA33A15")
{
    // The property "DATABASE" says which.
    virtual HRESULT Open(IPropertySet* properties, HWND window, IWorkspace** workspace) noexcept = 0;
    virtual HRESULT Create(BSTR folder, BSTR name, IPropertySet* properties, HWND window,
                           IWorkspaceName** workspaceName) noexcept = 0;
};

struct COM_INTERFACE(IWorkspaceFactory2, IWorkspaceFactory, "D29CD15F-3014-11D4-8141-00C04F686238")
{
    // "DATABASE=" and the path.
    virtual HRESULT OpenFromString(BSTR connection, HWND window, IWorkspace** workspace) noexcept = 0;
};

struct COM_INTERFACE(INativeType, IUnknown, "BDC57556-F689-4149-A526-B49DEA3F443F")
{
    virtual HRESULT get_TypeID(IUID** id) noexcept = 0;
    virtual HRESULT get_Name(BSTR* name) noexcept = 0;
};

enum class Cardinality : long
{
    OneToOne = 1,
    OneToMany = 2,
    ManyToMany = 3,
};

// Also an IDataset.
struct COM_INTERFACE(IRelationshipClass, IUnknown, "A97D24E8-60B3-4C1F-8E45-F2C7139A0D5B")
{
    virtual HRESULT get_OriginPrimaryKey(BSTR* field) noexcept = 0;
    // The field of the destination that holds the origin's key.
    virtual HRESULT get_DestinationPrimaryKey(BSTR* field) noexcept = 0;
    virtual HRESULT get_OriginClass(IObjectClass** origin) noexcept = 0;
    virtual HRESULT get_DestinationClass(IObjectClass** destination) noexcept = 0;
    virtual HRESULT get_ForwardLabel(BSTR* label) noexcept = 0;
    virtual HRESULT get_BackwardLabel(BSTR* label) noexcept = 0;
    virtual HRESULT get_Cardinality(Cardinality* cardinality) noexcept = 0;
};

struct COM_INTERFACE(IEnumRelationshipClass, IUnknown, "0F53C8B6-9E74-4A21-BD68-47A1E5F93C02")
{
    virtual HRESULT Next(IRelationshipClass** relationshipClass) noexcept = 0;
    virtual HRESULT Reset() noexcept = 0;
};

// Makes relationship classes that no workspace stores. They are saved with the layer that holds them.
inline constexpr CLSID CLSID_RelationshipClassFactory = Guid("2FC5C57B-EB92-4A61-BBC5-434E388BF3B9");

struct COM_INTERFACE(IRelationshipClassFactory, IUnknown, "9AAE7F41-E171-4BBA-9D77-AB6A02309116")
{
    virtual HRESULT Open(BSTR name, IObjectClass* origin, BSTR originKey, IObjectClass* destination,
                         BSTR destinationKey, BSTR forwardLabel, BSTR backwardLabel, Cardinality cardinality,
                         IRelationshipClass** relationshipClass) noexcept = 0;
};

// All that a one-at-a-time enumeration has left: "Remaining<ITable>(tables)". Null gives none; a failure is thrown.
template <class Item, class Enumeration>
std::vector<ComPtr<Item>> Remaining(const Enumeration& enumeration)
{
    std::vector<ComPtr<Item>> items;
    for (ComPtr<Item> item; enumeration && (ThrowIfFailed(enumeration->Next(&item)), item);)
        items.push_back(item);
    return items;
}
