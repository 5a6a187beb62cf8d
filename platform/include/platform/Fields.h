// The columns of a table: fields, their domains, and the checker of their names.
#pragma once

#include "platform/Geometry.h"

struct IWorkspace;

enum class FieldType : long
{
    SmallInteger = 0,
    Integer = 1,
    Single = 2,
    Double = 3,
    String = 4,
    Date = 5,
    ObjectId = 6,
    Geometry = 7,
    Blob = 8,
    Raster = 9,
    Guid = 10,
    GlobalId = 11,
    Xml = 12,
};

// The values that a field may take. Domains, geometry definitions, fields and field lists are saved and cloned.
inline constexpr CLSID CLSID_CodedValueDomain = Guid("F84C6C1B-47FF-11D2-9933-0000F80372B4");
inline constexpr CLSID CLSID_RangeDomain = Guid("F84C6C1A-47FF-11D2-9933-0000F80372B4");

struct COM_INTERFACE(IFieldDomain, IUnknown, "DF18FE0A-84BA-11D2-AB61-000000000000")
{
    virtual HRESULT get_FieldType(FieldType* type) noexcept = 0;
    virtual HRESULT put_FieldType(FieldType type) noexcept = 0;
    virtual HRESULT get_Name(BSTR* name) noexcept = 0;
    virtual HRESULT put_Name(BSTR name) noexcept = 0;
};

struct COM_INTERFACE(ICodedValueDomainSetup, IUnknown, "FCB6BF33-475D-11D2-9932-0000F80372B4")
{
    virtual HRESULT GetCode(long index, VARIANT* code, BSTR* name) noexcept = 0;
    virtual HRESULT AddCode(VARIANT code, BSTR name) noexcept = 0;
};

struct COM_INTERFACE(IRangeDomainSetup, IUnknown, "FCB6BF32-475D-11D2-9932-0000F80372B4")
{
    virtual HRESULT put_Minimum(VARIANT value) noexcept = 0;
    virtual HRESULT get_Maximum(VARIANT* value) noexcept = 0;
    virtual HRESULT put_Maximum(VARIANT value) noexcept = 0;
};

inline constexpr CLSID CLSID_GeometryDefinition = Guid("439A0D52-3915-11D1-9CA7-0000F8780619");

struct COM_INTERFACE(IGeometryDefinition, IUnknown, "439A0D50-3915-11D1-9CA7-0000F8780619")
{
    virtual HRESULT get_GeometryType(GeometryType* type) noexcept = 0;
    virtual HRESULT get_SpatialReference(ISpatialReference** spatialReference) noexcept = 0;
    virtual HRESULT get_HasZ(VARIANT_BOOL* hasZ) noexcept = 0;
    virtual HRESULT get_HasM(VARIANT_BOOL* hasM) noexcept = 0;
};

struct COM_INTERFACE(IGeometryDefinitionSetup, IGeometryDefinition, "439A0D51-3915-11D1-9CA7-0000F8780619")
{
    virtual HRESULT put_GeometryType(GeometryType type) noexcept = 0;
    virtual HRESULT putref_SpatialReference(ISpatialReference* spatialReference) noexcept = 0;
    virtual HRESULT put_HasZ(VARIANT_BOOL hasZ) noexcept = 0;
    virtual HRESULT put_HasM(VARIANT_BOOL hasM) noexcept = 0;
};

inline constexpr CLSID CLSID_Field = Guid("F94F7534-9FDF-11D0-BEC7-00805F7C4268");

struct COM_INTERFACE(IFieldInfo, IUnknown, "FCB01CB3-9F0B-11D0-BEC7-00805F7C4268")
{
    virtual HRESULT get_Name(BSTR* name) noexcept = 0;
    virtual HRESULT get_Type(FieldType* type) noexcept = 0;
    virtual HRESULT get_Domain(IFieldDomain** domain) noexcept = 0;
    // Of a text, in characters; 0 sets no limit.
    virtual HRESULT get_Length(long* length) noexcept = 0;
    virtual HRESULT get_GeometryDefinition(IGeometryDefinition** definition) noexcept = 0;
};

struct COM_INTERFACE(IFieldSetup, IFieldInfo, "300AA631-B207-11D0-BECA-00805F7C4268")
{
    virtual HRESULT put_Name(BSTR name) noexcept = 0;
    virtual HRESULT put_AliasName(BSTR alias) noexcept = 0;
    virtual HRESULT putref_Domain(IFieldDomain* domain) noexcept = 0;
    virtual HRESULT put_Type(FieldType type) noexcept = 0;
    virtual HRESULT put_Length(long length) noexcept = 0;
    virtual HRESULT put_Precision(long digits) noexcept = 0;
    virtual HRESULT put_Scale(long decimals) noexcept = 0;
    virtual HRESULT put_IsNullable(VARIANT_BOOL nullable) noexcept = 0;
    virtual HRESULT putref_GeometryDefinition(IGeometryDefinition* definition) noexcept = 0;
    virtual HRESULT put_Required(VARIANT_BOOL required) noexcept = 0;
    virtual HRESULT put_Editable(VARIANT_BOOL editable) noexcept = 0;
};

// What can still be changed of a field that a table already has.
struct COM_INTERFACE(IFieldSetup2, IUnknown, "76ACAEA7-2B36-11D4-A10D-00C04F6BDF0E")
{
    virtual HRESULT put_Editable(VARIANT_BOOL editable) noexcept = 0;
};

inline constexpr CLSID CLSID_Fields = Guid("F94F7535-9FDF-11D0-BEC7-00805F7C4268");

struct COM_INTERFACE(IFields, IUnknown, "6B2072E3-23F7-11D1-89D8-006097AFF44E")
{
    virtual HRESULT get_FieldCount(long* count) noexcept = 0;
    virtual HRESULT get_Field(long index, IFieldInfo** field) noexcept = 0;
    // Without regard to case; -1 and S_OK when no field has the name.
    virtual HRESULT FindField(BSTR name, long* index) noexcept = 0;
};

struct COM_INTERFACE(IFieldsSetup, IFields, "6B2072E4-23F7-11D1-89D8-006097AFF44E")
{
    virtual HRESULT AddField(IFieldInfo* field) noexcept = 0;
};

// Null fields read as none.
PLATFORM_API std::vector<ComPtr<IFieldInfo>> FieldsOf(IFields* fields);
// -1 when there is no such field.
PLATFORM_API long FieldIndex(IFields* fields, TextView name);
PLATFORM_API long FieldIndex(IFields* fields, FieldType type);
// Throws for an index outside the fields.
PLATFORM_API ComPtr<IFieldInfo> FieldAt(IFields* fields, long index);

struct COM_INTERFACE(IFieldError, IUnknown, "5E1B7C42-93AD-4F60-8C17-D2A04B6E9F31")
{
    virtual HRESULT get_FieldIndex(long* index) noexcept = 0;
};

struct COM_INTERFACE(IEnumFieldError, IUnknown, "C7390A5D-14E8-4B2F-A96C-7F85E3D10B64")
{
    virtual HRESULT Next(IFieldError** error) noexcept = 0;
    virtual HRESULT Reset() noexcept = 0;
};

// A valid name starts with a letter, holds only letters, digits and "_", is at most 64 characters long, is no word of
// SQL, and differs from its neighbours by more than case.
inline constexpr CLSID CLSID_FieldChecker = Guid("84CF806B-3E95-11D2-AAE0-00C04FA33C20");

struct COM_INTERFACE(IFieldChecker, IUnknown, "7370629B-3E8F-11D2-AAE0-00C04FA33C20")
{
    // "fixed" is a copy of the fields under valid names; "errors" lists those renamed, and is null when none was.
    virtual HRESULT Validate(IFields* fields, IEnumFieldError** errors, IFields** fixed) noexcept = 0;
    // "error" is 0 when the name was valid as it stood. A name without a letter or digit cannot be mended and fails.
    virtual HRESULT ValidateTableName(BSTR name, BSTR* fixed, long* error) noexcept = 0;
    virtual HRESULT putref_ValidateWorkspace(IWorkspace* workspace) noexcept = 0;
};
