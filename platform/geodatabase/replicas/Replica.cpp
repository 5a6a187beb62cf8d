// Replicas in a file geodatabase, the record of their changes, and the reader of that record.
#include "Replica.h"

#include "geodatabase/ListEnumerator.h"

namespace
{

class NameList final : public Component<IEnumName, INameListEdit>
{
public:
    HRESULT Add(IName* name) noexcept override
    try
    {
        return name ? (names_.emplace_back(name), S_OK) : E_INVALIDARG;
    }
    CATCH_RETURN()

    HRESULT Next(IName** name) noexcept override
    {
        RETURN_IF_FAILED(ClearOut(name));
        return position_ < names_.size() ? Answer(name, names_[position_++]) : S_FALSE;
    }

    HRESULT Reset() noexcept override { return Store(position_, 0); }

private:
    std::vector<ComPtr<IName>> names_;
    size_t position_ = 0;
};

class ReplicaDescription final : public Component<IReplicaDescription>
{
public:
    HRESULT Init(IEnumName* names) noexcept override
    try
    {
        // Rewinds the list first, so names that somebody has already read from it are included.
        RETURN_IF_FAILED(names ? names->Reset() : E_INVALIDARG);
        // A second Init replaces the tables of the first. If a name fails on the way, the ones
        // before it stay in the list.
        tables.clear();
        for (IName* name : Remaining<IName>(names))
            tables.push_back(Get(Require<IDatasetName>(name), &IDatasetName::get_Name));
        return S_OK;
    }
    CATCH_RETURN()

    std::vector<String> tables;
};

// The ids are taken at the start, so that rows can be marked as sent on the way.
class ChangedRows final : public Component<IEnumChangedRow>
{
public:
    ChangedRows(FileWorkspace& workspace, TextView table, ChangeKind kind) : table_(workspace.Open(table)), kind_(kind)
    {
        auto query =
            workspace.Sql().Query(L"SELECT row_id FROM changes WHERE table_id = ? AND kind = ? ORDER BY row_id",
                                  table_->Schema().id, static_cast<long>(kind));
        while (query.Step())
            ids_.push_back(query.Long(0));
    }

    HRESULT Next(long* objectId, IRow** row) noexcept override
    {
        // The outputs are set to -1 and null before anything can fail, so neither the end nor an
        // error leaves the values of the previous row.
        RETURN_IF_FAILED(Answer(objectId, -1));
        RETURN_IF_FAILED(ClearOut(row));
        if (position_ == ids_.size())
            return S_FALSE;
        // A deleted row can no longer be read, so only its id is given and the row stays null.
        if (kind_ != ChangeKind::Deleted)
            RETURN_IF_FAILED(table_->GetRow(ids_[position_], row));
        // The position moves on only after the row was read; when GetRow fails, the next call
        // tries the same id again.
        return Answer(objectId, ids_[position_++]);
    }

private:
    const ComPtr<FileTable> table_;
    const ChangeKind kind_;
    std::vector<long> ids_;
    size_t position_ = 0;
};

// Holds the lock on the geodatabase from Init until the reader is released, so other processes
// cannot add changes while these are being read and sent.
class ChangeReader final : public Component<IReplicaChangeReaderSetup, IReplicaChangeReader>
{
public:
    HRESULT Init(IReplica* replica) noexcept override
    try
    {
        // A second Init would take another lock, while FinalRelease gives back just one.
        if (replica_)
            return E_UNEXPECTED;
        // The lock comes before replica_ is set, as FinalRelease unlocks only when replica_ is
        // there. If Lock throws, nothing is given back that was not taken; if the check below
        // throws, the lock is still released.
        Replica::Of(replica).geodatabase->Sql().Lock();
        replica_ = &Replica::Of(replica);
        // A change that damage had hidden would be lost by a synchronisation that then succeeds.
        replica_->geodatabase->Sql().RequireIntact();
        return S_OK;
    }
    CATCH_RETURN()

    HRESULT GetChangedClasses(IStringArray** names) noexcept override
    try
    {
        RETURN_IF_FAILED(ClearOut(names));
        if (!replica_)
            return E_UNEXPECTED;
        // Lists only the replica's tables that still have a change recorded, in the order of their
        // catalogue ids.
        return Answer(names, MakeStringArray(FileWorkspace::NamesFrom(replica_->geodatabase->Sql().Query(
                                 L"SELECT name FROM tables WHERE replica = ? AND id IN (SELECT table_id FROM changes)"
                                 L" ORDER BY id",
                                 replica_->name))));
    }
    CATCH_RETURN()

    HRESULT GetChangedRows(BSTR className, ChangeKind kind, IEnumChangedRow** rows) noexcept override
    try
    {
        RETURN_IF_FAILED(ClearOut(rows));
        return replica_ ? Answer(rows, Make<ChangedRows>(*replica_->geodatabase, className, kind)) : E_UNEXPECTED;
    }
    CATCH_RETURN()

private:
    void FinalRelease() noexcept override
    {
        if (replica_)
            replica_->geodatabase->Sql().Unlock();
    }

    ComPtr<Replica> replica_;
};

const Served<NameList> nameList(CLSID_NameList);
const Served<ReplicaDescription> replicaDescription(CLSID_ReplicaDescription);
const Served<ChangeReader> changeReader(CLSID_ReplicaChangeReader);

// Sets or clears the mark that an add has gone out. Updates and deletes are left alone through the
// condition on kind, and a row without a recorded add is no error.
void MarkAdd(Database& database, BSTR table, long localId, bool sending)
{
    database.Run(L"UPDATE changes SET sent = ? WHERE table_id = (SELECT id FROM tables WHERE name = ?) AND row_id = ?"
                 L" AND kind = ?",
                 static_cast<long>(sending), TextView(table), localId, static_cast<long>(ChangeKind::Added));
}

} // namespace

Replica& Replica::Of(IUnknown* replica)
{
    if (auto* const own = Implementation<Replica>(replica))
        return *own;
    throw ComFailure{Fail(E_INVALIDARG, L"the local copy has no such replica")};
}

void Replica::Register()
{
    Database& database = geodatabase->Sql();
    // Holds the replica and the claims on its tables together: when the third table is refused,
    // the first two are free again and the replica's own row is gone.
    Transaction transaction(database);
    // IGNORE turns a name that is already taken into a count of 0, which can then be reported in
    // plain words.
    if (database.Run(L"INSERT OR IGNORE INTO replicas (name, guid, notes) VALUES (?, ?, ?)", name, guid, notes) == 0)
        throw ComFailure{Fail(E_FAIL, Format(L"the geodatabase already has a replica named %s", name))};
    for (const String& table : tables)
    {
        // A table can belong to one replica at a time. A table that is listed twice fails too,
        // because the first turn has already claimed it.
        if (database.Run(L"UPDATE tables SET replica = ? WHERE name = ? AND replica IS NULL", name, table) == 0)
            throw ComFailure{Fail(E_FAIL, Format(L"the table %s is missing or belongs to another replica", table))};
    }
    transaction.Commit();
}

// For a replica that is not registered the update matches no row and nothing is said.
void Replica::SaveNotes()
{
    geodatabase->Sql().Run(L"UPDATE replicas SET notes = ? WHERE name = ?", notes, name);
}

HRESULT GDBReplicationUtil::GenerateReplica(IWorkspace* workspace, IReplicaDescription* description, TextView name,
                                            IReplica** replica) noexcept
try
{
    RETURN_IF_FAILED(ClearOut(replica));
    const auto* const described = Implementation<ReplicaDescription>(description);
    if (!described || name.empty())
        return E_INVALIDARG;
    // This exists only in memory; the database learns of the replica and its tables in
    // RegisterChildReplica.
    const auto made = Make<Replica>(FileWorkspace::Of(workspace), name);
    made->tables = described->tables;
    return Answer(replica, made);
}
CATCH_RETURN()

HRESULT GDBReplicationUtil::RegisterChildReplica(IReplica* replica, IWorkspace* workspace) noexcept
try
{
    // A replica is bound to the workspace it was generated for, so registering it in another one
    // is refused.
    if (Replica::Of(replica).geodatabase != &FileWorkspace::Of(workspace))
        return E_INVALIDARG;
    Replica::Of(replica).Register();
    return S_OK;
}
CATCH_RETURN()

HRESULT GdbCoreUtil::CoCreateGuidNoBraces(String& guid) noexcept
try
{
    return Store(guid, Trim(FormatGuid(NewGuid()), L"{}"));
}
CATCH_RETURN()

HRESULT FileWorkspace::get_ReplicaByName(BSTR name, IReplica** replica) noexcept
try
{
    RETURN_IF_FAILED(ClearOut(replica));
    auto query = database_.Query(L"SELECT guid, notes FROM replicas WHERE name = ?", TextView(name));
    // An unknown name is not a failure: the caller gets S_FALSE and a null replica.
    if (!query.Step())
        return S_FALSE;
    // Carries the name, guid and notes only; the list of tables is not filled in from the
    // catalogue.
    const auto found = Make<Replica>(*this, name);
    found->guid = query.Text(0);
    found->notes = query.Text(1);
    return Answer(replica, found);
}
CATCH_RETURN()

HRESULT FileWorkspace::UnregisterReplica(IReplica* replica) noexcept
try
{
    const String name = Get(replica, &IReplica::get_Name);
    Transaction transaction(database_);
    // The changes have to go first: they are found through the tables' replica column, which the
    // next statement clears. The records in service_ids are kept.
    database_.Run(L"DELETE FROM changes WHERE table_id IN (SELECT id FROM tables WHERE replica = ?)", name);
    database_.Run(L"UPDATE tables SET replica = NULL WHERE replica = ?", name);
    database_.Run(L"DELETE FROM replicas WHERE name = ?", name);
    transaction.Commit();
    return S_OK;
}
CATCH_RETURN()

HRESULT FileWorkspace::CloseReplica(BSTR name) noexcept
try
{
    Close(name);
    return S_OK;
}
CATCH_RETURN()

void FileWorkspace::Close(TextView replica)
{
    // Beginning the transaction takes the write lock, so no other process can record a change
    // between the check and the closing.
    Transaction transaction(database_);
    if (database_.Query(L"SELECT 1 FROM changes WHERE table_id IN (SELECT id FROM tables WHERE replica = ?)", replica)
            .Step())
        throw ComFailure{Fail(E_FAIL, L"the local copy was edited meanwhile: synchronise it again")};
    database_.Run(L"UPDATE replicas SET closed = 1 WHERE name = ?", replica);
    transaction.Commit();
}

// Call this inside the transaction that edits the row: then the edit and its record stand or fall
// together, and nobody can close the replica between the check and the record. Each row has at
// most one record, which later edits are folded into.
void FileWorkspace::RecordChange(const TableSchema& table, long objectId, ChangeKind kind)
{
    // Another process may have synchronised the copy since this one opened it. The update changes nothing, and counts
    // the closed replica, if any: a statement that is prepared once costs a bulk copy nothing.
    if (database_.Run(L"UPDATE replicas SET closed = 1 WHERE closed <> 0 AND name = (SELECT replica FROM tables WHERE"
                      L" id = ?)",
                      table.id) > 0)
        throw ComFailure{Fail(E_FAIL, L"the local copy was synchronised meanwhile and its layers are back on the "
                                      L"service, so it takes no more edits")};

    constexpr auto added = static_cast<long>(ChangeKind::Added);
    constexpr auto updated = static_cast<long>(ChangeKind::Updated);
    // A row that was added and deleted before its add went out cancels out, as the service has not
    // heard of it. Once the add is marked as sent, nothing matches here and the delete is recorded
    // below.
    if (kind == ChangeKind::Deleted &&
        database_.Run(L"DELETE FROM changes WHERE table_id = ? AND row_id = ? AND kind = ? AND sent = 0", table.id,
                      objectId, added) > 0)
        return;

    // An update leaves an add an add; a row that is put back after its delete is, to the service, an updated one,
    // unless its add went out: then the service may or may not have it.
    static const String record =
        Format(L"INSERT INTO changes (table_id, row_id, kind) SELECT id, ?2, ?3 FROM tables"
               L" WHERE id = ?1 AND replica IS NOT NULL"
               L" ON CONFLICT DO UPDATE SET kind = iif(?3 = %d AND sent = 0, %d, ?3) WHERE ?3 <> %d",
               added, updated, updated);
    // For a table outside any replica the SELECT yields nothing, so nothing is recorded. The sent
    // mark outlives the folding: an add of row 7 that went out, then a delete, then the row put
    // back gives added, deleted and added, with sent still 1.
    database_.Run(record, table.id, objectId, static_cast<long>(kind));
}

HRESULT FileWorkspace::SetServiceId(BSTR table, long localId, ServiceIdRecord record) noexcept
try
{
    // The values go in by position, so they must follow the column order of service_ids. An
    // earlier record of the row is replaced; an unknown table selects nothing, and the count of 0
    // becomes E_INVALIDARG.
    const long recorded = database_.Run(L"REPLACE INTO service_ids SELECT id, ?, ?, ? FROM tables WHERE name = ?",
                                        localId, record.serviceId, record.ownerId, TextView(table));
    return recorded > 0 ? S_OK : E_INVALIDARG;
}
CATCH_RETURN()

HRESULT FileWorkspace::FindServiceId(BSTR table, long localId, ServiceIdRecord* record) noexcept
try
{
    RETURN_IF_FAILED(ClearOut(record));
    auto query = database_.Query(
        L"SELECT service_id, owner_id FROM service_ids JOIN tables ON id = table_id WHERE name = ? AND row_id = ?",
        TextView(table), localId);
    // A row without a record gives S_FALSE and leaves the cleared record.
    return query.Step() ? Answer(record, ServiceIdRecord{query.Long(0), query.Long(1)}) : S_FALSE;
}
CATCH_RETURN()

HRESULT FileWorkspace::MarkSent(BSTR table, long localId) noexcept
try
{
    // Removes the whole record, the sent mark included, so WasSent answers S_FALSE afterwards and
    // the next edit of the row starts a new one.
    database_.Run(L"DELETE FROM changes WHERE table_id = (SELECT id FROM tables WHERE name = ?) AND row_id = ?",
                  TextView(table), localId);
    return S_OK;
}
CATCH_RETURN()

HRESULT FileWorkspace::MarkSending(BSTR table, long localId) noexcept
try
{
    // From here until the answer is noted, the add may or may not have reached the service:
    // RecordChange keeps a later delete instead of cancelling it, and WasSent answers S_OK.
    MarkAdd(database_, table, localId, true);
    return S_OK;
}
CATCH_RETURN()

HRESULT FileWorkspace::MarkRefused(BSTR table, long localId) noexcept
try
{
    // With the mark cleared, the add counts as unsent again, so deleting the row would cancel it.
    // A record that already has a real service id is not touched below.
    MarkAdd(database_, table, localId, false);
    // What was kept of it until the service said its id.
    database_.Run(L"DELETE FROM service_ids WHERE table_id = (SELECT id FROM tables WHERE name = ?) AND row_id = ? AND"
                  L" service_id = ?",
                  TextView(table), localId, ServiceIdRecord::none);
    return S_OK;
}
CATCH_RETURN()

HRESULT FileWorkspace::WasSent(BSTR table, long localId) noexcept
try
{
    // Does not look at the kind, so the answer is also S_OK for a row that was deleted after its
    // add went out.
    auto query = database_.Query(
        L"SELECT 1 FROM changes JOIN tables ON id = table_id WHERE name = ? AND row_id = ? AND sent <> 0",
        TextView(table), localId);
    return query.Step() ? S_OK : S_FALSE;
}
CATCH_RETURN()

HRESULT FileWorkspace::FindLocalId(BSTR table, long serviceId, long* localId) noexcept
try
{
    RETURN_IF_FAILED(Answer(localId, -1));
    auto named = database_.Query(L"SELECT id FROM tables WHERE name = ?", TextView(table));
    if (!named.Step())
        return Fail(E_INVALIDARG, Format(L"the geodatabase has no table %s", TextView(table)));
    // The number is needed in the text of the next query, since a table's name cannot be a
    // parameter: id 12 reads from rows_12.
    const long tableId = named.Long(0);

    // A row added here whose add was answered with the id; else a local row of that id that has no record of its own
    // and was not added here, which is a copied one, also when its delete has not been sent yet. The object id of a
    // row is its rowid.
    auto found = database_.Query(
        Format(L"SELECT row_id FROM service_ids WHERE table_id = ?1 AND service_id = ?2 UNION ALL SELECT ?2 WHERE NOT"
               L" EXISTS (SELECT 1 FROM service_ids WHERE table_id = ?1 AND row_id = ?2) AND NOT EXISTS (SELECT 1 FROM"
               L" changes WHERE table_id = ?1 AND row_id = ?2 AND kind = ?3) AND (EXISTS (SELECT 1 FROM changes WHERE"
               L" table_id = ?1 AND row_id = ?2) OR EXISTS (SELECT 1 FROM rows_%d WHERE rowid = ?2)) LIMIT 1",
               tableId),
        tableId, serviceId, static_cast<long>(ChangeKind::Added));
    // Take service id 40. If row 3 was added here and recorded with 40, the answer is 3. Otherwise
    // it is row 40 itself, if that was copied from the service. If row 40 was added here, or has a
    // record with another service id, its number matches by chance only and the answer is S_FALSE
    // with -1.
    return found.Step() ? Answer(localId, found.Long(0)) : S_FALSE;
}
CATCH_RETURN()
