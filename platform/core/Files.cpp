#include "platform/Files.h"

#include "core/Checksum.h"
#include "core/Wine.h"

#include <algorithm>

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

// A name beside the path that nobody can guess, so that nothing can be planted there beforehand.
String PrivateNameBeside(TextView path)
{
    constexpr size_t randomDigits = 16;
    return Format(L"%s.%s.tmp", path, NewUniqueText().substr(0, randomDigits));
}

// Makes a file where nothing stands, not even a link.
UniqueHandle CreateNewFile(const String& path)
{
    return OwnHandle(CreateFileW(path.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW, 0, nullptr));
}

// The entry itself where the system can open it so; under Wine a link is opened at what it leads to.
UniqueHandle OpenEntry(TextView path, DWORD access,
                       DWORD sharing = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE)
{
    constexpr DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT;
    return OwnHandle(CreateFileW(String(path).c_str(), access, sharing, nullptr, OPEN_EXISTING, flags, nullptr));
}

// Moves the object that the handle holds, whatever has taken its old name meanwhile.
HRESULT RenameByHandle(HANDLE object, TextView target, bool replace) noexcept
try
{
    const String full = FileSystemPath::Full(target);
    const size_t nameBytes = full.size() * sizeof(wchar_t);
    std::vector<BYTE> buffer(sizeof(FILE_RENAME_INFO) + nameBytes);
    auto* const rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    rename->ReplaceIfExists = replace;
    rename->FileNameLength = static_cast<DWORD>(nameBytes);
    std::ranges::copy(full, rename->FileName);
    return SetFileInformationByHandle(object, FileRenameInfo, rename, static_cast<DWORD>(buffer.size()))
               ? S_OK
               : LastErrorResult();
}
CATCH_RETURN()

HRESULT DeleteByHandle(HANDLE object) noexcept
{
    FILE_DISPOSITION_INFO disposition{TRUE};
    return SetFileInformationByHandle(object, FileDispositionInfo, &disposition, sizeof disposition)
               ? S_OK
               : LastErrorResult();
}

// The names of what the folder holds, read through its handle.
std::vector<String> NamesIn(HANDLE folder)
{
    std::vector<String> names;
    std::vector<std::byte> buffer(64 << 10);
    for (auto kind = FileIdBothDirectoryRestartInfo;
         GetFileInformationByHandleEx(folder, kind, buffer.data(), static_cast<DWORD>(buffer.size()));
         kind = FileIdBothDirectoryInfo)
    {
        for (size_t offset = 0;;)
        {
            const auto* entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(buffer.data() + offset);
            const TextView name(entry->FileName, entry->FileNameLength / sizeof(wchar_t));
            if (name != L"." && name != L"..")
                names.emplace_back(name);
            if (!entry->NextEntryOffset)
                break;
            offset += entry->NextEntryOffset;
        }
    }
    return names;
}

// Whether the handle and the path hold one and the same object.
bool IsSameObject(HANDLE held, TextView path)
{
    const UniqueHandle other = OpenEntry(path, FILE_READ_ATTRIBUTES);
    BY_HANDLE_FILE_INFORMATION first{};
    BY_HANDLE_FILE_INFORMATION second{};
    return other && GetFileInformationByHandle(held, &first) && GetFileInformationByHandle(other.get(), &second) &&
           first.dwVolumeSerialNumber == second.dwVolumeSerialNumber && first.nFileIndexHigh == second.nFileIndexHigh &&
           first.nFileIndexLow == second.nFileIndexLow;
}

// The file is written whole under a private name before it takes the path's, and is never written through a link.
HRESULT WriteAndRename(TextView path, ByteView bytes, bool replace) noexcept
try
{
    const UniqueHandle file = CreateNewFile(PrivateNameBeside(path));
    if (!file)
        return LastErrorResult();

    DWORD written = 0;
    const bool complete = WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                          written == bytes.size();
    const HRESULT result = complete ? RenameByHandle(file.get(), path, replace) : LastErrorResult();
    if (FAILED(result))
        DeleteByHandle(file.get());
    return result;
}
CATCH_RETURN()

// Where the system takes the path once every link on it is followed. Empty when nothing is there.
String FinalPathOfHandle(HANDLE entry)
{
    std::wstring final(entry ? GetFinalPathNameByHandleW(entry, nullptr, 0, 0) : 0, L'\0');
    if (!final.empty())
        final.resize(GetFinalPathNameByHandleW(entry, final.data(), static_cast<DWORD>(final.size()), 0));
    constexpr TextView longForm = L"\\\\?\\";
    return TextView(final).starts_with(longForm) ? String(TextView(final).substr(longForm.size())) : String(final);
}

String FinalPathOf(TextView path, DWORD flags = 0)
{
    constexpr DWORD sharing = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    const UniqueHandle entry = OwnHandle(CreateFileW(String(path).c_str(), FILE_READ_ATTRIBUTES, sharing, nullptr,
                                                     OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr));
    return FinalPathOfHandle(entry.get());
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

// A file, or a link of either kind to one, goes by having a new file of ours take its name, and then ours goes: only
// the name is touched, whatever stands at it by then.
HRESULT ReplaceAndDelete(const String& path)
{
    const UniqueHandle own = CreateNewFile(PrivateNameBeside(path));
    if (!own)
        return LastErrorResult();
    const HRESULT result = RenameByHandle(own.get(), path, true);
    DeleteByHandle(own.get());
    return result;
}

HRESULT DeleteEntry(const String& path, bool withContents);

// The folder is moved to a private name first and emptied there, so that one that a link takes the place of meanwhile
// is never descended into: what moved is checked to be the folder that was opened.
HRESULT DeleteFolder(const String& path, bool withContents)
{
    // Nobody else may move the folder, or put a link in its place, while it is emptied under its private name.
    const UniqueHandle folder =
        OpenEntry(path, DELETE | FILE_READ_ATTRIBUTES | FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE);
    if (!folder)
        return LastErrorResult();
    // Under Wine a folder that has become a link since is opened at what it leads to, which stays as it is.
    if (!EqualsNoCase(FinalPathOfHandle(folder.get()), OwnPlaceOf(path)))
        return HRESULT_FROM_WIN32(ERROR_CANT_ACCESS_FILE);

    const String aside = PrivateNameBeside(path);
    RETURN_IF_FAILED(RenameByHandle(folder.get(), aside, false));
    if (!IsSameObject(folder.get(), aside))
    {
        // A link took the name after the folder was opened, and it is what moved.
        DeleteEntry(aside, false);
        return HRESULT_FROM_WIN32(ERROR_CANT_ACCESS_FILE);
    }

    HRESULT result = S_OK;
    if (withContents)
        for (const String& name : NamesIn(folder.get()))
        {
            // A link below the cache root is the user's, as a junction that keeps a large cache on another disk.
            const String entry = FileSystemPath::Append(aside, name);
            if (const HRESULT removed = FileSystemPath::IsLink(entry) ? E_ACCESSDENIED : DeleteEntry(entry, true);
                FAILED(removed))
                result = removed;
        }
    if (SUCCEEDED(result))
        result = DeleteByHandle(folder.get());
    // What cannot go keeps its name.
    if (FAILED(result))
        RenameByHandle(folder.get(), path, false);
    return result;
}

// The entry itself, and never what a link leads to. A folder goes with what it holds when asked to.
HRESULT DeleteEntry(const String& path, bool withContents)
{
    const DWORD attributes = AttributesOf(path);
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return LastErrorResult();
    // Windows deletes a link itself; Wine deletes what a Unix link leads to, so there the name is taken over first.
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return RunsUnderWine() ? ReplaceAndDelete(path) : DeleteFileW(path.c_str()) ? S_OK : LastErrorResult();
    if (!FileSystemPath::IsLink(path))
        return DeleteFolder(path, withContents);
    // Under Wine a link to a folder stays.
    return DeleteUnfollowed(path) ? S_OK : HRESULT_FROM_WIN32(ERROR_CANT_ACCESS_FILE);
}

// Goes on after a failure, never descends through a link and leaves each link where it is.
HRESULT DeleteTree(const String& path)
{
    const DWORD attributes = AttributesOf(path);
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return S_OK;
    return FileSystemPath::IsLink(path) ? E_ACCESSDENIED : DeleteEntry(path, true);
}

// Windows drops the dots that end a name, and Wine reads three or more as a ".." that it never resolves, so such a
// component names no folder that either system would agree on.
bool IsPlain(TextView path)
{
    for (const String& name : Split(path, L'\\'))
        for (const String& part : Split(name, L'/'))
            if (const TextView dots = TrimEnd(part, L" "); dots.size() > 2 && dots.find_first_not_of(L'.') == dots.npos)
                return false;
    return true;
}

// A full path in which nothing is left to resolve.
bool IsResolved(TextView full)
{
    for (const String& name : Split(full, L'\\'))
        if (TrimEnd(name, L" ") == L"." || TrimEnd(name, L" ") == L"..")
            return false;
    return true;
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
    if (path.empty() || folder.empty() || path.find(L'\0') != TextView::npos || !IsPlain(path) || !IsPlain(folder))
        return false;
    const String start = Append(Full(folder), L"");
    const String full = Full(path);
    return IsResolved(full) && StartsWithNoCase(full, start) && !Trim(full.substr(start.size()), L"\\/. ").empty();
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
    if (!IsPlain(path) || !IsPlain(folder))
        return false;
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
    return WriteAndRename(path, bytes, true);
}

HRESULT File::WriteNew(TextView path, ByteView bytes) noexcept
{
    const HRESULT result = WriteAndRename(path, bytes, false);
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
    return DeleteEntry(String(path), false);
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
