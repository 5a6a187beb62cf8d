#include "platform/Files.h"

#include "core/Checksum.h"
#include "core/Wine.h"

#include <algorithm>
#include <atomic>

namespace
{

constexpr TextView separators = L"\\/";
constexpr size_t longestComponent = 100;
constexpr long long largestFile = 1LL << 31;

DWORD AttributesOf(TextView path)
{
    return GetFileAttributesW(String(path).c_str());
}

bool IsDeviceName(TextView name)
{
    const String stem = ToUpper(TrimEnd(name.substr(0, name.find(L'.'))));
    if (stem.size() == 4 && (stem.starts_with(L"COM") || stem.starts_with(L"LPT")))
        return stem.back() >= L'0' && stem.back() <= L'9';
    return stem == L"CON" || stem == L"PRN" || stem == L"AUX" || stem == L"NUL";
}

HRESULT WriteAndRename(TextView path, ByteView bytes, DWORD renameFlags) noexcept
try
{
    static std::atomic<unsigned> serial = 0;
    const String temporary = Format(L"%s.%x-%x.tmp", path, GetCurrentProcessId(), ++serial);
    UniqueHandle file = OwnHandle(CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    if (!file)
        return LastErrorResult();

    DWORD written = 0;
    const bool complete = WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                          written == bytes.size();
    HRESULT result = complete ? S_OK : LastErrorResult();
    file.reset();
    if (complete && !MoveFileExW(temporary.c_str(), String(path).c_str(), renameFlags))
        result = LastErrorResult();
    if (FAILED(result))
        DeleteFileW(temporary.c_str());
    return result;
}
CATCH_RETURN()

// Where the system takes the path once every link on it is followed. Empty when nothing is there.
String FinalPathOf(TextView path, DWORD flags = 0)
{
    constexpr DWORD sharing = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    const UniqueHandle entry = OwnHandle(CreateFileW(String(path).c_str(), FILE_READ_ATTRIBUTES, sharing, nullptr,
                                                     OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr));
    std::wstring final(entry ? GetFinalPathNameByHandleW(entry.get(), nullptr, 0, 0) : 0, L'\0');
    if (!final.empty())
        final.resize(GetFinalPathNameByHandleW(entry.get(), final.data(), static_cast<DWORD>(final.size()), 0));
    constexpr TextView longForm = L"\\\\?\\";
    return TextView(final).starts_with(longForm) ? String(TextView(final).substr(longForm.size())) : String(final);
}

// Where the entry itself stands, with the links above it followed.
String OwnPlaceOf(TextView path)
{
    return FileSystemPath::Append(FinalPathOf(FileSystemPath::Parent(path)), FileSystemPath::FileName(path));
}

// Windows opens a link itself when asked to, and deletes it through that handle. Wine follows every link that it
// opens, so the handle is tested for where it leads before anything is deleted through it.
bool DeleteUnfollowed(TextView path)
{
    constexpr DWORD sharing = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    constexpr DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT;
    const UniqueHandle entry = OwnHandle(CreateFileW(String(path).c_str(), DELETE | FILE_READ_ATTRIBUTES, sharing,
                                                     nullptr, OPEN_EXISTING, flags, nullptr));
    if (!entry || !EqualsNoCase(FinalPathOf(path, FILE_FLAG_OPEN_REPARSE_POINT), OwnPlaceOf(path)))
        return false;
    FILE_DISPOSITION_INFO disposition{TRUE};
    return SetFileInformationByHandle(entry.get(), FileDispositionInfo, &disposition, sizeof disposition);
}

// The entry itself, and never what a link leads to.
HRESULT DeleteEntry(const String& path)
{
    const DWORD attributes = AttributesOf(path);
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return LastErrorResult();
    const bool isFolder = attributes & FILE_ATTRIBUTE_DIRECTORY;
    if (!FileSystemPath::IsLink(path))
        return (isFolder ? RemoveDirectoryW(path.c_str()) : DeleteFileW(path.c_str())) ? S_OK : LastErrorResult();
    if (DeleteUnfollowed(path))
        return S_OK;
    // Under Wine a link to a file goes only by having a file of our own renamed over it; a link to a folder stays.
    if (isFolder || !RunsUnderWine())
        return HRESULT_FROM_WIN32(ERROR_CANT_ACCESS_FILE);
    RETURN_IF_FAILED(WriteAndRename(path, {}, MOVEFILE_REPLACE_EXISTING));
    return DeleteFileW(path.c_str()) ? S_OK : LastErrorResult();
}

// Goes on after a failure, never descends through a link and leaves each link where it is.
HRESULT DeleteTree(const String& path)
{
    const DWORD attributes = AttributesOf(path);
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return S_OK;
    if (FileSystemPath::IsLink(path))
        return E_ACCESSDENIED;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        for (const String& name : File::List(path))
            DeleteTree(FileSystemPath::Append(path, name));
    return DeleteEntry(path);
}

// Windows tells the tag of a reparse point in what a search finds.
DWORD ReparseTagOf(TextView path)
{
    WIN32_FIND_DATAW entry{};
    const HANDLE found = FindFirstFileW(String(path).c_str(), &entry);
    if (found == INVALID_HANDLE_VALUE)
        return 0;
    FindClose(found);
    return entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT ? entry.dwReserved0 : 0;
}

} // namespace

String FileSystemPath::Append(TextView folder, TextView name)
{
    return folder.empty() ? String(name) : Concat(TrimEnd(folder, separators), L'\\', name);
}

String FileSystemPath::Parent(TextView path)
{
    const size_t last = TrimEnd(path, separators).find_last_of(separators);
    return last == TextView::npos ? String() : String(path.substr(0, last));
}

String FileSystemPath::FileName(TextView path)
{
    path = TrimEnd(path, separators);
    return path.substr(path.find_last_of(separators) + 1);
}

String FileSystemPath::BaseName(TextView path)
{
    const String name = FileName(path);
    return name.substr(0, name.rfind(L'.'));
}

String FileSystemPath::Full(TextView path)
{
    const String given = path;
    std::wstring full(GetFullPathNameW(given.c_str(), 0, nullptr, nullptr), L'\0');
    if (!full.empty())
        full.resize(GetFullPathNameW(given.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr));
    return full;
}

bool FileSystemPath::IsInside(TextView path, TextView folder)
{
    if (path.empty() || folder.empty() || path.find(L'\0') != TextView::npos)
        return false;
    const String start = Append(Full(folder), L"");
    const String full = Full(path);
    return StartsWithNoCase(full, start) && !Trim(full.substr(start.size()), L"\\/. ").empty();
}

String FileSystemPath::SafeComponent(TextView name)
{
    const auto isForbidden = [](wchar_t c) { return c < L' ' || TextView(L"\\/:*?\"<>|").find(c) != TextView::npos; };
    String safe = name;
    std::ranges::replace_if(safe, isForbidden, L'_');
    if (safe.size() > longestComponent)
    {
        // Long names that differ only in their tails must stay apart.
        const auto hash = ChecksumOf(AsBytes(ToUtf8(name)));
        safe = Format(L"%s_%015x", safe.substr(0, longestComponent - 16), hash >> 4);
    }

    // Windows drops the dots and blanks that end a name.
    std::fill(safe.begin() + std::ssize(TrimEnd(safe, L". ")), safe.end(), L'_');
    return safe.empty() || IsDeviceName(safe) ? Concat(L'_', safe) : safe;
}

bool FileSystemPath::IsLinkEntry(DWORD attributes, DWORD reparseTag, bool underWine) noexcept
{
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return false;
    // Symbolic links and junctions name another entry; the system marks such tags as surrogates of names.
    return IsReparseTagNameSurrogate(reparseTag) || (underWine && reparseTag == 0);
}

bool FileSystemPath::IsLink(TextView path)
{
    const DWORD attributes = AttributesOf(path);
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return false;
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return IsLinkEntry(attributes, ReparseTagOf(path), RunsUnderWine());
    // Under Wine a link to a file made outside Windows looks like the file itself. One that cannot be opened now, as
    // while another holds it alone, leads nowhere either.
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) || !RunsUnderWine())
        return false;
    const String final = FinalPathOf(path);
    return !final.empty() && !EqualsNoCase(final, OwnPlaceOf(path));
}

bool FileSystemPath::IsReachedWithoutLinks(TextView path, TextView folder)
{
    const String top = Full(folder);
    const String full = Full(path);
    if (!StartsWithNoCase(Append(full, L""), Append(top, L"")))
        return false;
    String below = top;
    for (const String& name : Split(TextView(full).substr(top.size()), L'\\'))
    {
        if (!name.empty() && IsLink(below = Append(below, name)))
            return false;
    }
    return true;
}

bool FileSystemPath::Exists(TextView path)
{
    return AttributesOf(path) != INVALID_FILE_ATTRIBUTES;
}

bool FileSystemPath::IsDirectory(TextView path)
{
    const DWORD attributes = AttributesOf(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

HRESULT File::Read(TextView path, Bytes& bytes) noexcept
try
{
    constexpr DWORD sharing = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    const UniqueHandle file =
        OwnHandle(CreateFileW(String(path).c_str(), GENERIC_READ, sharing, nullptr, OPEN_EXISTING, 0, nullptr));
    LARGE_INTEGER size{};
    if (!file || !GetFileSizeEx(file.get(), &size))
        return LastErrorResult();
    if (size.QuadPart >= largestFile)
        return HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE);

    Bytes content(size.QuadPart);
    DWORD done = 0;
    if (!content.empty() && !ReadFile(file.get(), content.data(), size.LowPart, &done, nullptr))
        return LastErrorResult();
    content.resize(done);
    bytes = std::move(content);
    return S_OK;
}
CATCH_RETURN()

HRESULT File::Write(TextView path, ByteView bytes) noexcept
{
    return WriteAndRename(path, bytes, MOVEFILE_REPLACE_EXISTING);
}

HRESULT File::WriteNew(TextView path, ByteView bytes) noexcept
{
    const HRESULT result = WriteAndRename(path, bytes, 0);
    const bool exists =
        result == HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS) || result == HRESULT_FROM_WIN32(ERROR_FILE_EXISTS);
    return exists ? S_FALSE : result;
}

HRESULT File::Delete(TextView path) noexcept
try
{
    // What lies below the cache root or the temporary folder is deleted only where no link leads elsewhere.
    for (const String& root : {CacheRoot(), TemporaryFolder()})
        if (FileSystemPath::IsInside(path, root) &&
            !FileSystemPath::IsReachedWithoutLinks(FileSystemPath::Parent(FileSystemPath::Full(path)), root))
            return E_ACCESSDENIED;
    return DeleteEntry(String(path));
}
CATCH_RETURN()

unsigned long long File::Size(TextView path)
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(String(path).c_str(), GetFileExInfoStandard, &data))
        return 0;
    return static_cast<unsigned long long>(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
}

HRESULT File::CreateDirectories(TextView path) noexcept
try
{
    std::vector<String> missing;
    for (String folder = path; !folder.empty() && !FileSystemPath::IsDirectory(folder);
         folder = FileSystemPath::Parent(folder))
        missing.push_back(folder);

    // Another process may be making the same folders, so only the outcome counts.
    HRESULT result = S_OK;
    for (; !missing.empty(); missing.pop_back())
        result = CreateDirectoryW(missing.back().c_str(), nullptr) ? S_OK : LastErrorResult();
    return path.empty() ? E_INVALIDARG : FAILED(result) && !FileSystemPath::IsDirectory(path) ? result : S_OK;
}
CATCH_RETURN()

HRESULT File::CreateDirectoriesUnder(TextView path, TextView root) noexcept
try
{
    if (!FileSystemPath::IsInside(path, root))
        return E_ACCESSDENIED;
    const String top = FileSystemPath::Full(root);
    RETURN_IF_FAILED(File::CreateDirectories(top));
    String folder = top;
    for (const String& name : Split(TextView(FileSystemPath::Full(path)).substr(top.size()), L'\\'))
    {
        if (name.empty())
            continue;
        folder = FileSystemPath::Append(folder, name);
        const DWORD attributes = AttributesOf(folder);
        if (attributes != INVALID_FILE_ATTRIBUTES && FileSystemPath::IsLink(folder))
            return Fail(E_ACCESSDENIED,
                        Format(L"A link stands in the place of %s, and nothing is kept through it", folder));
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
            continue;
        // Another process may be making the same folder.
        if (!CreateDirectoryW(folder.c_str(), nullptr) && !FileSystemPath::IsDirectory(folder))
            return LastErrorResult();
    }
    return S_OK;
}
CATCH_RETURN()

HRESULT File::DeleteDirectory(TextView path) noexcept
try
{
    const String root = CacheRoot();
    if (!FileSystemPath::IsInside(path, root))
        return E_ACCESSDENIED;
    const String full = FileSystemPath::Full(path);
    return FileSystemPath::IsReachedWithoutLinks(FileSystemPath::Parent(full), root) ? DeleteTree(full)
                                                                                     : E_ACCESSDENIED;
}
CATCH_RETURN()

std::vector<String> File::List(TextView folder)
{
    std::vector<String> names;
    WIN32_FIND_DATAW entry{};
    const HANDLE first = FindFirstFileW(FileSystemPath::Append(folder, L"*").c_str(), &entry);
    if (first == INVALID_HANDLE_VALUE)
        return names;

    const std::unique_ptr<void, decltype([](HANDLE handle) { FindClose(handle); })> search(first);
    do
    {
        if (const TextView name = entry.cFileName; name != L"." && name != L"..")
            names.emplace_back(name);
    } while (FindNextFileW(search.get(), &entry));
    return names;
}
