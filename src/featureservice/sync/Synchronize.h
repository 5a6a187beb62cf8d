// Sending the edits of a local copy. Both roads throw their failure; what the service has not accepted by then is still
// to be sent, and nothing else is.
#pragma once

#include "featureservice/layers/ServiceState.h"

// For a local replica: through the service's edit and attachment operations.
void ApplyEditsToService(ServiceState& state);
// For a server replica: through the replica client.
void SyncServerReplica(ServiceState& state);
