// Sending the edits of a local copy. Both roads throw their failure; what the service has not accepted by then is still
// to be sent, and nothing else is.
#pragma once

#include "featureservice/layers/ServiceState.h"

// For a local replica: through the service's edit and attachment operations.
void ApplyEditsToService(ServiceState& state);
// For a server replica: through the replica client.
void SyncServerReplica(ServiceState& state);
// What a discard of the local copy leaves unknown on the service, for the user to be told: the adds that went out and
// whose answer was lost.
std::vector<String> UnansweredAdds(ServiceState& state);
