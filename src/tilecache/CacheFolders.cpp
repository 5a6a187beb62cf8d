/*
 * Names cache folders, places them beneath the cache root and arranges their removal. Keys are
 * digests of text, paths are rebuilt component by component, and cleanup is left to a platform
 * registry that is given this process's id.
 */
#include "tilecache/CacheFolders.h"

#include "framework/RegistryPaths.h"
#include "platform/Core.h"
#include "platform/Files.h"

#include <bcrypt.h>

namespace
{

constexpr GUID noCacheReuseExtension = Guid("32D4C328-E473-4615-922C-63C108F55E60");
constexpr ULONG md5Size = 16;

} // namespace

String CacheKeyOf(TextView text)
{
    BCRYPT_ALG_HANDLE handle = nullptr;
    ThrowIfFailed(BCryptOpenAlgorithmProvider(&handle, BCRYPT_MD5_ALGORITHM, nullptr, 0));
    const std::unique_ptr<void, decltype([](void* open) { BCryptCloseAlgorithmProvider(open, 0); })> md5(handle);

    // Lower-casing gives texts that differ only in case the same key. BCryptHash takes a non-const
    // buffer, which this copy provides.
    String lower = ToLower(text);
    BYTE digest[md5Size]{};
    ThrowIfFailed(BCryptHash(md5.get(), nullptr, 0, reinterpret_cast<BYTE*>(lower.data()),
                             static_cast<ULONG>(lower.size() * sizeof(wchar_t)), digest, md5Size));
    String key;
    for (const BYTE byte : digest)
        key += Format(L"%02x", byte);
    return key;
}

String CacheRootFolder()
{
    BString root;
    ThrowIfFailed(Create<ISystemHelper>(CLSID_SystemHelper)->GetFolder(FolderKind::CacheRoot, &root));
    return root;
}

String FolderUnderCacheRoot(TextView relativePath)
{
    std::vector<String> components = Split(ReplaceAll(relativePath, L"/", L"\\"), L'\\');
    std::erase(components, String());
    // A path without components, such as "" or "//", still gets one empty component, so the loop
    // below runs at least once.
    components.resize(std::max<size_t>(components.size(), 1));

    String folder = CacheRootFolder();
    for (const String& component : components)
        folder = FileSystemPath::Append(folder, FileSystemPath::SafeComponent(component));
    return folder;
}

HRESULT RegisterCacheFolderForCleanup(TextView folder) noexcept
try
{
    ComPtr<ICleanupRegistry> registry;
    if (FAILED(Create(CLSID_CleanupRegistry, &registry)))
        return S_FALSE;
    return registry->RegisterFolder(BString(folder), GetCurrentProcessId());
}
CATCH_RETURN()

HRESULT MakeCacheFolderTemporary(TextView folder) noexcept
try
{
    const RegistryKey settings = RegOpenKeyMapped(HKEY_CURRENT_USER, L"SOFTWARE\\TOLM\\Controls\\Commands\\Generic");
    // An absent value counts as 0, so by default the folder is registered for cleanup.
    return settings.ReadNumber(L"MakeCachePermanent").value_or(0) != 0 ? S_OK : RegisterCacheFolderForCleanup(folder);
}
CATCH_RETURN()

bool CanReuseCachedInfo(bool wanted) noexcept
try
{
    ComPtr<IUnknown> extension;
    const HRESULT result =
        Create<IExtensionLookup>(CLSID_ExtensionLookup)->FindExtension(MakeUID(noCacheReuseExtension), &extension);
    // A lookup that fails or finds nothing leaves the wish as it is. An extension that is found
    // turns true into false, and false stays false.
    return wanted && !(SUCCEEDED(result) && extension);
}
catch (...)
{
    return wanted;
}
