#pragma once

#include "LocalChanges.h"

#include <set>

// The changes of one attachment table, which go to the service one attachment at a time.
class AttachmentSync
{
public:
    // Nothing for a class that is no attachment table.
    static std::optional<AttachmentSync> ForTable(const LocalChanges& changes, TextView className);

    const String& OwnerName() const noexcept { return ownerName_; }
    // The local object ids of the features that own added attachments.
    std::set<long> MarkAttachmentOwners() const;

    // For after the owners' own changes have been accepted. An attachment that fails does not stop the others.
    void SyncAttachments(FirstFailure& failure) const;

private:
    AttachmentSync(const LocalChanges& changes, TextView name, IRelationshipClass* relationship);

    // Nothing when no feature holds the value, given as a literal, in that field.
    std::optional<long> LookupObjectIdByKey(TextView field, TextView literal) const;
    long OwnerOf(IRow* row) const;
    ServiceIdRecord RecordOf(long localId) const;
    bool ServiceHolds(const ServiceIdRecord& attachment) const;
    // The owner's delete has reached the service.
    bool OwnerDeletedOnService(long ownerId) const;
    String OwnerResource(long ownerId, TextView operation) const;

    void AddAttachment(long localId, long ownerId) const;
    void UpdateAttachment(long localId) const;
    void DeleteAttachments(long localId) const;
    ComPtr<IJSONObject> Upload(TextView resource, long localId, std::optional<long> serviceId) const;

    const LocalChanges& changes_;
    const String name_;
    const ComPtr<IRelationshipClass> relationship_;
    const ComPtr<ITable> owners_;
    const String ownerName_;
    const ComPtr<IAttachmentManager> manager_;
    const ServiceMember layer_;
};
