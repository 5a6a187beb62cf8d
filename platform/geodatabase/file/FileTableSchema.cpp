/*
 * Sets up a table from its schema and changes that schema: domains, subtypes and the fields used
 * for editor tracking. Each change is made in schema_ and then written whole by SaveSchema to the
 * table's entry in the catalogue, so the stored copy is replaced rather than patched. The lookups
 * are answered from schema_ without touching the database.
 */
#include "FileTable.h"

namespace
{

HRESULT FailNoField(TextView field)
{
    return Fail(E_INVALIDARG, Format(L"there is no field named %s", field));
}

} // namespace

// The insert statements are built once, since they run for each row. The placeholders follow the
// layout's order, so three fields give ?, ?, ? and Write can bind its values by position. The five
// of the box are the id, xmin, xmax, ymin and ymax.
FileTable::FileTable(FileWorkspace& workspace, const TableSchema& schema)
    : Extends(&workspace, schema.name, std::make_shared<RowLayout>(schema.fields)), geodatabase_(workspace),
      schema_(schema), globalIdIndex_(FieldIndex(schema.fields, FieldType::GlobalId))
{
    if (layout_->objectIdIndex < 0)
        throw ComFailure{Fail(E_FAIL, Format(L"the table %s has no object-id field", name_))};
    const std::vector<String> parameters(layout_->Count(), L"?");
    insertRowSql_ = Format(L"INSERT INTO %s (%s) VALUES (%s)", schema_.RowsTable(), Columns(), Join(parameters, L", "));
    insertBoxSql_ = Format(L"INSERT INTO %s VALUES (?, ?, ?, ?, ?)", schema_.BoxesTable());
}

// A table without a geometry field does not pass for a feature class, so callers can tell the two
// apart by asking for the interface.
bool FileTable::Refuses(REFIID iid) const noexcept
{
    return layout_->shapeIndex < 0 && IsOneOf<IFeatureClass, IGeoDataset>(iid);
}

String FileTable::Columns() const
{
    std::vector<String> columns;
    for (long index = 0; index < layout_->Count(); ++index)
        columns.push_back(Column(index));
    return Join(columns, L", ");
}

HRESULT FileTable::SaveSchema() noexcept
try
{
    geodatabase_.Sql().Run(L"UPDATE tables SET schema = ? WHERE id = ?", schema_.Pack(), schema_.id);
    return S_OK;
}
CATCH_RETURN()

HRESULT FileTable::NameField(String& role, BSTR field) noexcept
try
{
    if (FieldIndex(schema_.fields, field) < 0)
        return FailNoField(field);
    role = field;
    return SaveSchema();
}
CATCH_RETURN()

HRESULT FileTable::SetFieldDomain(BSTR field, IFieldDomain* domain) noexcept
try
{
    const long index = FieldIndex(schema_.fields, field);
    if (index < 0)
        return FailNoField(field);
    // The domain is set on the field object that schema_ holds, and so is packed with the fields.
    RETURN_IF_FAILED(Require<IFieldSetup>(FieldAt(schema_.fields, index))->putref_Domain(domain));
    return SaveSchema();
}
CATCH_RETURN()

HRESULT FileTable::GetDomain(long code, BSTR field, IFieldDomain** domain) noexcept
{
    RETURN_IF_FAILED(ClearOut(domain));
    const auto subtype = schema_.subtypes.find(code);
    if (subtype == schema_.subtypes.end())
        return E_INVALIDARG;
    // An unknown subtype is an error, but a known one without a domain of its own for the field
    // answers S_FALSE and null.
    const auto found = subtype->second.domains.find(TextView(field));
    return found == subtype->second.domains.end() ? S_FALSE : Answer(domain, found->second);
}

HRESULT FileTable::SetDomain(long code, BSTR field, IFieldDomain* domain) noexcept
try
{
    // Checked first because the indexing below would otherwise create a subtype for an unknown
    // code.
    if (!schema_.subtypes.contains(code) || FieldIndex(schema_.fields, field) < 0)
        return E_INVALIDARG;
    schema_.subtypes[code].domains[field] = domain;
    return SaveSchema();
}
CATCH_RETURN()

HRESULT FileTable::GetSubtypeName(long code, BSTR* name) noexcept
{
    RETURN_IF_FAILED(ClearOut(name));
    const auto subtype = schema_.subtypes.find(code);
    return subtype == schema_.subtypes.end() ? E_INVALIDARG : Answer(name, subtype->second.name);
}

HRESULT FileTable::AddSubtype(long code, BSTR name) noexcept
try
{
    // A subtype field must have been named before. A code already in use is refused and keeps its
    // name and domains.
    if (schema_.subtypeField.empty() || !schema_.subtypes.try_emplace(code, Subtype{name}).second)
        return E_INVALIDARG;
    return SaveSchema();
}
CATCH_RETURN()

HRESULT FileTable::put_Enabled(VARIANT_BOOL enabled) noexcept
{
    schema_.tracking.enabled = enabled;
    return SaveSchema();
}
