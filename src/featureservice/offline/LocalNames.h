// Where local copies lie, and what they and their parts are called.
#pragma once

#include "ServiceMembers.h"

// The folder of the service's local copies, made when missing.
String LocalCopyFolder(ILayer* groupLayer);
// A new, empty file geodatabase in that folder.
ComPtr<IWorkspace> CreateLocalCopyWorkspace(ILayer* groupLayer);

// The member's name, made valid for the workspace, followed by its id in the service.
String MakeLocalClassName(const ServiceMember& member, IWorkspace* workspace);
String MakeReplicaName();

// A folder that is not made, ending in a separator.
String MakeTempFolderPath();
// A path that does not exist yet, in the nearest folder that does: the base name, with "_2", "_3" and so on when it is
// taken, and then the extension, if there is one.
String MakeUniqueFilePath(TextView folder, TextView baseName, TextView extension = {});

String MakeWorkspaceConnectionString(IServerObjectName2* name);
