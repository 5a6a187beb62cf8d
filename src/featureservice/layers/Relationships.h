#pragma once

#include "plexa/FeatureService.h"

#include <map>

// Both sides of one relationship.
struct RelationshipRecord
{
    // The layer or table that receives the relationship class.
    ComPtr<IRelationshipClassSink> originSink;
    // Stays -1 until the origin is known.
    long id = -1;
    String destinationEntryName;
    String originEntryName;
    // When empty, the class is named after the two entries and the id.
    String name;
    ComPtr<IObjectClass> originClass;
    String originKey;
    ComPtr<IObjectClass> destinationClass;
    String destinationKey;
    String forwardLabel;
    String backwardLabel;
    Cardinality cardinality = Cardinality::OneToMany;
};

using RelationshipRecords = std::map<long, RelationshipRecord>;

// One class for each record that has both sides; it replaces the origin's class of the same name.
HRESULT CreateRelationshipClasses(const RelationshipRecords& records) noexcept;
