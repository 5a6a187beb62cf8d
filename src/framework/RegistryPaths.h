// Registry access that follows the platform's side-by-side installations.
#pragma once

#include "platform/Settings.h"

using TOLMSxS::MapRegistryPath;

// What fails under HKEY_LOCAL_MACHINE for a rewritten path is tried under HKEY_CURRENT_USER.
RegistryKey RegOpenKeyMapped(HKEY root, TextView path, REGSAM access = KEY_READ);
RegistryKey RegCreateKeyMapped(HKEY root, TextView path);
// Deletes the key with all that lies below it.
bool RegDeleteKeyMapped(HKEY root, TextView path);
