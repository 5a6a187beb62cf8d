#pragma once

#include "LocalChanges.h"

#include <set>

// Sends the changes of one class in one "applyEdits", but those added features that own added attachments one by one
// through "addFeatures". It records every change that the service accepts, then throws for any that it did not.
void SyncRows(const LocalChanges& changes, TextView className, const std::set<long>& attachmentOwners);
