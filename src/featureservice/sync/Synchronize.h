// Sending the edits of a local copy. Both roads throw their failure; what the service has not accepted by then is still
// to be sent, and nothing else is.
#pragma once

#include "featureservice/layers/ServiceState.h"

// For a local replica: through the service's edit and attachment operations.
void ApplyEditsToService(ServiceState& state);
// For a server replica: through the replica client.
void SyncServerReplica(ServiceState& state);
// What a discard leaves behind, for the user to be told.
struct UnsentEdits
{
    // The adds that went out and whose answer was lost, which the service may hold.
    std::vector<String> unanswered;
    // By the name of the local class: the edits of its rows and attachments that were never sent.
    std::map<String, long, LessNoCase> counts;
    // Why the copy could not be read, if it could not.
    String unreadable;
};
UnsentEdits ReadUnsentEdits(ServiceState& state);
// Says what is left to send, layer by layer, with the reason why it did not go.
[[noreturn]] void RefuseWithUnsentEdits(ServiceState& state, TextView reason, HRESULT code);
