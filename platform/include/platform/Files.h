// Paths, files and the folders that the platform gives out.
#pragma once

#include "platform/Values.h"

#include <memory>

struct HandleCloser
{
    void operator()(HANDLE handle) const noexcept { CloseHandle(handle); }
};

// Null, never INVALID_HANDLE_VALUE, stands for no handle.
using UniqueHandle = std::unique_ptr<void, HandleCloser>;

inline UniqueHandle OwnHandle(HANDLE handle) noexcept
{
    return UniqueHandle(handle == INVALID_HANDLE_VALUE ? nullptr : handle);
}

namespace FileSystemPath
{
PLATFORM_API String Append(TextView folder, TextView name);
PLATFORM_API String Parent(TextView path);
PLATFORM_API String FileName(TextView path);
// The file name without its extension.
PLATFORM_API String BaseName(TextView path);
// Absolute, with backslashes, and with "." and ".." resolved.
PLATFORM_API String Full(TextView path);

// Whether the path names something below the folder, once both are resolved. The folder itself does not count, nor a
// path with a component of three dots or more, which the two systems resolve apart.
PLATFORM_API bool IsInside(TextView path, TextView folder);

// Makes one path component of a name from outside: never empty, only dots, a device or too long. An ordinary name
// stays as it is.
PLATFORM_API String SafeComponent(TextView name);

PLATFORM_API bool Exists(TextView path);
PLATFORM_API bool IsDirectory(TextView path);
// A symbolic link or a junction, made by either system. Under Wine a link to a file made outside Windows is known
// only by where it leads.
PLATFORM_API bool IsLink(TextView path);
// Whether an entry with these attributes and reparse tag stands for another entry. Other reparse points, as the
// placeholders of cloud files and deduplicated files, are the entries themselves. Wine tells no tag.
PLATFORM_API bool IsLinkEntry(DWORD attributes, DWORD reparseTag, bool underWine) noexcept;
// Whether the path is the folder or lies below it, with no link between the two.
PLATFORM_API bool IsReachedWithoutLinks(TextView path, TextView folder);
} // namespace FileSystemPath

namespace File
{
PLATFORM_API HRESULT Read(TextView path, Bytes& bytes) noexcept;
// Writes under a passing name that cannot be guessed, where nothing stood, and renames, so that the file is either as
// it was or whole, and nothing is ever written through a link.
PLATFORM_API HRESULT Write(TextView path, ByteView bytes) noexcept;
// The same, but a file that exists is left alone: S_FALSE.
PLATFORM_API HRESULT WriteNew(TextView path, ByteView bytes) noexcept;
// A link goes itself, and what it leads to stays, also when the entry becomes a link meanwhile. E_ACCESSDENIED below
// the cache root or the temporary folder when a link stands on the way.
PLATFORM_API HRESULT Delete(TextView path) noexcept;
// 0 for a file that is missing.
PLATFORM_API unsigned long long Size(TextView path);

// Makes the folder and its missing parents.
PLATFORM_API HRESULT CreateDirectories(TextView path) noexcept;
// The same below the root. E_ACCESSDENIED for a path outside the root, or with a link on the way: a link below the
// root, as a junction that keeps a large cache on another disk, is the user's, and is never replaced.
PLATFORM_API HRESULT CreateDirectoriesUnder(TextView path, TextView root) noexcept;
// Deletes a folder with all that it holds, but for the links in it, which stay with the folders that hold them.
// E_ACCESSDENIED unless it lies under the cache root with no link on the way.
PLATFORM_API HRESULT DeleteDirectory(TextView path) noexcept;
// The names of a folder's entries.
PLATFORM_API std::vector<String> List(TextView folder);
} // namespace File

// When PLEXA_HOME is set, it holds the cache root and the documents folder.
PLATFORM_API String CacheRoot();
PLATFORM_API String DocumentsFolder();
PLATFORM_API String TemporaryFolder();
// The folder of the platform's own DLL.
PLATFORM_API String InstallFolder();
// Empty when the variable is not set.
PLATFORM_API String EnvironmentVariable(TextView name);

enum class FolderKind : long
{
    CacheRoot = 2,
};

inline constexpr CLSID CLSID_SystemHelper = Guid("51324035-E59B-4FD4-B809-A28F13BAE5CB");

struct COM_INTERFACE(ISystemHelper, IUnknown, "DD0B4F21-4986-4579-B41A-E21E02ADF0A6")
{
    virtual HRESULT GetFolder(FolderKind kind, BSTR* path) noexcept = 0;
};

inline constexpr CLSID CLSID_CleanupRegistry = Guid("932BDD71-B010-4136-A518-CD49FDE538C9");

struct COM_INTERFACE(ICleanupRegistry, IUnknown, "CF91091B-7837-4514-BAD3-2B1E597D18EC")
{
    // Has a folder under the cache root deleted when the calling process, and every other that registered it, has
    // ended. What a killed process leaves behind goes when another next asks for the cache root.
    virtual HRESULT RegisterFolder(BSTR folder, DWORD processId) noexcept = 0;
};
