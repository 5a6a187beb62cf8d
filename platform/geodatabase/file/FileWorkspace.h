#pragma once

#include "Sql.h"
#include "TableSchema.h"
#include "geodatabase/Table.h"
#include "platform/Replicas.h"

class FileTable;

// An open file geodatabase. It keeps nothing of the database in memory, so a rollback leaves nothing to put right.
class FileWorkspace final
    : public Component<IWorkspace, DatasetBase, IFeatureWorkspace, IWorkspaceEdit, IWorkspaceEdit2, IWorkspaceCompact,
                       IWorkspaceDomains, IWorkspaceReplicas, IWorkspaceReplicasAdmin, IWorkspaceReplicasAdmin2,
                       IServiceRecords, IServiceRecords2, IServiceRecords3>
{
public:
    FileWorkspace(TextView folder, bool create);
    // The file geodatabase behind an interface; throws for any other workspace.
    static FileWorkspace& Of(IUnknown* workspace);

    HRESULT GetDatasets(DatasetType type, IEnumDataset** datasets) noexcept override;

    HRESULT get_Name(BSTR* name) noexcept override;
    HRESULT get_FullName(IName** name) noexcept override;
    HRESULT get_Type(DatasetType* type) noexcept override { return Answer(type, DatasetType::Workspace); }
    HRESULT get_Workspace(IWorkspace** workspace) noexcept override { return Answer(workspace, this); }
    HRESULT CanClose(VARIANT_BOOL* can) noexcept override { return Answer(can, true); }
    // The file itself stays open for as long as anybody holds the workspace or one of its tables.
    HRESULT Close() noexcept override { return database_.ReleaseCaches(), S_OK; }

    HRESULT OpenTable(BSTR name, ITable** table) noexcept override;
    HRESULT CreateTable(BSTR name, IFields* fields, IUID*, IUID*, BSTR, ITable** table) noexcept override;
    HRESULT OpenFeatureClass(BSTR name, IFeatureClass** featureClass) noexcept override;
    HRESULT CreateFeatureClass(BSTR name, IFields* fields, IUID*, IUID*, long featureKind, BSTR shapeFieldName, BSTR,
                               IFeatureClass** featureClass) noexcept override;

    HRESULT StartEditing() noexcept override;
    HRESULT StopEditing(VARIANT_BOOL save) noexcept override;
    HRESULT IsBeingEdited(VARIANT_BOOL* editing) noexcept override
    {
        return Answer(editing, database_.InTransaction());
    }
    HRESULT Compact() noexcept override;
    HRESULT AddDomain(IFieldDomain* domain) noexcept override;
    HRESULT FindDomain(BSTR name, IFieldDomain** domain) noexcept override;

    HRESULT get_ReplicaByName(BSTR name, IReplica** replica) noexcept override;
    HRESULT UnregisterReplica(IReplica* replica) noexcept override;
    HRESULT CloseReplica(BSTR name) noexcept override;
    HRESULT SetServiceId(BSTR table, long localId, ServiceIdRecord record) noexcept override;
    HRESULT FindServiceId(BSTR table, long localId, ServiceIdRecord* record) noexcept override;
    HRESULT MarkSent(BSTR table, long localId) noexcept override;
    HRESULT MarkSending(BSTR table, long localId) noexcept override;
    HRESULT MarkRefused(BSTR table, long localId) noexcept override;
    HRESULT WasSent(BSTR table, long localId) noexcept override;
    HRESULT FindLocalId(BSTR table, long serviceId, long* localId) noexcept override;

    Database& Sql() noexcept { return database_; }
    ComPtr<FileTable> Open(TextView name);
    ComPtr<FileTable> Add(TextView name, IFields* fields, TextView owner = {});
    // The names in the first column of an answer.
    static std::vector<String> NamesFrom(Statement query);

    // Closes a replica whose changes are all accepted; throws while one is left.
    void Close(TextView replica);
    // Keeps the net change of a row, when its table belongs to a replica. Throws when the replica is closed.
    void RecordChange(const TableSchema& table, long objectId, ChangeKind kind);

private:
    void FinalRelease() noexcept override;
    long Version();
    void Upgrade();

    const String folder_;
    Database database_;
};
