// What a local feature class takes over from its layer's description, beyond the fields.
#pragma once

#include "ServiceMembers.h"

// Both leave out what cannot be read or set: the rows are whole without it.
void BuildLocalSubtypes(ITable* serviceClass, IWorkspace* workspace, ITable* localClass);
void BuildLocalFieldDomains(ITable* serviceClass, IWorkspace* workspace, ITable* localClass);

// The local names of the fields that say who made and changed a feature, and when.
struct EditorTrackingFields
{
    // Nothing unless the description names four fields that the class has.
    static std::optional<EditorTrackingFields> Of(ITable* serviceClass);

    // The copy brings the service's values with it.
    void MakeEditable(IFields* fields) const;
    void Enable(ITable* localClass) const;

    String creationDate;
    String creator;
    String editDate;
    String editor;
};
