#pragma once

#include "ServiceMembers.h"

// One layer or table of the service on its way into a local workspace. Every step throws its failure.
class ClassCopy
{
public:
    // The member must show its service class.
    ClassCopy(const ServiceState& state, const ServiceMember& member, IWorkspace* workspace);

    // For a copy that is to be edited: also subtypes, domains and editor tracking, and only the features of the area,
    // if there is one.
    void CopyForEditing(IGeometry* area);
    // Only the fields and all rows.
    void CopyPlain();
    // Returns the local attachment table, or null when the layer has no attachments.
    ComPtr<IDataset> CopyServiceAttachments();

    ITable* Local() const noexcept { return local_; }

private:
    void CreateLocalClass(IFields* fields);
    std::vector<long> RequestObjectIds(IGeometry* area) const;
    void CopyRows(IGeometry* area, bool braceGlobalIds);

    const ServiceState& state_;
    const ServiceMember& member_;
    IWorkspace* const workspace_;
    const ComPtr<ITable> service_;
    const ComPtr<IFeatureServiceDatasetHelperImpl> helper_;
    ComPtr<ITable> local_;
};
