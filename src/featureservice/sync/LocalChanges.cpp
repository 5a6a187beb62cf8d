#include "LocalChanges.h"

#include "platform/PlugIn.h"

LocalChanges::LocalChanges(const ServiceState& state, IReplica* replica)
    : state_(state), workspace_(Get(Require<IReplicaData>(replica), &IReplicaData::get_Workspace)),
      records_(Require<IServiceRecords>(workspace_)), sending_(As<IServiceRecords2>(workspace_)),
      reader_(Create<IReplicaChangeReader>(CLSID_ReplicaChangeReader))
{
    ThrowIfFailed(Require<IReplicaChangeReaderSetup>(reader_)->Init(replica));
}

std::vector<String> LocalChanges::ChangedClasses() const
{
    return ElementsOf(Get(reader_, &IReplicaChangeReader::GetChangedClasses));
}

void LocalChanges::ForEach(TextView className, ChangeKind kind, const std::function<void(long, IRow*)>& visit) const
{
    ComPtr<IEnumChangedRow> rows;
    ThrowIfFailed(reader_->GetChangedRows(BString(className), kind, &rows));
    long localId = 0;
    ComPtr<IRow> row;
    HRESULT result = S_OK;
    while ((result = rows->Next(&localId, &row)) == S_OK)
        visit(localId, row);
    ThrowIfFailed(result);
}

ServiceMember LocalChanges::MemberShowing(TextView className) const
{
    for (const ServiceMember& member : MembersOf(state_))
        if (DatasetNameOf(member.Shown()) == className)
            return member;
    Refuse(Format(L"no layer or table of the service shows %s", className));
}

String LocalChanges::ShownName(TextView className) const
{
    for (const ServiceMember& member : MembersOf(state_))
        if (DatasetNameOf(member.Shown()) == className)
            return member.Name();
    return String(className);
}

std::optional<ServiceIdRecord> LocalChanges::FindRecord(TextView className, long localId) const
{
    ServiceIdRecord record;
    const HRESULT found = records_->FindServiceId(BString(className), localId, &record);
    ThrowIfFailed(found);
    return found == S_OK ? std::optional(record) : std::nullopt;
}

std::optional<ServiceIdRecord> LocalChanges::RecordOf(TextView className, long localId) const
{
    const auto record = FindRecord(className, localId);
    if (record && record->serviceId == ServiceIdRecord::none)
        Wait(Format(L"the service never said which id it gave row %d of %s, so its edits cannot be sent: delete it "
                    L"in the local copy to let them go",
                    localId, ShownName(className)));
    return record;
}

long LocalChanges::ServiceIdOf(TextView className, long localId) const
{
    const auto record = RecordOf(className, localId);
    return record ? record->serviceId : localId;
}

void LocalChanges::RecordServiceId(TextView className, long localId, ServiceIdRecord record) const
{
    ThrowIfFailed(records_->SetServiceId(BString(className), localId, record));
}

void LocalChanges::MarkSent(TextView className, long localId, std::optional<ServiceIdRecord> added) const
{
    const BString name(className);
    EditSession session(workspace_);
    if (added)
        ThrowIfFailed(records_->SetServiceId(name, localId, *added));
    ThrowIfFailed(records_->MarkSent(name, localId));
    session.Save();
}

std::set<long> LocalChanges::MarkSending(TextView className, std::span<const long> localIds, long ownerId) const
{
    std::set<long> lost;
    const BString name(className);
    EditSession session(workspace_);
    for (const long localId : localIds)
    {
        if (IsLostAdd(className, localId))
            lost.insert(localId);
        if (!sending_)
            continue;
        if (!lost.contains(localId) && ownerId != ServiceIdRecord::none)
            ThrowIfFailed(records_->SetServiceId(name, localId, ServiceIdRecord{ServiceIdRecord::none, ownerId}));
        ThrowIfFailed(sending_->MarkSending(name, localId));
    }
    session.Save();
    return lost;
}

LocalChanges::SentAdds LocalChanges::SendAdds(TextView className, std::span<const long> localIds,
                                              const std::function<ComPtr<IJSONObject>()>& send, long ownerId) const
{
    SentAdds sent{nullptr, MarkSending(className, localIds, ownerId)};
    try
    {
        sent.answer = send();
    }
    catch (const ComFailure& failure)
    {
        if (failure.code != E_SERVICE_ACCESS_DENIED && failure.code != E_SERVICE_NOT_FOUND &&
            failure.code != E_SERVICE_TOKEN_REQUIRED && failure.code != E_SERVICE_NOT_SENT)
            throw;
        const String reason = CurrentErrorText();
        for (const long localId : localIds)
            if (!sent.resent.contains(localId))
                MarkRefused(className, localId);
        Refuse(reason, failure.code);
    }
    return sent;
}

void LocalChanges::MarkRefused(TextView className, long localId) const
{
    if (sending_)
        ThrowIfFailed(sending_->MarkRefused(BString(className), localId));
}

std::optional<long> LocalChanges::LocalIdOf(TextView className, long serviceId) const
{
    // A copy that cannot tell leaves the answer unchecked, as before.
    const auto lookup = As<IServiceRecords3>(records_);
    if (!lookup)
        return std::nullopt;
    long localId = -1;
    const HRESULT found = lookup->FindLocalId(BString(className), serviceId, &localId);
    ThrowIfFailed(found);
    return found == S_OK ? std::optional(localId) : std::nullopt;
}

bool LocalChanges::IsLostAdd(TextView className, long localId) const
{
    const BString name(className);
    ServiceIdRecord record;
    const HRESULT found = records_->FindServiceId(name, localId, &record);
    ThrowIfFailed(found);
    if (found == S_OK)
        return record.serviceId == ServiceIdRecord::none;
    if (!sending_)
        return false;
    const HRESULT sent = sending_->WasSent(name, localId);
    ThrowIfFailed(sent);
    return sent == S_OK;
}

void Wait(TextView reason)
{
    throw ClassWaits(Fail(E_FAIL, reason));
}

void FirstFailure::Attempt(const std::function<void()>& work)
try
{
    work();
}
catch (const ComFailure& failure)
{
    if (outOfReach_ == StopsOutOfReach && IsOutOfReach(failure.code))
        throw;
    if (SUCCEEDED(code_))
    {
        code_ = failure.code;
        reason_ = CurrentErrorText();
        waits_ = dynamic_cast<const ClassWaits*>(&failure) != nullptr;
    }
}

void FirstFailure::Throw() const
{
    if (FAILED(code_) && waits_)
        throw ClassWaits(Fail(code_, reason_));
    if (FAILED(code_))
        Refuse(reason_, code_);
}

void RequireSuccess(IJSONObject* result, TextView edit)
{
    if (!result)
        Refuse(Format(L"the service gave no result for %s", edit));
    if (Json::Boolean(result, L"success") == true)
        return;
    const auto error = Json::Object(result, L"error");
    const auto reason =
        Json::Text(error, L"message").value_or(Json::Text(error, L"description").value_or(L"no reason given"));
    Refuse(Format(L"the service refused %s: %s", edit, reason));
}

bool IsRefusal(IJSONObject* result)
{
    return result && Json::Boolean(result, L"success") != true;
}

std::set<long> HeldByService(const ServiceState& state, TextView serviceId, std::span<const long> objectIds)
{
    if (objectIds.empty())
        return {};
    String ids;
    for (const long id : objectIds)
        ids += Format(ids.empty() ? L"%d" : L",%d", id);
    const auto parameters = JsonParameters();
    Json::Set(parameters, L"objectIds", ids);
    Json::Set(parameters, L"returnIdsOnly", L"true");
    const auto answer = AskService(state, Concat(serviceId, L"/query"), parameters);
    // Some services answer null for none.
    const Variant member = Json::Value(answer, L"objectIds");
    if (member.vt == VT_EMPTY)
        RefuseMember(L"objectIds");
    const auto held = Json::Longs(Json::Array(answer, L"objectIds"));
    return {held.begin(), held.end()};
}

String RowsText(const std::set<long>& localIds)
{
    String text(localIds.size() == 1 ? L"row " : L"rows ");
    for (const long id : localIds)
        text += Format(id == *localIds.begin() ? L"%d" : L", %d", id);
    return text;
}
