#include "ReplicaExchange.h"

#include "geodatabase/RowJson.h"
#include "geodatabase/file/FileAttachments.h"
#include "platform/PlugIn.h"

#include <set>

namespace
{

constexpr size_t rowsPerRequest = 500;
constexpr const char* kindNames[] = {"add", "update", "delete"};

// Turned away unread, or never sent: the service took none of the request's adds.
bool TookNothing(HRESULT code) noexcept
{
    return code == E_SERVICE_ACCESS_DENIED || code == E_SERVICE_TOKEN_REQUIRED || code == E_SERVICE_NOT_SENT ||
           code == E_SERVICE_NOT_FOUND;
}

// The service's name of a local table, for messages; a copy made before the notes held it has the local one.
String LayerNameIn(const JsonValue& notes, TextView table)
{
    const String name = TextIn(notes["tables"][ToUtf8(table)]["name"]);
    return name.empty() ? String(table) : name;
}

void Warn(TextView text)
{
    ThrowIfFailed(
        Require<IWarningReporter2>(Create<IWarningReporter>(CLSID_WarningReporter))->ReportWarningText(BString(text)));
}

// "row 4" or "rows 4, 9"; "attachment 3".
String RowsText(TextView noun, std::span<const long> ids)
{
    String text = Concat(noun, ids.size() == 1 ? L" " : L"s ");
    for (size_t index = 0; index < ids.size(); ++index)
        text += Format(index == 0 ? L"%d" : L", %d", ids[index]);
    return text;
}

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
        layerName_ = LayerNameIn(notes, owners_ ? TextView(owner) : name);
        if (!table["id"].Long())
            throw ComFailure{Fail(E_FAIL, Format(L"the table %s did not come from the service", name))};
        layerId_ = *table["id"].Long();
        for (const JsonValue& field : table["fields"].Items())
            serviceNames_.push_back(TextIn(field));
    }

    long LayerId() const noexcept { return layerId_; }
    const String& LayerName() const noexcept { return layerName_; }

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
        const std::vector<Change> changes = std::exchange(pending_, {});
        const std::set<long> resent = MarkSending(changes);
        const auto request = NewReplicaRequest(replica_);
        Json::Set(request, L"layer", layerId_);
        Json::Set(request, owners_ ? L"attachments" : L"rows",
                  AsJsonArray(JsonValue::NewArray(std::exchange(edits_, {}))));
        JsonValue answer;
        try
        {
            answer = Ask(service_, L"synchronizeReplica", request);
        }
        catch (const ComFailure& failure)
        {
            if (TookNothing(failure.code))
            {
                const String reason = CurrentErrorText();
                MarkRefused(changes, resent, [](const Change&) { return true; });
                throw ComFailure{Fail(failure.code, reason)};
            }
            throw;
        }
        Settle(changes, resent, answer["results"].Items());
    }

    // Should the answer be lost, a delete of an add must still reach the service. Gives the adds that went out before
    // and whose answer was lost.
    std::set<long> MarkSending(std::span<const Change> changes)
    {
        FileWorkspace& geodatabase = *replica_.geodatabase;
        std::set<long> resent;
        Transaction transaction(geodatabase.Sql());
        for (const Change& change : changes)
            if (change.kind == ChangeKind::Added)
            {
                if (WasSentWithoutAnswer(change.localId))
                    resent.insert(change.localId);
                ThrowIfFailed(geodatabase.MarkSending(name_, change.localId));
            }
        transaction.Commit();
        return resent;
    }

    // Adds that the service did not take, and that went out for the first time, are unsent ones again: it cannot hold
    // them.
    template <class Refused>
    void MarkRefused(std::span<const Change> changes, const std::set<long>& resent, Refused refused)
    {
        FileWorkspace& geodatabase = *replica_.geodatabase;
        Transaction transaction(geodatabase.Sql());
        for (const Change& change : changes)
            if (change.kind == ChangeKind::Added && !resent.contains(change.localId) && refused(change))
                ThrowIfFailed(geodatabase.MarkRefused(name_, change.localId));
        transaction.Commit();
    }

    String EditText(const Change& change) const
    {
        return Format(L"the %s of %s %d of %s", FromUtf8(kindNames[static_cast<size_t>(change.kind)]),
                      owners_ ? L"attachment" : L"row", change.localId, layerName_);
    }

    // Records what was accepted before it reports what was not. An add whose id another row already stands for, or
    // that shares its id with another add, is not taken: later edits of it would reach the wrong row.
    void Settle(std::span<const Change> changes, const std::set<long>& resent, std::span<const JsonValue> results)
    {
        if (results.size() != changes.size())
            RefuseAnswer(L"does not hold a result for each edit");

        FileWorkspace& geodatabase = *replica_.geodatabase;
        const auto refused = [&](const Change& change) {
            return results[&change - changes.data()]["success"].Boolean() != true;
        };
        MarkRefused(changes, resent, refused);

        std::map<long, long> addsOfId;
        for (size_t index = 0; index < changes.size(); ++index)
            if (const auto id = results[index]["objectId"].Long(); changes[index].kind == ChangeKind::Added && id)
                ++addsOfId[*id];

        Transaction transaction(geodatabase.Sql());
        String refusal;
        const auto refuse = [&](const String& reason) {
            if (refusal.empty())
                refusal = reason;
        };
        for (size_t index = 0; const Change& change : changes)
        {
            const JsonValue& result = results[index++];
            const auto id = result["objectId"].Long();
            if (refused(change) || !id)
            {
                refuse(Format(L"the service refused %s: %s", EditText(change),
                              refused(change) ? TextIn(result["error"]["message"]) : String(L"it gave no id")));
                continue;
            }
            if (change.kind == ChangeKind::Added)
            {
                long other = -1;
                ThrowIfFailed(geodatabase.FindLocalId(name_, *id, &other));
                if (addsOfId[*id] > 1 || (other >= 0 && other != change.localId))
                {
                    const String why = addsOfId[*id] > 1 ? String(L"it gave another add too")
                                                         : Format(L"%s %d stands for already",
                                                                  owners_ ? L"attachment" : L"row", other);
                    refuse(Format(L"the service answered %s with the id %d, which %s: the answer was not taken",
                                  EditText(change), *id, why));
                    continue;
                }
                ThrowIfFailed(geodatabase.SetServiceId(name_, change.localId, {*id, change.ownerId}));
            }
            ThrowIfFailed(geodatabase.MarkSent(name_, change.localId));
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
    String layerName_;
    std::vector<String> serviceNames_;
    JsonElements edits_;
    std::vector<Change> pending_;
};

// A service that stayed silent, or could not be reached, would only make each layer wait out another time-out.
bool IsOutOfReach(HRESULT code) noexcept
{
    return code == E_SERVICE_TIMEOUT || code == E_SERVICE_NOT_SENT;
}

bool ServiceGivesLayer(IServiceReplicas* service, long layerId)
{
    try
    {
        const auto parameters = Json::NewObject();
        Json::Set(parameters, L"f", L"json");
        Ask(service, Format(L"%d", layerId), parameters);
        return true;
    }
    catch (const ComFailure& failure)
    {
        if (IsOutOfReach(failure.code))
            throw;
        return false;
    }
}

void NoteReleased(Replica& replica, const JsonValue& notes, bool released)
{
    notes.Set("released", {released});
    replica.notes = FromUtf8(WriteJson(notes));
    replica.SaveNotes();
}

// The service has forgotten the replica, as one restarted without its state does: it is registered again, and the
// service then knows no add of it by its local id. An add whose answer was lost goes again, as a new one; the delete of
// one has nothing left to delete by.
void RegisterAgain(IServiceReplicas* service, Replica& replica, const JsonValue& notes)
{
    Ask(service, L"createReplica", NewReplicaRequest(replica));
    FileWorkspace& geodatabase = *replica.geodatabase;
    std::map<std::pair<String, ChangeKind>, std::vector<long>> lost;
    auto query = geodatabase.Sql().Query(
        L"SELECT t.name, c.row_id, c.kind FROM changes c JOIN tables t ON t.id = c.table_id WHERE t.replica = ? AND"
        L" c.sent <> 0 AND NOT EXISTS (SELECT 1 FROM service_ids s WHERE s.table_id = c.table_id AND"
        L" s.row_id = c.row_id) ORDER BY t.id, c.row_id",
        replica.name);
    while (query.Step())
        lost[{String(query.Text(0)), static_cast<ChangeKind>(query.Long(2))}].push_back(query.Long(1));

    Transaction transaction(geodatabase.Sql());
    for (const auto& [key, ids] : lost)
        if (key.second == ChangeKind::Deleted)
            for (const long id : ids)
                ThrowIfFailed(geodatabase.MarkSent(BString(key.first), id));
    transaction.Commit();

    for (const auto& [key, ids] : lost)
    {
        const String& table = key.first;
        const String owner = geodatabase.Open(table)->Schema().owner;
        const String rows = RowsText(owner.empty() ? L"row" : L"attachment", ids);
        const String layer = LayerNameIn(notes, owner.empty() ? TextView(table) : TextView(owner));
        if (key.second == ChangeKind::Deleted)
            Warn(Format(L"the service may still hold %s of %s, deleted here: it had forgotten the replica, and the "
                        L"answer to the add was lost",
                        rows, layer));
        else
            Warn(Format(L"the service may now hold %s of %s twice: it had forgotten the replica, the answer to the "
                        L"earlier add was lost, and the add was sent again",
                        rows, layer));
    }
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

    // A copy of an older release may have been edited after a run that was cut short after the release.
    if (!changed.empty() && notes["released"].Boolean() == true)
    {
        Ask(service, L"createReplica", NewReplicaRequest(replica));
        NoteReleased(replica, notes, false);
    }

    // Owners come before their attachment tables, and a failure ends the run: every owner has its service id in time.
    // But a layer that the service answers for and cannot give now waits, with its attachments, and holds back no
    // other.
    std::set<String, LessNoCase> waiting;
    bool registeredAgain = false;
    String reason;
    for (const String& table : changed)
    {
        if (waiting.contains(replica.geodatabase->Open(table)->Schema().owner))
            continue;
        const auto send = [&] {
            TableUpload upload(service, replica, notes, table);
            upload.Send(reader);
        };
        try
        {
            try
            {
                send();
            }
            catch (const ComFailure& failure)
            {
                if (failure.code != E_SERVICE_NOT_FOUND || registeredAgain)
                    throw;
                RegisterAgain(service, replica, notes);
                registeredAgain = true;
                send();
            }
        }
        catch (const ComFailure& failure)
        {
            const String why = CurrentErrorText();
            const TableUpload upload(service, replica, notes, table);
            if (IsOutOfReach(failure.code))
                throw ComFailure{
                    Fail(failure.code, Format(L"the edits of %s are still to be sent: %s", upload.LayerName(), why))};
            if (ServiceGivesLayer(service, upload.LayerId()))
                throw ComFailure{Fail(failure.code, why)};
            waiting.insert(table);
            if (reason.empty())
                reason = Format(L"the service cannot give %s: %s", upload.LayerName(), why);
        }
    }
    if (!waiting.empty())
        throw ComFailure{Fail(E_FAIL, reason)};

    if (mode == SyncMode::SendAndRelease)
    {
        NoteReleased(replica, notes, true);
        ThrowIfFailed(Require<IServiceReplicasAdmin>(service)->UnregisterReplica(BString(replica.name)));
        // With the check that nothing is left, while no other process can edit: an edit that one makes from here on
        // is refused. Until then, an edit made after a failure goes with the next run.
        replica.geodatabase->Close(replica.name);
    }
}
