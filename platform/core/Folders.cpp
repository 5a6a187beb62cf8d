#include "core/Component.h"

#include "platform/Files.h"

#include <shlobj.h>

#include <map>
#include <mutex>
#include <set>

namespace
{

using FileSystemPath::Append;

String ShellFolder(int id)
{
    wchar_t path[MAX_PATH]{};
    ThrowIfFailed(SHGetFolderPathW(nullptr, id | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, path));
    return path;
}

String Home()
{
    const String home = EnvironmentVariable(L"PLEXA_HOME");
    return home.empty() ? home : FileSystemPath::Full(home);
}

// A process claims each of its temporary folders with a file that names the folder, and holds that file open. A claim
// that can be deleted is therefore one whose process has ended.
class FolderClaims
{
public:
    ~FolderClaims()
    try
    {
        claims_.clear();
        if (claimed_)
            Sweep();
    }
    catch (...)
    {
        // The next process sweeps what is left.
        return;
    }

    HRESULT Claim(const String& folder)
    {
        const std::lock_guard lock(lock_);
        if (claims_.contains(folder))
            return S_OK;

        RETURN_IF_FAILED(File::CreateDirectoriesUnder(ClaimsFolder(), CacheRoot()));
        const String path = Append(ClaimsFolder(), NewUniqueText());
        UniqueHandle file =
            OwnHandle(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW, 0, nullptr));
        const std::string text = ToUtf8(folder);
        DWORD written = 0;
        if (!file || !WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr))
            return LastErrorResult();
        claims_.emplace(folder, std::move(file));
        claimed_ = true;
        return S_OK;
    }

    // Before this process can begin to use a folder that an ended one gave up.
    void SweepOnce()
    {
        const std::lock_guard lock(lock_);
        if (std::exchange(sweptRoot_, CacheRoot()) != sweptRoot_)
            Sweep();
    }

private:
    static String ClaimsFolder() { return Append(CacheRoot(), L".cleanup"); }

    static void Sweep()
    {
        // A link in the place of the claims would have files elsewhere taken for claims.
        if (!FileSystemPath::IsReachedWithoutLinks(ClaimsFolder(), CacheRoot()))
            return;
        std::set<String, LessNoCase> givenUp;
        std::set<String, LessNoCase> inUse;
        for (const String& name : File::List(ClaimsFolder()))
        {
            const String claim = Append(ClaimsFolder(), name);
            if (Bytes folder; SUCCEEDED(File::Read(claim, folder)))
                (SUCCEEDED(File::Delete(claim)) ? givenUp : inUse).insert(FromUtf8(AsChars(folder)));
        }
        for (const String& folder : givenUp)
            if (!inUse.contains(folder))
                File::DeleteDirectory(folder);
    }

    std::mutex lock_;
    std::map<String, UniqueHandle, LessNoCase> claims_;
    bool claimed_ = false;
    String sweptRoot_;
};

// Made on first use, so that the default cache root outlives it.
FolderClaims& Claims()
{
    CacheRoot();
    static FolderClaims claims;
    return claims;
}

class SystemHelper final : public Component<ISystemHelper>
{
public:
    HRESULT GetFolder(FolderKind kind, BSTR* path) noexcept override
    try
    {
        RETURN_IF_FAILED(ClearOut(path));
        if (kind != FolderKind::CacheRoot)
            return E_INVALIDARG;
        Claims().SweepOnce();
        return Answer(path, CacheRoot());
    }
    CATCH_RETURN()
};

class CleanupRegistry final : public Component<ICleanupRegistry>
{
public:
    HRESULT RegisterFolder(BSTR folder, DWORD processId) noexcept override
    try
    {
        if (processId != GetCurrentProcessId() || !FileSystemPath::IsInside(folder, CacheRoot()))
            return E_INVALIDARG;
        return Claims().Claim(FileSystemPath::Full(folder));
    }
    CATCH_RETURN()
};

const Served<SystemHelper> systemHelper(CLSID_SystemHelper);
const Served<CleanupRegistry> cleanupRegistry(CLSID_CleanupRegistry);

} // namespace

String EnvironmentVariable(TextView name)
{
    const String variable = name;
    std::wstring value(GetEnvironmentVariableW(variable.c_str(), nullptr, 0), L'\0');
    if (!value.empty())
        value.resize(GetEnvironmentVariableW(variable.c_str(), value.data(), static_cast<DWORD>(value.size())));
    return value;
}

String CacheRoot()
{
    if (const String home = Home(); !home.empty())
        return Append(home, L"cache");
    // The shell cannot be asked while the process ends, when the temporary folders go.
    static const String root = Append(ShellFolder(CSIDL_LOCAL_APPDATA), L"TOLM\\MapCache");
    return root;
}

String DocumentsFolder()
{
    const String home = Home();
    return home.empty() ? ShellFolder(CSIDL_PERSONAL) : Append(home, L"documents");
}

String TemporaryFolder()
{
    wchar_t path[MAX_PATH + 1]{};
    if (!GetTempPathW(std::size(path), path))
        throw ComFailure{LastErrorResult()};
    return TrimEnd(path, L"\\");
}

String InstallFolder()
{
    HMODULE module = nullptr;
    std::wstring path(0x8000, L'\0');
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<const wchar_t*>(&systemHelper), &module);
    path.resize(GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size())));
    return FileSystemPath::Parent(path);
}
