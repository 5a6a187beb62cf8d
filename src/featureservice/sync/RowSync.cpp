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
        if (std::ranges::all_of(edits, [](const Edits& kind) { return kind.text.empty(); }))
            return;
        const auto parameters = JsonParameters(L"pjson");
        Json::Set(parameters, L"adds", edits[0].text);
        Json::Set(parameters, L"updates", edits[1].text);
        Json::Set(parameters, L"deletes", edits[2].text);
        Settle(edits, AskService(changes_.State(), Concat(serviceId_, L"/applyEdits"), parameters));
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
            Settle({&add, 1}, AskService(changes_.State(), Concat(serviceId_, L"/addFeatures"), parameters));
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
                ThrowIfFailed(Require<IRowBufferValues>(row)->SetObjectId(changes_.ServiceIdOf(name_, localId)));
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
            edits.text += Format(edits.localIds.empty() ? L"%d" : L",%d", changes_.ServiceIdOf(name_, localId));
            edits.localIds.push_back(localId);
        });
        return edits;
    }

    // Results come in the order of the request.
    void Settle(std::span<const Edits> request, IJSONObject* answer) const
    {
        FirstFailure failure;
        EditSession session(changes_.Workspace());
        for (const Edits& edits : request)
        {
            auto results = Json::Values(Json::Array(answer, edits.resultsName));
            // With more results than edits, there is no telling whose each is.
            if (results.size() > edits.localIds.size())
                results.clear();
            results.resize(edits.localIds.size());
            for (size_t index = 0; index < results.size(); ++index)
                failure.Attempt(
                    [&] { Accept(edits, edits.localIds[index], As<IJSONObject>(ObjectOf(results[index]))); });
        }
        session.Save();
        failure.Throw();
    }

    void Accept(const Edits& edits, long localId, IJSONObject* result) const
    {
        const String edit = Format(L"the %s of row %d of %s", edits.verb, localId, member_.Name());
        RequireSuccess(result, edit);
        const auto objectId = Json::Long(result, L"objectId");
        if (edits.kind == ChangeKind::Added)
        {
            // Even without its id the service has the row, which must not be sent again.
            changes_.MarkSent(name_, localId, ServiceIdRecord{objectId.value_or(ServiceIdRecord::none)});
            if (!objectId)
                Refuse(Format(L"the service gave no object id for %s", edit));
        }
        else if (objectId && *objectId != changes_.ServiceIdOf(name_, localId))
            Refuse(Format(L"the service gave another row's result for %s", edit));
        else
            changes_.MarkSent(name_, localId);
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
