// Replicas that a sync-enabled feature service keeps a record of.
#pragma once

#include "platform/FeatureLayer.h"
#include "platform/Replicas.h"
#include "platform/ServerNames.h"

#include <functional>

// Answered by an opened feature service. Its operations are the replica protocol's, described in docs/REPLICAS.md.
struct COM_INTERFACE(IServiceReplicas, IUnknown, "3DF5BCFD-5945-4DD6-BDD1-5C3357B8209C")
{
    // Both go to a resource below the service's address.
    virtual HRESULT Send(BSTR resource, IJSONObject* parameters, IJSONObject** answer) noexcept = 0;
    virtual HRESULT Download(BSTR resource, IUnknown** body) noexcept = 0;
};

struct COM_INTERFACE(IServiceReplicasAdmin, IUnknown, "7DF84BD0-C769-4D8A-B2A2-AAB4B6C09E6A")
{
    // A replica that the service does not know is no failure.
    virtual HRESULT UnregisterReplica(BSTR name) noexcept = 0;
};

inline constexpr CLSID CLSID_ReplicaLayerOption = Guid("E9750269-AC00-482E-9AC2-8D34F853E906");

struct COM_INTERFACE(IReplicaLayerOption, IUnknown, "94793181-AE26-4A98-93FF-6F3E3EFBD3B8")
{
    virtual HRESULT put_LayerId(long id) noexcept = 0;
    // The name of the table or feature class to make.
    virtual HRESULT put_LocalName(BSTR name) noexcept = 0;
    // Given to the layer in the layer file, for the caller to know it by.
    virtual HRESULT putref_LayerExtension(IUnknown* extension) noexcept = 0;
};

inline constexpr CLSID CLSID_ReplicaLayerOptions = Guid("BC437A47-E43C-4FA2-86CB-7D90128E13D7");

struct COM_INTERFACE(IReplicaLayerOptions, IUnknown, "16A9A81B-B235-4C73-B6AE-A918BF06854D")
{
    virtual HRESULT Add(IReplicaLayerOption* option) noexcept = 0;
};

inline constexpr CLSID CLSID_ReplicaParameters = Guid("28E79DCD-11EA-4EAA-ADE7-D7106DF9B1CF");

struct COM_INTERFACE(IReplicaParameters, IUnknown, "626846A5-E9ED-4FBF-BE66-54923601CF5C")
{
    virtual HRESULT putref_LayerOptions(IReplicaLayerOptions* options) noexcept = 0;
    // Whether the replica is to end with its first synchronisation.
    virtual HRESULT put_SingleUse(VARIANT_BOOL singleUse) noexcept = 0;
    // Null for all features. Tables are copied whole.
    virtual HRESULT putref_Area(IGeometry* area) noexcept = 0;
    // Handed to the service as it is.
    virtual HRESULT put_Option(long option) noexcept = 0;
};

inline constexpr CLSID CLSID_ReplicaServerDescription = Guid("5F18882D-8E9E-4A36-B566-071EE728298A");

// What the local copy remembers of where the replica came from.
struct COM_INTERFACE(IReplicaServerDescription, IUnknown, "C75F38CC-F589-42CD-9A85-B0BE9B7FCD2B")
{
    virtual HRESULT put_ConnectionString(BSTR text) noexcept = 0;
};

enum class SyncMode : long
{
    // Sends the local edits, then has the service forget the replica.
    SendAndRelease = 1,
    SendAndKeep = 3,
};

inline constexpr CLSID CLSID_ReplicaClient = Guid("1FDBBACC-D4A4-4B74-A0A1-08A38D7873AB");

struct COM_INTERFACE(IReplicaClient, IUnknown, "8817F586-70F1-45F3-BB6C-87A9910FC10F")
{
    // Makes and fills the local tables, or none of them, and leaves a layer file for each feature class in the folder.
    virtual HRESULT CreateReplica(IServiceReplicas* service, IWorkspace* workspace, BSTR name,
                                  IReplicaParameters* parameters, IReplicaServerDescription* server,
                                  BSTR outputFolder) noexcept = 0;
    // After a failure the edits that the service has not accepted are still to be sent, and no others.
    virtual HRESULT SynchronizeReplica(IServiceReplicas* service, IWorkspace* workspace, BSTR name,
                                       SyncMode mode) noexcept = 0;
};

inline constexpr CLSID CLSID_LayerFile = Guid("DDC2346D-62D0-4EA3-AB42-64A9557157C6");

struct COM_INTERFACE(ILayerFile, IUnknown, "58478051-486A-4093-A620-A558AF78BAF5")
{
    virtual HRESULT get_Layer(ILayer** layer) noexcept = 0;
    virtual HRESULT Open(BSTR path) noexcept = 0;
};

inline constexpr CLSID CLSID_NameParser = Guid("14D31324-EF5A-49CD-BB18-8F679E4829B1");

struct COM_INTERFACE(INameParser, IUnknown, "43D4528B-764A-422B-B893-37590DFF6CF7")
{
    // "DATABASE.OWNER.TABLE", where the first two may be missing.
    virtual HRESULT ParseTableName(BSTR name, BSTR* database, BSTR* owner, BSTR* table) noexcept = 0;
};

// A service's limit of records for one query: the "maxRecordCount" of a layer's description, or else 500.
PLATFORM_API long RecordLimitOf(IJSONObject* layerDescription);
// The "objectIds" of an answer, ascending and each once. Throws unless they are null or an array of integers.
PLATFORM_API std::vector<long> ObjectIdsOf(IJSONObject* answer);

// Has "fetch" get the rows of the ids, at most "limit" at a time. It calls "isDue" with the id of each row that comes,
// and skips the row on false. What an answer leaves out is asked for again, until an answer is empty: a service may
// have a lower limit than it says, and rows may have been deleted since they were listed.
using IsRowDue = std::function<bool(long objectId)>;
PLATFORM_API void FetchInBatches(std::span<const long> ids, long limit,
                                 const std::function<void(std::span<const long> batch, const IsRowDue& isDue)>& fetch);
