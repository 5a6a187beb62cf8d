#include "featureservice/datasource/FieldNameMap.h"

#include "platform/Geodatabase.h"

void FieldNameMap::Build(IFields* fields)
{
    serviceFields = fields;
    ComPtr<IEnumFieldError> errors;
    ThrowIfFailed(Create<IFieldChecker>(CLSID_FieldChecker)->Validate(fields, &errors, &validatedFields));

    names_.clear();
    for (IFieldInfo* field : FieldsOf(fields))
        names_.push_back({Get(field, &IFieldInfo::get_Name), Get(field, &IFieldInfo::get_Name)});
    for (IFieldError* error : Remaining<IFieldError>(errors))
    {
        const long index = Get(error, &IFieldError::get_FieldIndex);
        names_.at(index).local = Get(FieldAt(validatedFields, index), &IFieldInfo::get_Name);
    }
}

String FieldNameMap::Translate(TextView name, String Names::*from, String Names::*to) const
{
    // Two fields can differ only in case, and then just one of them is renamed.
    for (const Names& names : names_)
        if (names.*from == name)
            return names.*to;
    for (const Names& names : names_)
        if (names.service != names.local && EqualsNoCase(names.*from, name))
            return names.*to;
    return name;
}
