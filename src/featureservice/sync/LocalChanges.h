#pragma once

#include "featureservice/offline/ServiceMembers.h"
#include "platform/Replicas.h"

#include <functional>
#include <set>

// The unsent changes of a local copy, for the length of one synchronisation. Everything throws its failure.
class LocalChanges
{
public:
    LocalChanges(const ServiceState& state, IReplica* replica);

    const ServiceState& State() const noexcept { return state_; }
    IWorkspace* Workspace() const noexcept { return workspace_; }
    std::vector<String> ChangedClasses() const;
    // The row of a delete is null.
    void ForEach(TextView className, ChangeKind kind, const std::function<void(long localId, IRow* row)>& visit) const;

    // The layer or table that shows the local class.
    ServiceMember MemberShowing(TextView className) const;
    // For messages: the name of the layer or table that shows the class, or the class's own.
    String ShownName(TextView className) const;

    // Throws for a row whose add the service answered without its id.
    std::optional<ServiceIdRecord> RecordOf(TextView className, long localId) const;
    std::optional<ServiceIdRecord> FindRecord(TextView className, long localId) const;
    // A copied row has the same id on both sides; one that was added here has the id that the service gave it.
    long ServiceIdOf(TextView className, long localId) const;

    // How the service knows a row whose change is still to be sent.
    void RecordServiceId(TextView className, long localId, ServiceIdRecord record) const;
    // The service has the change. An add comes with how the service knows the row.
    void MarkSent(TextView className, long localId, std::optional<ServiceIdRecord> added = {}) const;
    // Before the adds go out. Gives those that went out before and whose answer was lost. The owner of an attachment is
    // kept with it, for as long as the service has not said its id.
    std::set<long> MarkSending(TextView className, std::span<const long> localIds,
                               long ownerId = ServiceIdRecord::none) const;
    struct SentAdds
    {
        ComPtr<IJSONObject> answer;
        // Those that went out before, and whose answer was lost.
        std::set<long> resent;
    };
    // Marks the adds as on their way, then sends the request that carries them. One that never left the host, or that
    // the service turns away unread, for want of a right, of a sign-in or of the resource, leaves those unsent that
    // went out for the first time.
    SentAdds SendAdds(TextView className, std::span<const long> localIds,
                      const std::function<ComPtr<IJSONObject>()>& send, long ownerId = ServiceIdRecord::none) const;
    // The service refused an add that went out for the first time, so it does not hold the row: the add is an unsent
    // one again. After a lost answer, it may hold the row all the same.
    void MarkRefused(TextView className, long localId) const;
    // A row whose add went out and whose answer was lost, or said no id: the service may hold it, under an id that it
    // never said.
    bool IsLostAdd(TextView className, long localId) const;
    // The local row that stands for a row of the service, if any.
    std::optional<long> LocalIdOf(TextView className, long serviceId) const;

private:
    const ServiceState& state_;
    const ComPtr<IWorkspace> workspace_;
    const ComPtr<IServiceRecords> records_;
    // Null on a platform that keeps no record of adds on their way; their answers are then never taken for lost.
    const ComPtr<IServiceRecords2> sending_;
    const ComPtr<IReplicaChangeReader> reader_;
};

// A class that cannot go now, while the others can.
struct ClassWaits : ComFailure
{
    using ComFailure::ComFailure;
};
[[noreturn]] void Wait(TextView reason);

// Lets the remaining work go on after a failure, and reports the first at the end.
class FirstFailure
{
public:
    // A service that is silent or out of reach would have each further request wait out its time-out again.
    enum OutOfReach
    {
        GoesOn,
        StopsOutOfReach,
    };
    explicit FirstFailure(OutOfReach outOfReach = GoesOn) noexcept : outOfReach_(outOfReach) {}

    void Attempt(const std::function<void()>& work);
    void Throw() const;

private:
    const OutOfReach outOfReach_;
    HRESULT code_ = S_OK;
    String reason_;
    // The first failure let the other classes go.
    bool waits_ = false;
};

// Throws, with the service's reason, unless the result of one edit says that it succeeded.
void RequireSuccess(IJSONObject* result, TextView edit);
// A result that is there and says that the edit failed.
bool IsRefusal(IJSONObject* result);

// Which of the rows of a layer or table the service still has.
std::set<long> HeldByService(const ServiceState& state, TextView serviceId, std::span<const long> objectIds);

// "row 4" or "rows 4, 9".
String RowsText(const std::set<long>& localIds);
