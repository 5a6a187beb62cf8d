// Where cache folders lie, what they are called and when they go.
#pragma once

#include "platform/Values.h"

// The MD5 digest of the lower-cased text's UTF-16LE bytes, as 32 lower-case hexadecimal digits.
String CacheKeyOf(TextView text);

// The folder under which all caches lie; it need not exist yet. Throws.
String CacheRootFolder();

// A path from a document or a server as a folder under the cache root, whatever its components are. Throws.
String FolderUnderCacheRoot(TextView relativePath);

// Has the folder deleted when the process ends. S_FALSE when the platform cannot do that.
HRESULT RegisterCacheFolderForCleanup(TextView folder) noexcept;
// The same, unless the user's setting "MakeCachePermanent" keeps the folder.
HRESULT MakeCacheFolderTemporary(TextView folder) noexcept;

// Whether a layer that wants to may rely on cached information: not while the host's extension that forbids it is
// there.
bool CanReuseCachedInfo(bool wanted) noexcept;
