/*
 * Loads a layer's or table's JSON description from the service and turns it into fields, domains,
 * an extent and a spatial reference of the host's framework. The constructor runs in a fixed
 * order: request, names of the id fields, geometry for a feature layer, then the field list, which
 * depends on all of these. A description that lacks something essential is refused with an
 * exception, whereas a field of unknown type is dropped and an unreadable domain is left off its
 * field. After construction the getters hand out copies, and the attachment manager is made when
 * first asked for.
 */
#include "featureservice/datasource/FeatureServiceLayerInfo.h"

#include "featureservice/datasource/ServiceRequests.h"
#include "platform/GeometryJson.h"

namespace
{

// A type that is not in this table makes ReadFields leave the field out.
constexpr std::pair<TextView, FieldType> fieldTypes[] = {
    {L"tolmFieldTypeInteger", FieldType::Integer},   {L"tolmFieldTypeSmallInteger", FieldType::SmallInteger},
    {L"tolmFieldTypeDouble", FieldType::Double},     {L"tolmFieldTypeSingle", FieldType::Single},
    {L"tolmFieldTypeString", FieldType::String},     {L"tolmFieldTypeDate", FieldType::Date},
    {L"tolmFieldTypeGeometry", FieldType::Geometry}, {L"tolmFieldTypeOID", FieldType::ObjectId},
    {L"tolmFieldTypeBlob", FieldType::Blob},         {L"tolmFieldTypeRaster", FieldType::Raster},
    {L"tolmFieldTypeGUID", FieldType::Guid},         {L"tolmFieldTypeGlobalID", FieldType::GlobalId},
    {L"tolmFieldTypeXML", FieldType::Xml},
};

// A layer whose geometry type is not in this table is refused as a whole.
constexpr std::pair<TextView, GeometryType> geometryTypes[] = {
    {L"tolmGeometryPoint", GeometryType::Point},           {L"tolmGeometryPolygon", GeometryType::Polygon},
    {L"tolmGeometryPolyline", GeometryType::Polyline},     {L"tolmGeometryMultipoint", GeometryType::Multipoint},
    {L"tolmGeometryMultiPatch", GeometryType::MultiPatch},
};

// The comparison is exact, including upper and lower case. No match gives nullopt, and the caller
// decides whether that is an error.
template <class Type, size_t count>
std::optional<Type> ParseType(const std::pair<TextView, Type> (&types)[count], TextView text) noexcept
{
    for (const auto& [name, type] : types)
        if (name == text)
            return type;
    return std::nullopt;
}

// A whole getter of a copy, made by saving the object and loading it again.
template <class Interface>
HRESULT CloneByPersistence(IUnknown* object, Interface** copy) noexcept
try
{
    RETURN_IF_FAILED(ClearOut(copy));
    // Copying goes through the object's own stream format, so an object without IPersistStream
    // cannot be copied.
    if (!As<IPersistStream>(object))
        return E_INVALIDARG;
    const auto stream = CreateMemoryStream();
    RETURN_IF_FAILED(SaveObject(object, stream, FALSE));
    // Saving leaves the position behind the written data; without going back, loading would start
    // at the end.
    RETURN_IF_FAILED(Rewind(stream));
    return LoadObject(reinterpret_cast<void**>(copy), IidOf<Interface>(), stream);
}
CATCH_RETURN()

ComPtr<IFieldDomain> ReadCodedValues(IJSONObject* json)
{
    // A failure here throws. ParseFieldDomain turns that into an error code, and MakeField then
    // makes the field without a domain.
    const auto domain = Create<ICodedValueDomainSetup>(CLSID_CodedValueDomain);
    for (IJSONObject* entry : Json::Objects(Needed(Json::Array, json, L"codedValues")))
        ThrowIfFailed(domain->AddCode(Json::Value(entry, L"code"), BString(OptionalText(entry, L"name"))));
    return Require<IFieldDomain>(domain);
}

ComPtr<IFieldDomain> ReadRange(IJSONObject* json)
{
    const auto domain = Create<IRangeDomainSetup>(CLSID_RangeDomain);
    // The range [0, 100] sets minimum 0 and maximum 100. With [5] only the minimum is set, with an
    // empty array neither, and values after the second are ignored.
    const auto limits = Json::Values(Needed(Json::Array, json, L"range"));
    if (limits.size() > 0)
        ThrowIfFailed(domain->put_Minimum(limits[0]));
    if (limits.size() > 1)
        ThrowIfFailed(domain->put_Maximum(limits[1]));
    return Require<IFieldDomain>(domain);
}

// Only a failure to set the name or the alias stops the load; the results of the other setters are
// not looked at. A missing length counts as 0, and a field is nullable and editable unless the
// service says otherwise.
ComPtr<IFieldInfo> MakeField(IJSONObject* json, TextView name, FieldType type)
{
    const auto field = Create<IFieldSetup>(CLSID_Field);
    ThrowIfFailed(field->put_Name(BString(name)));
    ThrowIfFailed(field->put_AliasName(BString(OptionalText(json, L"alias"))));
    field->put_Type(type);
    field->put_Length(Json::Long(json, L"length").value_or(0));
    field->put_Required(VARIANT_FALSE);
    field->put_IsNullable(ToVariantBool(Json::Boolean(json, L"nullable").value_or(true)));
    field->put_Editable(ToVariantBool(Json::Boolean(json, L"editable").value_or(true)));

    // A field whose domain cannot be read is still a field.
    ComPtr<IFieldDomain> domain;
    // The result is ignored on purpose, and the pointer tells whether there is a domain. As no
    // inherited domain is passed, the type "inherited" leaves the field without one.
    FeatureServiceLayerInfo::ParseFieldDomain(nullptr, Json::Object(json, L"domain"), &domain);
    if (domain)
    {
        // The domain's own "type" in the JSON names its kind, such as range, so the data type has
        // to come from the field.
        domain->put_FieldType(type);
        field->putref_Domain(domain);
    }
    return field;
}

} // namespace

FeatureServiceLayerInfo::FeatureServiceLayerInfo(IServiceConnection* connection, TextView layerUrl,
                                                 TextView datasetName, TextView layerParameter)
    : url(layerUrl), localName(datasetName)
{
    const auto parameters = JsonParameters();
    // The parameter is sent only if the dataset name carried one.
    if (!layerParameter.empty())
        Json::Set(parameters, L"layer", layerParameter);
    layerJson = RequestJson(connection, url, parameters);

    // The name must be present, but its value is not kept: localName comes from the dataset name.
    Needed(Json::Text, layerJson, L"name");
    isDataVersioned = Json::Boolean(layerJson, L"isDataVersioned").value_or(false);
    globalIdFieldName = OptionalText(layerJson, L"globalIdField");

    const String type = Needed(Json::Text, layerJson, L"type");
    if (type == L"Feature Layer")
    {
        // Optional for a layer, because ReadFields can still find the id field by its type. A
        // table has to name it.
        oidFieldName = OptionalText(layerJson, L"objectIdField");
        ReadGeometryDescription();
    }
    else if (type == L"Table")
    {
        datasetType = DatasetType::Table;
        oidFieldName = Needed(Json::Text, layerJson, L"objectIdField");
    }
    else
        RefuseMember(L"type");
    // Last, since it needs the dataset type, the id field names and, for a layer, the geometry and
    // spatial reference.
    ReadFields();
}

void FeatureServiceLayerInfo::ReadGeometryDescription()
{
    const auto type = ParseType(geometryTypes, OptionalText(layerJson, L"geometryType"));
    if (!type)
        RefuseMember(L"geometryType");
    geometryType = *type;
    // A fixed name: the service's own geometry field is dropped in TypeOfField, and a field with
    // this name takes its place.
    shapeFieldName = L"Shape";
    hasM = Json::Boolean(layerJson, L"hasM").value_or(false);
    hasZ = Json::Boolean(layerJson, L"hasZ").value_or(false);
    hasAttachments = Json::Boolean(layerJson, L"hasAttachments").value_or(false);

    const auto converter = Create<IJSONGeometryConverter>(CLSID_JSONGeometryConverter);
    const auto extent = Needed(Json::Object, layerJson, L"extent");
    // A call that succeeds but yields no object is refused too, so later code can rely on extent_
    // for a layer.
    if (FAILED(converter->ToEnvelope(extent, &extent_)) || !extent_)
        RefuseMember(L"extent");
    // The spatial reference is taken from inside the extent, not from the top level of the
    // description.
    const auto reference = Needed(Json::Object, extent, L"spatialReference");
    if (FAILED(converter->ToSpatialReference(reference, &spatialReference_)) || !spatialReference_)
        RefuseMember(L"spatialReference");
}

// Nothing for a field that is left out: one of an unknown type, or a layer's geometry, for which the shape field
// stands.
std::optional<FieldType> FeatureServiceLayerInfo::TypeOfField(TextView name, std::optional<FieldType> declared) const
{
    if (name.empty())
        return std::nullopt;
    // The name outranks the declared type: if the id field is OBJECTID, a field objectid declared
    // as an integer still becomes the object id.
    if (EqualsNoCase(name, oidFieldName))
        return FieldType::ObjectId;
    // In a table the global id field is recognized by name as well, and a declared geometry is not
    // filtered out. In a layer the global id depends on the declared type alone.
    if (IsTable())
        return EqualsNoCase(name, globalIdFieldName) ? FieldType::GlobalId : declared;
    return declared == FieldType::Geometry ? std::nullopt : declared;
}

void FeatureServiceLayerInfo::ReadFields()
{
    const auto fields = Create<IFieldsSetup>(CLSID_Fields);
    for (IJSONObject* json : Json::Objects(Needed(Json::Array, layerJson, L"fields")))
    {
        const String name = OptionalText(json, L"name");
        // Every name that the platform keeps would end at it, and the field's values would go under another name.
        if (name.find(L'\0') != String::npos)
            throw ComFailure{Fail(E_FAIL, Format(L"the service's field \"%s\" has a NUL character in its name",
                                                 ReplaceAll(name, TextView(L"\0", 1), L"\\0")))};
        const auto type = TypeOfField(name, ParseType(fieldTypes, OptionalText(json, L"type")));
        if (!type)
            continue;
        // The first field declared as an object id supplies the missing name. From then on
        // TypeOfField also matches later fields against it.
        if (type == FieldType::ObjectId && oidFieldName.empty())
            oidFieldName = name;
        ThrowIfFailed(fields->AddField(MakeField(json, name, *type)));
    }

    // Indexes are looked up in the finished list because dropped fields shift them. If a layer
    // lists a geometry, FID and NAME, the list holds FID at 0 and NAME at 1, and the shape field
    // follows at 2.
    oidFieldIndex = FieldIndex(fields, oidFieldName);
    globalIdFieldIndex = FieldIndex(fields, globalIdFieldName);
    if (!IsTable())
    {
        // The count before adding is the index that the new field will get.
        shapeFieldIndex = Get(fields, &IFields::get_FieldCount);
        ThrowIfFailed(fields->AddField(MakeShapeField()));
    }
    // Built only now, so that the map also receives the shape field.
    fieldNameMap.Build(fields);
}

ComPtr<IFieldInfo> FeatureServiceLayerInfo::MakeShapeField() const
{
    const auto definition = Create<IGeometryDefinitionSetup>(CLSID_GeometryDefinition);
    definition->put_GeometryType(geometryType);
    // The field gets its own copy, so a change made through the field does not reach
    // spatialReference_.
    definition->putref_SpatialReference(CloneAs<ISpatialReference>(spatialReference_));
    definition->put_HasZ(ToVariantBool(hasZ));
    definition->put_HasM(ToVariantBool(hasM));

    const auto field = Create<IFieldSetup>(CLSID_Field);
    ThrowIfFailed(field->put_Name(BString(shapeFieldName)));
    field->put_Type(FieldType::Geometry);
    field->put_Length(0);
    field->put_Precision(0);
    field->put_Scale(0);
    // In contrast to the fields made from the JSON, the shape is required and may not be null.
    field->put_IsNullable(VARIANT_FALSE);
    field->put_Required(VARIANT_TRUE);
    field->putref_GeometryDefinition(definition);
    return field;
}

HRESULT FeatureServiceLayerInfo::ParseFieldDomain(IFieldDomain* inheritedDomain, IJSONObject* json,
                                                  IFieldDomain** domain) noexcept
try
{
    RETURN_IF_FAILED(ClearOut(domain));
    if (!json)
        return E_INVALIDARG;
    const String type = OptionalText(json, L"type");
    // This succeeds even when the inherited domain is null, so a caller must test the pointer as
    // well as the result.
    if (EqualsNoCase(type, L"inherited"))
        return Answer(domain, inheritedDomain);

    const bool coded = EqualsNoCase(type, L"codedValue");
    // Any other type is an error. Case does not matter for these names, unlike the dataset and
    // field types.
    if (!coded && !EqualsNoCase(type, L"range"))
        return E_FAIL;
    const auto parsed = coded ? ReadCodedValues(json) : ReadRange(json);
    RETURN_IF_FAILED(parsed->put_Name(BString(OptionalText(json, L"name"))));
    return Answer(domain, parsed);
}
CATCH_RETURN()

HRESULT FeatureServiceLayerInfo::get_Extent(IEnvelope** copy) const noexcept
try
{
    RETURN_IF_FAILED(ClearOut(copy));
    return IsTable() ? E_NOTIMPL : Answer(copy, CloneAs<IEnvelope>(extent_));
}
CATCH_RETURN()

HRESULT FeatureServiceLayerInfo::get_SpatialReference(ISpatialReference** copy) const noexcept
{
    // Needed for the table's early answer, which never gets to the clearing in CloneByPersistence.
    RETURN_IF_FAILED(ClearOut(copy));
    return IsTable() ? E_NOTIMPL : CloneByPersistence(spatialReference_, copy);
}

HRESULT FeatureServiceLayerInfo::get_ServiceFields(IFields** copy) const noexcept
{
    return CloneByPersistence(fieldNameMap.serviceFields, copy);
}

HRESULT FeatureServiceLayerInfo::get_ValidatedFields(IFields** copy) const noexcept
{
    return CloneByPersistence(fieldNameMap.validatedFields, copy);
}

HRESULT FeatureServiceLayerInfo::get_AttachmentManager(IServiceConnection* connection,
                                                       IAttachmentManager** manager) noexcept
try
{
    RETURN_IF_FAILED(ClearOut(manager));
    if (!connection)
        return E_INVALIDARG;
    if (!attachmentManager_)
    {
        const auto created = Create<IFeatureServiceAttachmentManagerImpl>(CLSID_FeatureServiceAttachmentManager);
        RETURN_IF_FAILED(created->Init(connection, BString(url)));
        // Stored only after Init has succeeded, so a failed attempt leaves nothing behind and the
        // next call tries again.
        attachmentManager_ = Require<IAttachmentManager>(created);
    }
    return Answer(manager, attachmentManager_);
}
CATCH_RETURN()
