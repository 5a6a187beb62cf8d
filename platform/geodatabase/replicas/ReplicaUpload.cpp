#include "ReplicaExchange.h"

#include "geodatabase/RowJson.h"
#include "geodatabase/file/FileAttachments.h"

#include <set>

namespace
{

constexpr size_t rowsPerRequest = 500;
constexpr const char* kindNames[] = {"add", "update", "delete"};

JsonValue Number(long value) noexcept
{
    return {static_cast<long long>(value)};
}

// The changes of one table. An attachment table's go to its owner's layer.
class TableUpload
{
public:
    TableUpload(IServiceReplicas* service, Replica& replica, const JsonValue& notes, TextView name)
        : service_(service), replica_(replica), name_(name)
    {
        const String owner = replica.geodatabase->Open(name)->Schema().owner;
        if (!owner.empty())
            owners_ = replica.geodatabase->Open(owner);

        const JsonValue& table = notes["tables"][ToUtf8(owners_ ? TextView(owner) : name)];
        if (!table["id"].Long())
            throw ComFailure{Fail(E_FAIL, Format(L"the table %s did not come from the service", name))};
        layerId_ = *table["id"].Long();
        for (const JsonValue& field : table["fields"].Items())
            serviceNames_.push_back(TextIn(field));
    }

    long LayerId() const noexcept { return layerId_; }

    void Send(IReplicaChangeReader* reader)
    {
        for (const ChangeKind kind : {ChangeKind::Added, ChangeKind::Updated, ChangeKind::Deleted})
        {
            ComPtr<IEnumChangedRow> rows;
            ThrowIfFailed(reader->GetChangedRows(name_, kind, &rows));
            long localId = 0;
            ComPtr<IRow> row;
            HRESULT result = S_OK;
            while ((result = rows->Next(&localId, &row)) == S_OK)
            {
                Queue(kind, localId, Implementation<Row>(row));
                // An attachment can be large, and so travels alone.
                if (owners_ || pending_.size() == rowsPerRequest)
                    Flush();
            }
            ThrowIfFailed(result);
        }
        Flush();
    }

private:
    struct Change
    {
        ChangeKind kind;
        long localId;
        long ownerId;
    };

    ServiceIdRecord RecordOf(TextView table, long localId) const
    {
        ServiceIdRecord record;
        const HRESULT found = replica_.geodatabase->FindServiceId(BString(table), localId, &record);
        ThrowIfFailed(found);
        return found == S_OK ? record : ServiceIdRecord{localId};
    }

    bool WasSentWithoutAnswer(long localId) const
    {
        ServiceIdRecord record;
        const HRESULT known = replica_.geodatabase->FindServiceId(name_, localId, &record);
        ThrowIfFailed(known);
        const HRESULT sent = known == S_FALSE ? replica_.geodatabase->WasSent(name_, localId) : S_FALSE;
        ThrowIfFailed(sent);
        return sent == S_OK;
    }

    void Queue(ChangeKind kind, long localId, Row* row)
    {
        const ServiceIdRecord record = RecordOf(name_, localId);
        const long ownerId = owners_ && row ? OwnerOf(*row, *owners_) : record.ownerId;
        const JsonValue edit = JsonValue::NewObject();
        edit.Set("kind", {std::string(kindNames[static_cast<size_t>(kind)])});
        // The service knows an add by its local id, also one whose answer was lost.
        if (kind == ChangeKind::Added || (kind == ChangeKind::Deleted && WasSentWithoutAnswer(localId)))
            edit.Set("localId", Number(localId));
        else
            edit.Set("id", Number(record.serviceId));
        if (owners_)
            edit.Set("owner", Number(RecordOf(owners_->Schema().name, ownerId).serviceId));
        if (row && owners_)
        {
            edit.Set("name", WriteFieldValue(row->Values()[AttachmentField::name]));
            edit.Set("contentType", WriteFieldValue(row->Values()[AttachmentField::contentType]));
            edit.Set("data", WriteFieldValue(row->Values()[AttachmentField::data]));
        }
        else if (row)
            edit.Set("row", WriteEditedRow(row->Buffer(), serviceNames_));

        edits_.push_back(edit);
        pending_.push_back({kind, localId, ownerId});
    }

    void Flush()
    {
        if (pending_.empty())
            return;
        MarkSending();
        const auto request = NewReplicaRequest(replica_);
        Json::Set(request, L"layer", layerId_);
        Json::Set(request, owners_ ? L"attachments" : L"rows",
                  AsJsonArray(JsonValue::NewArray(std::exchange(edits_, {}))));
        const JsonValue answer = Ask(service_, L"synchronizeReplica", request);
        Settle(std::exchange(pending_, {}), answer["results"].Items());
    }

    // Should the answer be lost, a delete of an add must still reach the service.
    void MarkSending()
    {
        FileWorkspace& geodatabase = *replica_.geodatabase;
        Transaction transaction(geodatabase.Sql());
        for (const Change& change : pending_)
            if (change.kind == ChangeKind::Added)
                ThrowIfFailed(geodatabase.MarkSending(name_, change.localId));
        transaction.Commit();
    }

    // Records what was accepted before it reports what was not.
    void Settle(std::span<const Change> changes, std::span<const JsonValue> results)
    {
        if (results.size() != changes.size())
            RefuseAnswer(L"does not hold a result for each edit");

        FileWorkspace& geodatabase = *replica_.geodatabase;
        Transaction transaction(geodatabase.Sql());
        String refusal;
        for (size_t index = 0; const Change& change : changes)
        {
            const JsonValue& result = results[index++];
            const auto id = result["objectId"].Long();
            if (result["success"].Boolean() == true && id)
            {
                if (change.kind == ChangeKind::Added)
                    ThrowIfFailed(geodatabase.SetServiceId(name_, change.localId, {*id, change.ownerId}));
                ThrowIfFailed(geodatabase.MarkSent(name_, change.localId));
            }
            else if (refusal.empty())
                refusal = Format(L"the service refused the change of row %d of %s: %s", change.localId, name_,
                                 TextIn(result["error"]["message"]));
        }
        transaction.Commit();
        if (!refusal.empty())
            throw ComFailure{Fail(E_FAIL, refusal)};
    }

    IServiceReplicas* const service_;
    Replica& replica_;
    const BString name_;
    ComPtr<FileTable> owners_;
    long layerId_ = 0;
    std::vector<String> serviceNames_;
    JsonElements edits_;
    std::vector<Change> pending_;
};

bool ServiceGivesLayer(IServiceReplicas* service, long layerId)
try
{
    const auto parameters = Json::NewObject();
    Json::Set(parameters, L"f", L"json");
    Ask(service, Format(L"%d", layerId), parameters);
    return true;
}
catch (const ComFailure&)
{
    return false;
}

void NoteReleased(Replica& replica, const JsonValue& notes, bool released)
{
    notes.Set("released", {released});
    replica.notes = FromUtf8(WriteJson(notes));
    replica.SaveNotes();
}

} // namespace

void UploadReplica(IServiceReplicas* service, Replica& replica, SyncMode mode)
{
    const JsonValue notes = ParseJson(ToUtf8(replica.notes));
    if (!notes.Members())
        throw ComFailure{Fail(E_FAIL, L"the replica was not made by a service")};
    const auto reader = Create<IReplicaChangeReader>(CLSID_ReplicaChangeReader);
    ThrowIfFailed(Require<IReplicaChangeReaderSetup>(reader)->Init(&replica));
    const auto changed = ElementsOf(Get(reader, &IReplicaChangeReader::GetChangedClasses));

    // A run that was cut short after the release leaves a copy that can still be edited.
    if (!changed.empty() && notes["released"].Boolean() == true)
    {
        Ask(service, L"createReplica", NewReplicaRequest(replica));
        NoteReleased(replica, notes, false);
    }

    // Owners come before their attachment tables, and a failure ends the run: every owner has its service id in time.
    // But a layer that the service cannot give now waits, with its attachments, and holds back no other.
    std::set<String, LessNoCase> waiting;
    String reason;
    for (const String& table : changed)
    {
        if (waiting.contains(replica.geodatabase->Open(table)->Schema().owner))
            continue;
        TableUpload upload(service, replica, notes, table);
        try
        {
            upload.Send(reader);
        }
        catch (const ComFailure& failure)
        {
            const String why = CurrentErrorText();
            if (ServiceGivesLayer(service, upload.LayerId()))
                throw ComFailure{Fail(failure.code, why)};
            waiting.insert(table);
            if (reason.empty())
                reason = Format(L"the service cannot give the layer of %s: %s", table, why);
        }
    }
    if (!waiting.empty())
        throw ComFailure{Fail(E_FAIL, reason)};

    if (mode == SyncMode::SendAndRelease)
    {
        NoteReleased(replica, notes, true);
        ThrowIfFailed(Require<IServiceReplicasAdmin>(service)->UnregisterReplica(BString(replica.name)));
    }
}
