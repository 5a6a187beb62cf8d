#pragma once

#include "platform/Fields.h"

struct Condition
{
    String sql;
    std::vector<Variant> values;
};

// A where clause as SQL that can only be a condition on the fields: its names are checked and quoted and its literals
// bound. It may use comparisons, arithmetic, AND, OR, NOT, IN, BETWEEN, LIKE, IS NULL, UPPER, LOWER, and DATE or
// TIMESTAMP before a text. Throws for anything else.
Condition TranslateWhereClause(TextView where, IFields* fields);
