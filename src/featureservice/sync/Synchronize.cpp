#include "Synchronize.h"

#include "AttachmentSync.h"
#include "RowSync.h"
#include "platform/ReplicaClient.h"

namespace
{

IReplica* FindLocalReplica(ServiceState& state)
{
    if (!state.localReplica && !state.replicaName.empty())
        ThrowIfFailed(Require<IWorkspaceReplicas>(OpenLocalWorkspace(state))
                          ->get_ReplicaByName(BString(state.replicaName), &state.localReplica));
    if (!state.localReplica)
        Refuse(L"there is no local copy to synchronise");
    return state.localReplica;
}

// Points the layers and tables back at the service.
void PostSyncPass(const ServiceState& state)
{
    const auto members = MembersOf(state);
    std::vector<ComPtr<ITable>> classes;
    for (const ServiceMember& member : members)
        classes.push_back(member.OpenServiceClass());
    ShowClasses(members, classes);
}

// True, with the reason kept, when the service answers that it cannot give the class now.
bool Waits(const LocalChanges& changes, TextView className, FirstFailure& waiting)
{
    try
    {
        changes.MemberShowing(className).OpenServiceClass();
        return false;
    }
    catch (const ComFailure& failure)
    {
        if (IsOutOfReach(failure.code))
            throw;
        const String reason = CurrentErrorText();
        waiting.Attempt([&] { Refuse(reason, failure.code); });
        return true;
    }
}

long PendingEdits(const LocalChanges& changes, TextView className)
{
    long count = 0;
    for (const ChangeKind kind : {ChangeKind::Added, ChangeKind::Updated, ChangeKind::Deleted})
        changes.ForEach(className, kind, [&](long, IRow*) { ++count; });
    return count;
}

// Says which layer's edits did not go, and how many are left.
[[noreturn]] void RefuseForClass(const LocalChanges& changes, TextView className, TextView reason, HRESULT code)
{
    const long left = PendingEdits(changes, className);
    Refuse(Format(left == 1 ? L"%d edit of %s is still to be sent: %s" : L"%d edits of %s are still to be sent: %s",
                  left, changes.ShownName(className), reason),
           code);
}

void CloseLocalCopy(const ServiceState& state)
{
    if (const auto dataset = As<IDataset>(state.localWorkspace))
        dataset->Close();
}

} // namespace

void ApplyEditsToService(ServiceState& state)
{
    const LocalChanges changes(state, FindLocalReplica(state));
    std::vector<String> classes;
    std::vector<AttachmentSync> attachmentTables;
    for (const String& name : changes.ChangedClasses())
    {
        if (auto attachments = AttachmentSync::ForTable(changes, name))
            attachmentTables.push_back(std::move(*attachments));
        else
            classes.push_back(name);
    }

    // Before any request: an attachment whose owner is not known must not be left to go to some other feature.
    std::map<String, std::set<long>, LessNoCase> attachmentOwners;
    for (const AttachmentSync& attachments : attachmentTables)
        attachmentOwners[attachments.OwnerName()] = attachments.MarkAttachmentOwners();

    // A class that the service cannot give now waits, with its attachments, and holds back no other.
    FirstFailure waiting;
    std::set<String, LessNoCase> waitingClasses;
    for (const String& name : classes)
        try
        {
            SyncRows(changes, name, attachmentOwners[name]);
        }
        catch (const ClassWaits& wait)
        {
            const String reason = CurrentErrorText();
            waiting.Attempt([&] { RefuseForClass(changes, name, reason, wait.code); });
            waitingClasses.insert(name);
        }
        catch (const ComFailure& failure)
        {
            // A silent or unreachable service would have every further request wait out its time-out as well.
            const String reason = CurrentErrorText();
            if (IsOutOfReach(failure.code) || !Waits(changes, name, waiting))
                RefuseForClass(changes, name, reason, failure.code);
            waitingClasses.insert(name);
        }

    // An owner without changes of its own has not been asked for yet.
    const std::set<String, LessNoCase> changedOwners(classes.begin(), classes.end());
    FirstFailure failure(FirstFailure::StopsOutOfReach);
    for (const AttachmentSync& attachments : attachmentTables)
    {
        const String& owner = attachments.OwnerName();
        if (!waitingClasses.contains(owner) && (changedOwners.contains(owner) || !Waits(changes, owner, waiting)))
            failure.Attempt([&] { attachments.SyncAttachments(failure); });
    }
    failure.Throw();
    waiting.Throw();

    PostSyncPass(state);
    // In one step with the check that nothing is left: an edit that another process makes from here on is refused,
    // where it would lie in a copy that nothing sends.
    // A platform that cannot close a copy leaves it open, as before.
    if (const auto closing = As<IWorkspaceReplicasAdmin2>(changes.Workspace()))
        ThrowIfFailed(closing->CloseReplica(BString(state.replicaName)));
    CloseLocalCopy(state);
}

void SyncServerReplica(ServiceState& state)
{
    ComPtr<IServiceReplicas> server;
    try
    {
        server = OpenReplicaServer(state);
    }
    catch (const ComFailure& failure)
    {
        const String reason = CurrentErrorText();
        RefuseWithUnsentEdits(state, reason, failure.code);
    }
    IWorkspace* const workspace = OpenLocalWorkspace(state);
    const SyncMode mode = state.keepOfflineOnSync ? SyncMode::SendAndKeep : SyncMode::SendAndRelease;
    ThrowIfFailed(Create<IReplicaClient>(CLSID_ReplicaClient)
                      ->SynchronizeReplica(server, workspace, BString(state.replicaName), mode));
    if (state.keepOfflineOnSync)
        return;

    PostSyncPass(state);
    BuildServiceRelationships(state);
    if (const auto storage = As<IWorkspaceCompact>(workspace))
        storage->Compact();
    CloseLocalCopy(state);
}

void RefuseWithUnsentEdits(ServiceState& state, TextView reason, HRESULT code)
{
    const UnsentEdits unsent = ReadUnsentEdits(state);
    std::vector<String> counts;
    long total = 0;
    for (const ServiceMember& member : MembersOf(state))
        try
        {
            if (const auto count = unsent.counts.find(DatasetNameOf(member.Shown())); count != unsent.counts.end())
            {
                counts.push_back(
                    Format(count->second == 1 ? L"%d edit of %s" : L"%d edits of %s", count->second, member.Name()));
                total += count->second;
            }
        }
        catch (const ComFailure&)
        {
            // A layer that shows no class has no edits of its own.
        }
    if (counts.empty())
        Refuse(reason, code);
    Refuse(Format(L"%s %s still to be sent: %s", Join(counts, L", "), total == 1 ? L"is" : L"are", reason), code);
}

UnsentEdits ReadUnsentEdits(ServiceState& state)
{
    UnsentEdits unsent;
    try
    {
        const LocalChanges changes(state, FindLocalReplica(state));
        for (const String& name : changes.ChangedClasses())
        {
            const auto attachments = AttachmentSync::ForTable(changes, name);
            unsent.counts[attachments ? attachments->OwnerName() : name] += PendingEdits(changes, name);
            // A delete here leaves the row on the service all the same.
            std::set<long> lost;
            for (const ChangeKind kind : {ChangeKind::Added, ChangeKind::Deleted})
                changes.ForEach(name, kind, [&](long localId, IRow*) {
                    if (changes.IsLostAdd(name, localId))
                        lost.insert(localId);
                });
            if (lost.empty())
                continue;
            const String what = attachments ? ReplaceAll(RowsText(lost), L"row", L"attachment") : RowsText(lost);
            unsent.unanswered.push_back(
                Format(L"the service may hold %s of %s, discarded here: the answer to its add was lost", what,
                       changes.MemberShowing(attachments ? attachments->OwnerName() : name).Name()));
        }
    }
    catch (const ComFailure&)
    {
        unsent.unreadable = CurrentErrorText();
    }
    return unsent;
}
