// Making local copies. Both roads throw their failure, and change the state, the layers and the tables only once the
// copy is whole. A null workspace stands for a new file geodatabase.
#pragma once

#include "ServiceMembers.h"

// The library copies the data itself, and registers a replica that only the local copy knows of.
void TakeOfflineWithLocalReplica(ServiceState& state, ILayer* groupLayer, IWorkspace* workspace, IGeometry* area);
// The replica client has the service make a replica.
void TakeOfflineWithServerReplica(ServiceState& state, ILayer* groupLayer, IWorkspace* workspace, IGeometry* area,
                                  long option);

// Fills new classes with all of the service's rows. Nothing is pointed at them.
void RefillLocalCopy(const ServiceState& state, ILayer* groupLayer, IUnknown* workspace);
// Has the service and the local copy forget a server replica. No file is deleted.
void UnregisterServerReplica(ServiceState& state);
