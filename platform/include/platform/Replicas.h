// Replicas: sets of local tables whose changes are recorded until a service has accepted them.
#pragma once

#include "platform/FileGeodatabase.h"

inline constexpr CLSID CLSID_NameList = Guid("27301BE1-6800-11D4-8155-00C04F686238");

struct COM_INTERFACE(IEnumName, IUnknown, "EF237A51-CB69-11D2-9F26-00C04F6BC69E")
{
    virtual HRESULT Next(IName** name) noexcept = 0;
    virtual HRESULT Reset() noexcept = 0;
};

struct COM_INTERFACE(INameListEdit, IUnknown, "FDAFAD91-67FE-11D4-8155-00C04F686238")
{
    virtual HRESULT Add(IName* name) noexcept = 0;
};

inline constexpr CLSID CLSID_ReplicaDescription = Guid("1858B629-9870-49F1-AD2E-947C7CF5D47A");

struct COM_INTERFACE(IReplicaDescription, IUnknown, "3AFC1997-7A42-483B-9A6A-ECC00A3BA86A")
{
    virtual HRESULT Init(IEnumName* tables) noexcept = 0;
};

struct COM_INTERFACE(IReplica, IUnknown, "67191DEB-4DEC-419D-8788-D19046E8E1EE")
{
    virtual HRESULT get_Name(BSTR* name) noexcept = 0;
};

struct COM_INTERFACE(IReplicaGuid, IUnknown, "891AC2B8-4744-454C-8E16-1C46C38FC0B4")
{
    virtual HRESULT put_Guid(BSTR guid) noexcept = 0;
};

struct COM_INTERFACE(IReplicaData, IUnknown, "565E1B34-5579-4B90-8595-0BDE7EFF6315")
{
    virtual HRESULT get_Workspace(IWorkspace** workspace) noexcept = 0;
};

namespace GDBReplicationUtil
{
// A replica of the workspace's own tables. Their changes are recorded from its registration on.
PLATFORM_API HRESULT GenerateReplica(IWorkspace* workspace, IReplicaDescription* description, TextView name,
                                     IReplica** replica) noexcept;
PLATFORM_API HRESULT RegisterChildReplica(IReplica* replica, IWorkspace* workspace) noexcept;
} // namespace GDBReplicationUtil

namespace GdbCoreUtil
{
PLATFORM_API HRESULT CoCreateGuidNoBraces(String& guid) noexcept;
} // namespace GdbCoreUtil

struct COM_INTERFACE(IWorkspaceReplicas, IUnknown, "D7463E40-9508-4B36-8728-29524D897FFF")
{
    // Null and S_FALSE when no replica has the name.
    virtual HRESULT get_ReplicaByName(BSTR name, IReplica** replica) noexcept = 0;
};

struct COM_INTERFACE(IWorkspaceReplicasAdmin, IUnknown, "C356B605-D61F-4736-AA98-D52BDEE73529")
{
    // The tables stay; the record of their changes goes.
    virtual HRESULT UnregisterReplica(IReplica* replica) noexcept = 0;
};

// Beside IWorkspaceReplicasAdmin, which never changes: ends the use of a replica once its service has every change, so
// that from then on its tables take no edit, in any process, since nothing would ever send it. Without it a copy stays
// open after its synchronisation.
struct COM_INTERFACE(IWorkspaceReplicasAdmin2, IUnknown, "22890B96-986D-4E36-92D4-DA0AFF6FA82F")
{
    // Fails, and closes nothing, while a change is still to be sent.
    virtual HRESULT CloseReplica(BSTR name) noexcept = 0;
};

// How a service knows a local row.
struct ServiceIdRecord
{
    static constexpr long none = -1;

    long serviceId = none;
    // For an attachment: the local object id of its owner.
    long ownerId = none;
};

// What a workspace remembers of the service that its tables came from. All of it lasts.
struct COM_INTERFACE(IServiceRecords, IUnknown, "8AA8929D-1083-424D-BBBF-6298E2636433")
{
    virtual HRESULT SetServiceId(BSTR table, long localId, ServiceIdRecord record) noexcept = 0;
    // S_FALSE for a row without a record, such as a copied one, which has the same id on both sides.
    virtual HRESULT FindServiceId(BSTR table, long localId, ServiceIdRecord* record) noexcept = 0;
    // The service has accepted the row's change, which is no longer listed.
    virtual HRESULT MarkSent(BSTR table, long localId) noexcept = 0;
};

// Of adds whose answer may be lost. Without it, nothing is known of them.
struct COM_INTERFACE(IServiceRecords2, IUnknown, "8D9F82A7-BE7E-444F-89B8-7DB1CA3E5F2E")
{
    // The row's add goes out now. From here on, until its answer is recorded, the service may hold the row, so a delete
    // of it is kept as a change.
    virtual HRESULT MarkSending(BSTR table, long localId) noexcept = 0;
    // The service refused the row's add, so it does not hold the row after all: the add is an unsent one again.
    virtual HRESULT MarkRefused(BSTR table, long localId) noexcept = 0;
    // S_OK when an add of the row went out and no answer to it was recorded, S_FALSE otherwise.
    virtual HRESULT WasSent(BSTR table, long localId) noexcept = 0;
};

// Beside IServiceRecords and IServiceRecords2: which local row stands for a row of the service, one that was added here
// and whose add was answered with the id, or a copied one, which has the same id on both sides. Without it an add's
// answer is taken unchecked.
struct COM_INTERFACE(IServiceRecords3, IUnknown, "77093D57-7953-473E-B74D-144EFE6296CF")
{
    // S_FALSE, and -1, when none does.
    virtual HRESULT FindLocalId(BSTR table, long serviceId, long* localId) noexcept = 0;
};

enum class ChangeKind : long
{
    Added = 0,
    Updated = 1,
    Deleted = 2,
};

// By ascending object id. A deleted row is handed out as null. After the last: -1 and S_FALSE.
struct COM_INTERFACE(IEnumChangedRow, IUnknown, "5117A500-318A-488B-BFF3-A163B3163052")
{
    virtual HRESULT Next(long* objectId, IRow** row) noexcept = 0;
};

// Lists net changes: added and then deleted is none, unless the add went out; added and then updated is one add. From
// Init on, and while the reader lives, no other process can use the workspace: an edit made meanwhile would be taken
// for sent.
inline constexpr CLSID CLSID_ReplicaChangeReader = Guid("9FE24070-7DF5-4F93-A52D-EB32BCB8BF88");

struct COM_INTERFACE(IReplicaChangeReaderSetup, IUnknown, "E513366A-6FE2-42D4-AC95-40DEC7122F57")
{
    virtual HRESULT Init(IReplica* replica) noexcept = 0;
};

struct COM_INTERFACE(IReplicaChangeReader, IUnknown, "E0951743-0D52-42FF-AB5E-32D07B5B8951")
{
    // Their names, in the order in which the tables were made.
    virtual HRESULT GetChangedClasses(IStringArray** names) noexcept = 0;
    virtual HRESULT GetChangedRows(BSTR className, ChangeKind kind, IEnumChangedRow** rows) noexcept = 0;
};

inline constexpr CLSID CLSID_JSONRowSerializer = Guid("69BFD577-1F8A-44AE-9EF0-FDD580C01A62");

struct COM_INTERFACE(IJSONRowSerializerSetup, IUnknown, "AB718CDF-0C06-4D18-9AA4-A6C54B2BC28C")
{
    virtual HRESULT Init(IJSONWriter* writer) noexcept = 0;
};

struct COM_INTERFACE(IJSONRowSerializer, IUnknown, "EED3EEA0-A5A5-49E8-B23C-BA29AE21D3DA")
{
    // Each value goes under the name of the field that stands at its position in "fields".
    virtual HRESULT WriteRow(IRowBuffer* row, IFields* fields) noexcept = 0;
};
