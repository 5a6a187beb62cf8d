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
// A layer or table that the service no longer gives, and why.
struct LeftOffline
{
    String name;
    String localClass;
    String reason;
};
// Points the layers and tables back at the service, which forgets its replica, and leaves the local copy's files as
// they are. The service can then be taken offline again. Gives those that the service answers that it cannot give,
// which keep showing their local class; a service out of reach fails it.
std::vector<LeftOffline> ForgetLocalCopy(ServiceState& state);
