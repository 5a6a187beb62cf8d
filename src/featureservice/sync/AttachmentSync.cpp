#include "AttachmentSync.h"

namespace
{

String FormatStringValue(const VARIANT& value)
{
    return Concat(L"'", ReplaceAll(ToText(value), L"'", L"''"), L"'");
}

void AddPart(IMultipartRequest* request, std::initializer_list<Property> properties)
{
    const auto part = Create<IPropertySet>(CLSID_PropertySet);
    for (const Property& property : properties)
        ThrowIfFailed(SetProperty(part, property.name, property.value));
    ThrowIfFailed(request->AddPart(part));
}

ComPtr<IAttachmentManager> ManagerOf(IUnknown* owners)
{
    const auto attachments = As<ITableAttachments>(owners);
    return attachments ? Get(attachments, &ITableAttachments::get_AttachmentManager) : nullptr;
}

} // namespace

std::optional<AttachmentSync> AttachmentSync::ForTable(const LocalChanges& changes, TextView className)
{
    ComPtr<ITable> table;
    ThrowIfFailed(Require<IFeatureWorkspace>(changes.Workspace())->OpenTable(BString(className), &table));
    ComPtr<IEnumRelationshipClass> candidates;
    ThrowIfFailed(Require<IObjectClass>(table)->GetRelationshipClasses(RelationshipRole::Destination, &candidates));
    for (IRelationshipClass* candidate : Remaining<IRelationshipClass>(candidates))
    {
        const auto source =
            As<IAttachmentRelationshipSource>(ManagerOf(Get(candidate, &IRelationshipClass::get_OriginClass)));
        if (!source)
            continue;
        const auto relationship = Get(source, &IAttachmentRelationshipSource::get_RelationshipClass);
        if (EqualsNoCase(DatasetNameOf(Get(relationship, &IRelationshipClass::get_DestinationClass)), className))
            return AttachmentSync(changes, className, relationship);
    }
    return std::nullopt;
}

AttachmentSync::AttachmentSync(const LocalChanges& changes, TextView name, IRelationshipClass* relationship)
    : changes_(changes), name_(name), relationship_(relationship),
      owners_(Require<ITable>(Get(relationship, &IRelationshipClass::get_OriginClass))),
      ownerName_(DatasetNameOf(owners_)), manager_(ManagerOf(owners_)), layer_(changes.MemberShowing(ownerName_))
{
}

std::optional<long> AttachmentSync::LookupObjectIdByKey(TextView field, TextView literal) const
{
    const auto filter = Create<IQueryFilter>(CLSID_QueryFilter);
    ThrowIfFailed(filter->put_WhereClause(BString(Format(L"\"%s\" = %s", field, literal))));
    ComPtr<ICursor> rows;
    ThrowIfFailed(owners_->Search(filter, VARIANT_FALSE, &rows));
    const auto row = Get(rows, &ICursor::NextRow);
    return row ? std::optional(Get(row, &IRow::get_Id)) : std::nullopt;
}

long AttachmentSync::OwnerOf(IRow* row) const
{
    const String keyField = Get(relationship_, &IRelationshipClass::get_DestinationPrimaryKey);
    Variant key;
    ThrowIfFailed(row->get_Value(FieldIndex(Get(row, &IRowBuffer::get_Fields), keyField), &key));
    const auto owner = LookupObjectIdByKey(Get(relationship_, &IRelationshipClass::get_OriginPrimaryKey),
                                           key.vt == VT_I4 ? ToText(key) : FormatStringValue(key));
    if (!owner)
        Refuse(Format(L"attachment %d of %s has no owner", Get(row, &IRow::get_Id), layer_.Name()));
    return *owner;
}

std::set<long> AttachmentSync::MarkAttachmentOwners() const
{
    std::set<long> owners;
    changes_.ForEach(name_, ChangeKind::Added, [&](long, IRow* row) { owners.insert(OwnerOf(row)); });
    return owners;
}

void AttachmentSync::SyncAttachments(FirstFailure& failure) const
{
    changes_.ForEach(name_, ChangeKind::Added,
                     [&](long id, IRow* row) { failure.Attempt([&] { AddAttachment(id, OwnerOf(row)); }); });
    changes_.ForEach(name_, ChangeKind::Updated,
                     [&](long id, IRow*) { failure.Attempt([&] { UpdateAttachment(id); }); });
    changes_.ForEach(name_, ChangeKind::Deleted,
                     [&](long id, IRow*) { failure.Attempt([&] { DeleteAttachments(id); }); });

    if (const auto serviceManager = As<IFeatureServiceAttachmentManagerImpl>(ManagerOf(layer_.OpenServiceClass())))
        serviceManager->ClearCache();
}

ServiceIdRecord AttachmentSync::RecordOf(long localId) const
{
    const auto record = changes_.RecordOf(name_, localId);
    if (!record)
        Refuse(Format(L"the service's id of attachment %d of %s is not known", localId, layer_.Name()));
    return *record;
}

String AttachmentSync::OwnerResource(long ownerId, TextView operation) const
{
    return Format(L"%s/%d/%s", layer_.ServiceId(), changes_.ServiceIdOf(ownerName_, ownerId), operation);
}

ComPtr<IJSONObject> AttachmentSync::Upload(TextView resource, long localId, std::optional<long> serviceId) const
{
    const auto attachment = LoadAttachment(manager_, localId);
    const auto request = Create<IMultipartRequest>(CLSID_MultipartRequest);
    AddPart(request, {{L"partName", Variant(L"attachment")},
                      {L"bytesFileName", Variant(Get(attachment, &IAttachment::get_Name))},
                      {L"bytesToPost", Variant(Get(attachment, &IAttachment::get_Data))},
                      {L"sizeOfBytes", Variant(Get(attachment, &IAttachment::get_Size))},
                      {L"contentType", Variant(Get(attachment, &IAttachment::get_ContentType))}});
    if (serviceId)
        AddPart(request, {{L"partName", Variant(L"attachmentId")}, {L"partValue", Variant(*serviceId)}});
    AddPart(request, {{L"partName", Variant(L"f")}, {L"partValue", Variant(L"json")}});

    const ServiceState& state = changes_.State();
    const BString url(Concat(state.serviceUrl, L"/", resource));
    return SendWithinReach(state.connection, url.Text(), [&] {
        ComPtr<IJSONObject> answer;
        ThrowIfFailed(Require<IServiceRequest>(state.connection)->SendMultipart(url, request, &answer));
        return answer;
    });
}

void AttachmentSync::AddAttachment(long localId, long ownerId) const
{
    const auto sent = changes_.SendAdds(
        name_, {&localId, 1}, [&] { return Upload(OwnerResource(ownerId, L"addAttachment"), localId, {}); }, ownerId);
    const bool resent = !sent.resent.empty();
    const auto result = Json::Object(sent.answer, L"addAttachmentResult");
    if (IsRefusal(result) && !resent)
        changes_.MarkRefused(name_, localId);
    RequireSuccess(result, Format(L"a new attachment of row %d of %s", ownerId, layer_.Name()));
    if (resent)
        Warn(Format(L"the service may now hold an attachment of row %d of %s twice: the answer to its add was lost, "
                    L"and it was sent again",
                    ownerId, layer_.Name()));
    // Later edits of it would reach another attachment.
    const auto id = Json::Long(result, L"objectId");
    if (const auto other = id ? changes_.LocalIdOf(name_, *id) : std::nullopt; other && *other != localId)
        Refuse(Format(L"the service answered the add of attachment %d of %s with the id %d, which attachment %d "
                      L"stands for already: the answer was not taken",
                      localId, layer_.Name(), *id, *other));
    changes_.MarkSent(name_, localId, ServiceIdRecord{id.value_or(ServiceIdRecord::none), ownerId});
}

void AttachmentSync::UpdateAttachment(long localId) const
{
    const ServiceIdRecord record = RecordOf(localId);
    const auto answer = Upload(OwnerResource(record.ownerId, L"updateAttachment"), localId, record.serviceId);
    RequireSuccess(Json::Object(answer, L"updateAttachmentResult"),
                   Format(L"the update of an attachment of row %d of %s", record.ownerId, layer_.Name()));
    changes_.MarkSent(name_, localId);
}

void AttachmentSync::DeleteAttachments(long localId) const
{
    if (changes_.IsLostAdd(name_, localId))
    {
        const long ownerId = changes_.FindRecord(name_, localId).value_or(ServiceIdRecord{}).ownerId;
        changes_.MarkSent(name_, localId);
        // The service deletes a row's attachments with it.
        if (ownerId == ServiceIdRecord::none || !OwnerDeletedOnService(ownerId))
            Warn(Format(L"the service may still hold attachment %d of %s, deleted here: the answer to its add was "
                        L"lost or named no id",
                        localId, layer_.Name()));
        return;
    }

    // When its owner is gone here, the service has deleted both already.
    const ServiceIdRecord record = RecordOf(localId);
    if (LookupObjectIdByKey(Get(owners_, &IClass::get_OIDFieldName), std::to_wstring(record.ownerId)))
    {
        const auto parameters = JsonParameters();
        Json::Set(parameters, L"attachmentIds", Format(L"%d", record.serviceId));
        const auto answer =
            AskService(changes_.State(), OwnerResource(record.ownerId, L"deleteAttachments"), parameters);
        const auto results = Json::Objects(Json::Array(answer, L"deleteAttachmentResults"));
        const auto result = results.size() == 1 ? results.front() : nullptr;
        // Deleted by somebody else, or by this very delete when its answer was lost.
        if (!IsRefusal(result) || ServiceHolds(record))
            RequireSuccess(result,
                           Format(L"the delete of an attachment of row %d of %s", record.ownerId, layer_.Name()));
    }
    changes_.MarkSent(name_, localId);
}

bool AttachmentSync::OwnerDeletedOnService(long ownerId) const
{
    if (LookupObjectIdByKey(Get(owners_, &IClass::get_OIDFieldName), std::to_wstring(ownerId)))
        return false;
    bool pending = false;
    changes_.ForEach(ownerName_, ChangeKind::Deleted, [&](long id, IRow*) { pending = pending || id == ownerId; });
    return !pending;
}

bool AttachmentSync::ServiceHolds(const ServiceIdRecord& attachment) const
{
    const ServiceState& state = changes_.State();
    const long owner = changes_.ServiceIdOf(ownerName_, attachment.ownerId);
    if (HeldByService(state, layer_.ServiceId(), {&owner, 1}).empty())
        return false;
    const auto answer = AskService(state, Format(L"%s/%d/attachments", layer_.ServiceId(), owner), JsonParameters());
    return std::ranges::any_of(ObjectsIn(answer, L"attachmentInfos"),
                               [&](IJSONObject* info) { return Json::Long(info, L"id") == attachment.serviceId; });
}
