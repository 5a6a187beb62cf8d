#include "RowSync.h"

namespace
{

// A JSON array of rows.
class RowList
{
public:
    explicit RowList(IFields* serviceFields)
        : fields_(serviceFields), writer_(Create<IJSONWriter>(CLSID_JSONWriter)),
          serializer_(Create<IJSONRowSerializer>(CLSID_JSONRowSerializer))
    {
        ThrowIfFailed(writer_->OpenMemory());
        ThrowIfFailed(Require<IJSONRowSerializerSetup>(serializer_)->Init(writer_));
        ThrowIfFailed(writer_->StartArray());
    }

    void Add(IRow* row) { ThrowIfFailed(serializer_->WriteRow(row, fields_)); }

    String Finish()
    {
        ThrowIfFailed(writer_->EndArray());
        return FromUtf8(AsChars(Get(writer_, &IJSONWriter::GetBuffer).View()));
    }

private:
    IFields* const fields_;
    const ComPtr<IJSONWriter> writer_;
    const ComPtr<IJSONRowSerializer> serializer_;
};

// The local fields under the names that the service has for them.
ComPtr<IFields> ServiceFieldsOf(const ServiceMember& member)
{
    const auto helper = DatasetHelperOf(member.OpenServiceClass());
    auto fields = CloneAs<IFields>(Get(member.Shown(), &IClass::get_Fields));
    for (IFieldInfo* field : FieldsOf(fields))
    {
        BString name;
        ThrowIfFailed(helper->GetOriginalFieldName(BString(Get(field, &IFieldInfo::get_Name)), &name));
        ThrowIfFailed(Require<IFieldSetup>(field)->put_Name(name));
    }
    return fields;
}

// The changes of one kind in a request.
struct Edits
{
    ChangeKind kind;
    TextView resultsName;
    TextView verb;
    std::vector<long> localIds;
    String text;
    // Deletes that cannot be sent: of rows whose add went out and whose answer was lost or said no id.
    std::set<long> lostAdds;
};

class RowSync
{
public:
    RowSync(const LocalChanges& changes, TextView className, const std::set<long>& attachmentOwners)
        : changes_(changes), name_(className), attachmentOwners_(attachmentOwners),
          member_(changes.MemberShowing(className)), serviceId_(member_.ServiceId()), fields_(ServiceFieldsOf(member_))
    {
    }

    void ApplyEdits() const
    {
        const Edits edits[] = {BuildFeatureEditsJson({ChangeKind::Added, L"addResults", L"add"}),
                               BuildFeatureEditsJson({ChangeKind::Updated, L"updateResults", L"update"}),
                               BuildDeletesList()};
        ForgetLostAdds(edits[2].lostAdds);
        if (std::ranges::all_of(edits, [](const Edits& kind) { return kind.text.empty(); }))
            return;
        const auto parameters = JsonParameters(L"pjson");
        Json::Set(parameters, L"adds", edits[0].text);
        Json::Set(parameters, L"updates", edits[1].text);
        Json::Set(parameters, L"deletes", edits[2].text);
        const auto sent = changes_.SendAdds(name_, edits[0].localIds, [&] {
            return AskService(changes_.State(), Concat(serviceId_, L"/applyEdits"), parameters);
        });
        Settle(edits, sent.answer, sent.resent);
    }

    void AddFeaturesToService() const
    {
        changes_.ForEach(name_, ChangeKind::Added, [&](long localId, IRow* row) {
            if (!attachmentOwners_.contains(localId))
                return;
            RowList list(fields_);
            list.Add(row);
            const auto parameters = JsonParameters();
            Json::Set(parameters, L"features", list.Finish());
            const Edits add{ChangeKind::Added, L"addResults", L"add", {localId}};
            const auto sent = changes_.SendAdds(name_, add.localIds, [&] {
                return AskService(changes_.State(), Concat(serviceId_, L"/addFeatures"), parameters);
            });
            Settle({&add, 1}, sent.answer, sent.resent);
        });
    }

private:
    Edits BuildFeatureEditsJson(Edits edits) const
    {
        RowList list(fields_);
        bool any = false;
        changes_.ForEach(name_, edits.kind, [&](long localId, IRow* row) {
            any = true;
            if (edits.kind == ChangeKind::Updated)
                ThrowIfFailed(Require<IRowBufferValues>(row)->SetObjectId(ServiceIdOfUpdated(localId, row)));
            else if (attachmentOwners_.contains(localId))
                return;
            list.Add(row);
            edits.localIds.push_back(localId);
        });
        if (any)
            edits.text = list.Finish();
        return edits;
    }

    Edits BuildDeletesList() const
    {
        Edits edits{ChangeKind::Deleted, L"deleteResults", L"delete"};
        changes_.ForEach(name_, ChangeKind::Deleted, [&](long localId, IRow*) {
            if (changes_.IsLostAdd(name_, localId))
            {
                edits.lostAdds.insert(localId);
                return;
            }
            edits.text += Format(edits.localIds.empty() ? L"%d" : L",%d", changes_.ServiceIdOf(name_, localId));
            edits.localIds.push_back(localId);
        });
        return edits;
    }

    // Nothing is left to send for them, but the service may hold them.
    void ForgetLostAdds(const std::set<long>& deleted) const
    {
        if (deleted.empty())
            return;
        EditSession session(changes_.Workspace());
        for (const long localId : deleted)
            changes_.MarkSent(name_, localId);
        session.Save();
        Warn(Format(L"the service may still hold %s of %s, deleted here: the answer to its add was lost or named no "
                    L"id",
                    RowsText(deleted), member_.Name()));
    }

    // Results come in the order of the request.
    void Settle(std::span<const Edits> request, IJSONObject* answer, const std::set<long>& resent) const
    {
        FirstFailure failure;
        std::set<long> twice;
        EditSession session(changes_.Workspace());
        for (const Edits& edits : request)
        {
            auto values = Json::Values(Json::Array(answer, edits.resultsName));
            // With more results than edits, there is no telling whose each is.
            if (values.size() > edits.localIds.size())
                values.clear();
            values.resize(edits.localIds.size());
            std::vector<ComPtr<IJSONObject>> results;
            for (const Variant& value : values)
                results.push_back(As<IJSONObject>(ObjectOf(value)));
            std::set<long> gone;
            failure.Attempt([&] { gone = GoneFromService(edits, results); });
            std::map<long, long> addsOfId;
            for (IJSONObject* result : results)
                if (const auto id = Json::Long(result, L"objectId"); id && edits.kind == ChangeKind::Added)
                    ++addsOfId[*id];
            for (size_t index = 0; index < results.size(); ++index)
                failure.Attempt([&] {
                    const long localId = edits.localIds[index];
                    if (resent.contains(localId))
                        twice.insert(localId);
                    if (edits.kind == ChangeKind::Added)
                        AcceptAdd(localId, results[index], addsOfId, resent.contains(localId));
                    else
                        Accept(edits, localId, results[index], gone);
                });
        }
        session.Save();
        if (!twice.empty())
            Warn(Format(L"the service may now hold %s of %s twice: the answer to an earlier add was lost, and the add "
                        L"was sent again",
                        RowsText(twice), member_.Name()));
        failure.Throw();
    }

    // The service ids of the rows whose update or delete the service refused because it no longer has them.
    std::set<long> GoneFromService(const Edits& edits, std::span<const ComPtr<IJSONObject>> results) const
    {
        if (edits.kind == ChangeKind::Added)
            return {};
        std::vector<long> refused;
        for (size_t index = 0; index < results.size(); ++index)
            if (IsRefusal(results[index]))
                refused.push_back(changes_.ServiceIdOf(name_, edits.localIds[index]));
        const std::set<long> held = HeldByService(changes_.State(), serviceId_, refused);
        std::set<long> gone;
        std::ranges::copy_if(refused, std::inserter(gone, gone.end()), [&](long id) { return !held.contains(id); });
        return gone;
    }

    void Accept(const Edits& edits, long localId, IJSONObject* result, const std::set<long>& gone) const
    {
        const String edit = Format(L"the %s of row %d of %s", edits.verb, localId, member_.Name());
        if (IsRefusal(result) && gone.contains(changes_.ServiceIdOf(name_, localId)))
        {
            if (edits.kind == ChangeKind::Updated)
                Refuse(Format(L"row %d of %s is no longer on the service: delete it in the local copy to let the "
                              L"other edits go",
                              localId, member_.Name()));
            // Deleted by somebody else, or by this very delete when its answer was lost.
            changes_.MarkSent(name_, localId);
            return;
        }
        RequireSuccess(result, edit);
        const auto objectId = Json::Long(result, L"objectId");
        if (objectId && *objectId != changes_.ServiceIdOf(name_, localId))
            Refuse(Format(L"the service gave another row's result for %s", edit));
        changes_.MarkSent(name_, localId);
    }

    // An id that another row already stands for, or that the service gave two adds, would send later edits of the row
    // to another one: such an answer is not taken, and the service may hold the row.
    void AcceptAdd(long localId, IJSONObject* result, const std::map<long, long>& addsOfId, bool resent) const
    {
        const String edit = Format(L"the add of row %d of %s", localId, member_.Name());
        if (IsRefusal(result) && !resent)
            changes_.MarkRefused(name_, localId);
        RequireSuccess(result, edit);
        auto objectId = Json::Long(result, L"objectId");
        if (objectId)
        {
            const auto other = changes_.LocalIdOf(name_, *objectId);
            if (addsOfId.at(*objectId) > 1)
                Refuse(Format(L"the service answered %s with the id %d, which it gave another add too: the answer "
                              L"was not taken",
                              edit, *objectId));
            if (other && *other != localId)
                Refuse(Format(L"the service answered %s with the id %d, which row %d stands for already: the answer "
                              L"was not taken",
                              edit, *objectId, *other));
        }
        else
            objectId = IdByGlobalId(result);
        // Even without its id the service has the row, which must not be sent again.
        changes_.MarkSent(name_, localId, ServiceIdRecord{objectId.value_or(ServiceIdRecord::none)});
        if (!objectId)
            Wait(Format(L"the service gave no object id for %s, and none can be found by its GlobalID", edit));
    }

    // The id of the row that the service made of an add whose answer gave only its GlobalID.
    std::optional<long> IdByGlobalId(IJSONObject* result) const
    {
        return IdByGlobalId(Json::Text(result, L"globalId").value_or(String()));
    }

    // A row whose add the service answered without any id is found by its GlobalID, which the service keeps.
    long ServiceIdOfUpdated(long localId, IRow* row) const
    {
        const auto record = changes_.FindRecord(name_, localId);
        if (record && record->serviceId == ServiceIdRecord::none)
            if (const auto found = IdByGlobalId(LocalGlobalIdOf(row)))
                changes_.RecordServiceId(name_, localId, ServiceIdRecord{*found});
        return changes_.ServiceIdOf(name_, localId);
    }

    String LocalGlobalIdOf(IRow* row) const
    {
        const String serviceName = GlobalIdFieldName();
        const long index = serviceName.empty() ? -1
                                               : FieldIndex(Get(row, &IRowBuffer::get_Fields),
                                                            LocalFieldName(member_.OpenServiceClass(), serviceName));
        Variant value;
        if (index >= 0)
            ThrowIfFailed(row->get_Value(index, &value));
        return value.vt == VT_BSTR ? String(TextOf(value)) : String();
    }

    String GlobalIdFieldName() const
    {
        return Get(DatasetHelperOf(member_.OpenServiceClass()),
                   &IFeatureServiceDatasetHelperImpl::get_GlobalIdFieldName);
    }

    // One query; nothing when the service does not answer it with one row.
    std::optional<long> IdByGlobalId(TextView globalId) const
    {
        const String field = GlobalIdFieldName();
        if (globalId.empty() || field.empty())
            return std::nullopt;
        const auto parameters = JsonParameters();
        Json::Set(parameters, L"where", Format(L"%s = '%s'", field, ReplaceAll(globalId, L"'", L"''")));
        Json::Set(parameters, L"returnIdsOnly", L"true");
        try
        {
            const auto ids = Json::Longs(
                Json::Array(AskService(changes_.State(), Concat(serviceId_, L"/query"), parameters), L"objectIds"));
            return ids.size() == 1 ? std::optional(ids.front()) : std::nullopt;
        }
        catch (const ComFailure& failure)
        {
            if (IsOutOfReach(failure.code))
                throw;
            return std::nullopt;
        }
    }

    const LocalChanges& changes_;
    const String name_;
    const std::set<long>& attachmentOwners_;
    const ServiceMember member_;
    const String serviceId_;
    const ComPtr<IFields> fields_;
};

} // namespace

void SyncRows(const LocalChanges& changes, TextView className, const std::set<long>& attachmentOwners)
{
    const RowSync sync(changes, className, attachmentOwners);
    sync.ApplyEdits();
    sync.AddFeaturesToService();
}
