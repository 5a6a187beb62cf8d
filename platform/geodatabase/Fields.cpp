#include "core/Component.h"

#include "platform/Fields.h"

namespace
{

// Mix-in: what both kinds of domain have.
class DomainBase : public IFieldDomain
{
public:
    using Interface = IFieldDomain;

    HRESULT get_FieldType(FieldType* type) noexcept override { return Answer(type, fieldType_); }
    HRESULT put_FieldType(FieldType type) noexcept override { return Store(fieldType_, type); }
    HRESULT get_Name(BSTR* name) noexcept override { return Answer(name, name_); }
    HRESULT put_Name(BSTR name) noexcept override { return Store(name_, name); }

protected:
    FieldType fieldType_ = FieldType::Integer;
    String name_;
};

class CodedValueDomain final
    : public ValueObject<CodedValueDomain, CLSID_CodedValueDomain, DomainBase, ICodedValueDomainSetup>
{
public:
    HRESULT GetCode(long index, VARIANT* code, BSTR* name) noexcept override
    {
        if (index < 0 || index >= Count())
            return E_INVALIDARG;
        RETURN_IF_FAILED(Answer(code, codes_[index]));
        return Answer(name, names_[index]);
    }

    HRESULT AddCode(VARIANT code, BSTR name) noexcept override
    try
    {
        codes_.emplace_back(code);
        names_.emplace_back(name);
        return S_OK;
    }
    CATCH_RETURN()

    auto Values() noexcept { return std::tie(fieldType_, name_, codes_, names_); }

private:
    long Count() const noexcept { return static_cast<long>(std::min(codes_.size(), names_.size())); }

    std::vector<Variant> codes_;
    std::vector<String> names_;
};

class RangeDomain final : public ValueObject<RangeDomain, CLSID_RangeDomain, DomainBase, IRangeDomainSetup>
{
public:
    HRESULT put_Minimum(VARIANT value) noexcept override { return Store(minimum_, value); }
    HRESULT get_Maximum(VARIANT* value) noexcept override { return Answer(value, maximum_); }
    HRESULT put_Maximum(VARIANT value) noexcept override { return Store(maximum_, value); }

    auto Values() noexcept { return std::tie(fieldType_, name_, minimum_, maximum_); }

private:
    Variant minimum_;
    Variant maximum_;
};

class GeometryDefinition final
    : public ValueObject<GeometryDefinition, CLSID_GeometryDefinition, IGeometryDefinitionSetup>
{
public:
    HRESULT get_GeometryType(GeometryType* type) noexcept override { return Answer(type, type_); }
    HRESULT get_SpatialReference(ISpatialReference** out) noexcept override { return Answer(out, reference_); }
    HRESULT get_HasZ(VARIANT_BOOL* hasZ) noexcept override { return Answer(hasZ, hasZ_); }
    HRESULT get_HasM(VARIANT_BOOL* hasM) noexcept override { return Answer(hasM, hasM_); }
    HRESULT put_GeometryType(GeometryType type) noexcept override { return Store(type_, type); }
    HRESULT putref_SpatialReference(ISpatialReference* value) noexcept override { return Store(reference_, value); }
    HRESULT put_HasZ(VARIANT_BOOL hasZ) noexcept override { return Store(hasZ_, hasZ); }
    HRESULT put_HasM(VARIANT_BOOL hasM) noexcept override { return Store(hasM_, hasM); }

    auto Values() noexcept { return std::tie(type_, reference_, hasZ_, hasM_); }

private:
    GeometryType type_ = GeometryType::Null;
    ComPtr<ISpatialReference> reference_;
    bool hasZ_ = false;
    bool hasM_ = false;
};

class Field final : public ValueObject<Field, CLSID_Field, IFieldSetup, IFieldSetup2>
{
public:
    HRESULT get_Name(BSTR* name) noexcept override { return Answer(name, name_); }
    HRESULT get_Type(FieldType* type) noexcept override { return Answer(type, type_); }
    HRESULT get_Domain(IFieldDomain** domain) noexcept override { return Answer(domain, domain_); }
    HRESULT get_Length(long* length) noexcept override { return Answer(length, length_); }
    HRESULT get_GeometryDefinition(IGeometryDefinition** out) noexcept override { return Answer(out, geometry_); }

    HRESULT put_Name(BSTR name) noexcept override { return Store(name_, name); }
    HRESULT put_AliasName(BSTR alias) noexcept override { return Store(alias_, alias); }
    HRESULT putref_Domain(IFieldDomain* domain) noexcept override { return Store(domain_, domain); }
    HRESULT put_Type(FieldType type) noexcept override { return Store(type_, type); }
    HRESULT put_Length(long length) noexcept override { return Store(length_, length); }
    HRESULT put_Precision(long digits) noexcept override { return Store(precision_, digits); }
    HRESULT put_Scale(long decimals) noexcept override { return Store(scale_, decimals); }
    HRESULT put_IsNullable(VARIANT_BOOL nullable) noexcept override { return Store(nullable_, nullable); }
    HRESULT putref_GeometryDefinition(IGeometryDefinition* value) noexcept override { return Store(geometry_, value); }
    HRESULT put_Required(VARIANT_BOOL required) noexcept override { return Store(required_, required); }
    HRESULT put_Editable(VARIANT_BOOL editable) noexcept override { return Store(editable_, editable); }

    auto Values() noexcept
    {
        return std::tie(name_, alias_, type_, length_, precision_, scale_, nullable_, required_, editable_, domain_,
                        geometry_);
    }

private:
    String name_;
    String alias_;
    FieldType type_ = FieldType::String;
    long length_ = 0;
    long precision_ = 0;
    long scale_ = 0;
    bool nullable_ = true;
    bool required_ = false;
    bool editable_ = true;
    ComPtr<IFieldDomain> domain_;
    ComPtr<IGeometryDefinition> geometry_;
};

class Fields final : public ValueObject<Fields, CLSID_Fields, IFieldsSetup>
{
public:
    HRESULT get_FieldCount(long* count) noexcept override { return Answer(count, fields_.size()); }

    HRESULT get_Field(long index, IFieldInfo** field) noexcept override
    {
        RETURN_IF_FAILED(ClearOut(field));
        return index >= 0 && index < std::ssize(fields_) ? Answer(field, fields_[index]) : E_INVALIDARG;
    }

    HRESULT FindField(BSTR name, long* index) noexcept override
    try
    {
        for (long i = 0; i < std::ssize(fields_); ++i)
            if (EqualsNoCase(Get(fields_[i], &IFieldInfo::get_Name), name))
                return Answer(index, i);
        return Answer(index, -1);
    }
    CATCH_RETURN()

    HRESULT AddField(IFieldInfo* field) noexcept override
    try
    {
        if (!field)
            return E_INVALIDARG;
        fields_.emplace_back(field);
        return S_OK;
    }
    CATCH_RETURN()

    auto Values() noexcept { return std::tie(fields_); }

private:
    std::vector<ComPtr<IFieldInfo>> fields_;
};

const Served<CodedValueDomain> codedValueDomainClass(CLSID_CodedValueDomain);
const Served<RangeDomain> rangeDomainClass(CLSID_RangeDomain);
const Served<GeometryDefinition> geometryDefinitionClass(CLSID_GeometryDefinition);
const Served<Field> fieldClass(CLSID_Field);
const Served<Fields> fieldsClass(CLSID_Fields);

} // namespace

ComPtr<IFieldInfo> FieldAt(IFields* fields, long index)
{
    ComPtr<IFieldInfo> field;
    ThrowIfFailed(fields ? fields->get_Field(index, &field) : E_POINTER);
    return Require<IFieldInfo>(field);
}

std::vector<ComPtr<IFieldInfo>> FieldsOf(IFields* fields)
{
    std::vector<ComPtr<IFieldInfo>> list;
    for (long index = 0; index < TryGet(fields, &IFields::get_FieldCount); ++index)
        list.push_back(FieldAt(fields, index));
    return list;
}

long FieldIndex(IFields* fields, TextView name)
{
    long index = -1;
    ThrowIfFailed(fields ? fields->FindField(BString(name), &index) : S_OK);
    return index;
}

long FieldIndex(IFields* fields, FieldType type)
{
    for (long index = 0; index < TryGet(fields, &IFields::get_FieldCount); ++index)
        if (Get(FieldAt(fields, index), &IFieldInfo::get_Type) == type)
            return index;
    return -1;
}
