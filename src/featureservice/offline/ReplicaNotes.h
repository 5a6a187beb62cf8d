// Notes of server replicas being made, which a killed process leaves behind.
#pragma once

#include "platform/Files.h"
#include "platform/ReplicaClient.h"

// Names a server replica while it is being made, in the folder of the service's local copies, and holds the note open
// meanwhile. A note that outlives its process, which was killed or could not have the service forget the replica, is
// taken up by the next take offline of the service. Without a folder there is no note.
class ReplicaNote
{
public:
    ReplicaNote(TextView folder, TextView serviceUrl, TextView name);
    ReplicaNote(const ReplicaNote&) = delete;

    // Once the replica is the extension's, or the service has forgotten it.
    void Drop();

private:
    String path_;
    UniqueHandle file_;
};

// The service's replicas that processes of the past began to make and never finished. One that the service cannot
// forget now stays noted for another time.
void ReleaseAbandonedReplicas(TextView folder, TextView serviceUrl, IServiceReplicas* server) noexcept;
