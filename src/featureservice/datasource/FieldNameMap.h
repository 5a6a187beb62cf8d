#pragma once

#include "platform/Fields.h"

// A service's fields, and the same fields under names that the local data model takes.
class FieldNameMap
{
public:
    ComPtr<IFields> serviceFields;
    ComPtr<IFields> validatedFields;

    void Build(IFields* fields);

    // Any name but that of a renamed field comes back as it is.
    String GetValidatedName(TextView serviceName) const
    {
        return Translate(serviceName, &Names::service, &Names::local);
    }
    String GetOriginalName(TextView localName) const { return Translate(localName, &Names::local, &Names::service); }

private:
    struct Names
    {
        String service;
        String local;
    };

    String Translate(TextView name, String Names::*from, String Names::*to) const;

    std::vector<Names> names_;
};
