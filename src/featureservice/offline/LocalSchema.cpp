#include "LocalSchema.h"

#include "featureservice/datasource/FeatureServiceLayerInfo.h"
#include "platform/FileGeodatabase.h"

namespace
{

// The workspace's domain of that name, which is this one unless it had one already. Null when it cannot be added.
ComPtr<IFieldDomain> AddLocalDomain(IWorkspace* workspace, IFieldDomain* domain)
{
    const auto domains = As<IWorkspaceDomains>(workspace);
    if (Get(domain, &IFieldDomain::get_Name).empty())
        ThrowIfFailed(domain->put_Name(BString(Concat(L"D", NewUniqueText()))));

    const BString name(Get(domain, &IFieldDomain::get_Name));
    ComPtr<IFieldDomain> found;
    if (domains && domains->FindDomain(name, &found) != S_OK && SUCCEEDED(domains->AddDomain(domain)))
        domains->FindDomain(name, &found);
    return found;
}

ComPtr<IJSONObject> DescriptionOf(ITable* serviceClass)
{
    return Get(DatasetHelperOf(serviceClass), &IFeatureServiceDatasetHelperImpl::get_LayerJson);
}

ComPtr<IFieldInfo> FieldNamed(ITable* table, TextView name)
{
    const auto fields = Get(table, &IClass::get_Fields);
    const long index = name.empty() ? -1 : FieldIndex(fields, name);
    return index < 0 ? nullptr : FieldAt(fields, index);
}

// Of the field's type; null when the JSON describes none.
ComPtr<IFieldDomain> DomainFor(IFieldInfo* field, IJSONObject* json, IFieldDomain* inherited)
{
    ComPtr<IFieldDomain> domain;
    if (!json || FAILED(FeatureServiceLayerInfo::ParseFieldDomain(inherited, json, &domain)) || !domain)
        return nullptr;
    ThrowIfFailed(domain->put_FieldType(Get(field, &IFieldInfo::get_Type)));
    return domain;
}

} // namespace

void BuildLocalSubtypes(ITable* serviceClass, IWorkspace* workspace, ITable* localClass)
{
    const auto description = DescriptionOf(serviceClass);
    const auto subtypes = As<ISubtypes>(localClass);
    const String typeField = Json::Text(description, L"typeIdField").value_or(L"");
    if (!subtypes || typeField.empty() ||
        FAILED(subtypes->put_SubtypeFieldName(BString(LocalFieldName(serviceClass, typeField)))))
        return;

    for (IJSONObject* type : Json::Objects(Json::Array(description, L"types")))
    {
        const auto code = Json::Long(type, L"id");
        const String name = Json::Text(type, L"name").value_or(L"");
        if (!code || name.empty() || FAILED(subtypes->AddSubtype(*code, BString(name))))
            continue;

        for (const auto& [serviceName, value] : Json::Members(Json::Object(type, L"domains")))
        {
            const String fieldName = LocalFieldName(serviceClass, serviceName);
            const auto field = FieldNamed(serviceClass, fieldName);
            const auto inherited = CloneAs<IFieldDomain>(TryGet(field, &IFieldInfo::get_Domain));
            if (const auto domain = field ? DomainFor(field, As<IJSONObject>(ObjectOf(value)), inherited) : nullptr)
            {
                AddLocalDomain(workspace, domain);
                subtypes->SetDomain(*code, BString(fieldName), domain);
            }
        }
    }
}

void BuildLocalFieldDomains(ITable* serviceClass, IWorkspace* workspace, ITable* localClass)
{
    const auto description = DescriptionOf(serviceClass);
    const auto schema = As<IClassSchemaEdit>(localClass);
    for (IJSONObject* entry : Json::Objects(schema ? Json::Array(description, L"fields") : nullptr))
    {
        // By name: the class lacks the entries that describe a geometry.
        const String name = LocalFieldName(serviceClass, Json::Text(entry, L"name").value_or(L""));
        const auto field = FieldNamed(localClass, name);
        const auto domain = field ? DomainFor(field, Json::Object(entry, L"domain"), nullptr) : nullptr;
        if (const auto shared = domain ? AddLocalDomain(workspace, domain) : nullptr)
            schema->SetFieldDomain(BString(name), shared);
    }
}

std::optional<EditorTrackingFields> EditorTrackingFields::Of(ITable* serviceClass)
{
    const auto info = Json::Object(DescriptionOf(serviceClass), L"editFieldsInfo");
    bool complete = true;
    const auto name = [&](TextView key) {
        String local = LocalFieldName(serviceClass, Json::Text(info, key).value_or(L""));
        complete = complete && FieldNamed(serviceClass, local);
        return local;
    };
    const EditorTrackingFields fields{name(L"creationDateField"), name(L"creatorField"), name(L"editDateField"),
                                      name(L"editorField")};
    return complete ? std::optional(fields) : std::nullopt;
}

void EditorTrackingFields::MakeEditable(IFields* fields) const
{
    for (const String& name : {creationDate, creator, editDate, editor})
        ThrowIfFailed(Require<IFieldSetup2>(FieldAt(fields, FieldIndex(fields, name)))->put_Editable(VARIANT_TRUE));
}

void EditorTrackingFields::Enable(ITable* localClass) const
{
    const auto setup = As<IEditorTrackingSetup>(localClass);
    if (!setup)
        return;
    ThrowIfFailed(setup->put_CreationDateField(BString(creationDate)));
    ThrowIfFailed(setup->put_CreatorField(BString(creator)));
    ThrowIfFailed(setup->put_EditDateField(BString(editDate)));
    ThrowIfFailed(setup->put_EditorField(BString(editor)));
    ThrowIfFailed(setup->put_Enabled(VARIANT_TRUE));
}
