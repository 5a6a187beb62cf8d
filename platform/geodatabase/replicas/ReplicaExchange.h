// The two halves of the replica client. Both throw their failure.
//
// The notes of such a replica are {"source", "released", "tables": {LOCAL NAME: {"id", "name", "fields": [SERVICE
// NAME]}}}, "name" being the service's name of the layer; a replica of an older release has none.
#pragma once

#include "Replica.h"
#include "ReplicaParameters.h"
#include "json/JsonValue.h"

void DownloadReplica(IServiceReplicas* service, Replica& replica, const ReplicaParameters& parameters, TextView source,
                     TextView outputFolder);
void UploadReplica(IServiceReplicas* service, Replica& replica, SyncMode mode);

// The parameters that every operation on the replica has, and the answer to one.
ComPtr<IJSONObject> NewReplicaRequest(const Replica& replica);
JsonValue Ask(IServiceReplicas* service, TextView resource, IJSONObject* parameters);

[[noreturn]] void RefuseAnswer(TextView reason);
// Empty for a value that is no text.
String TextIn(const JsonValue& json);

void WriteLayerFile(TextView path, ILayer* layer);
