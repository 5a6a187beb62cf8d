/*
 * Plants links of three kinds and keeps a file outside the cache whose bytes and folders can be
 * checked afterwards. Symbolic links and junctions come from Windows calls; Unix links come from
 * ln or Python programs started through Wine, whose progress shows only in the files they make, so
 * the code polls for those. PlantLink and PlantAll note their links in one list for the whole
 * process, and the destructor of an OutsideFile empties it and removes them. A test that plants
 * links therefore needs an OutsideFile that lives until it has finished with them.
 */
#include "support/Links.h"

#include "support/Testing.h"

#include <winioctl.h>

#include <functional>

namespace
{

using FileSystemPath::Append;

constexpr std::string_view outsideBytes = "not the cache's own";

// The layout that FSCTL_SET_REPARSE_POINT expects for a mount point, so the order and sizes of the
// fields must stay. Offsets and lengths are in bytes, the offsets counted from the start of names.
struct MountPoint
{
    DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
    WORD dataLength = 0;
    WORD reserved = 0;
    WORD substituteOffset = 0;
    WORD substituteLength = 0;
    WORD printOffset = 0;
    WORD printLength = 0;
    wchar_t names[1024]{};
};

bool PlantJunction(TextView link, TextView target)
{
    const String substitute = Concat(L"\\??\\", FileSystemPath::Full(target));
    MountPoint point;
    // The lengths leave out the terminators, but the offsets and dataLength make room for them. A
    // substitute of 10 characters gives substituteLength 20, printOffset 22 for an empty print
    // name, and dataLength 8 + 22 + 2 = 32.
    point.substituteLength = static_cast<WORD>(substitute.size() * sizeof(wchar_t));
    point.printOffset = static_cast<WORD>(point.substituteLength + sizeof(wchar_t));
    std::ranges::copy(substitute, point.names);
    point.dataLength = static_cast<WORD>(4 * sizeof(WORD) + point.printOffset + sizeof(wchar_t));

    if (!CreateDirectoryW(String(link).c_str(), nullptr))
        return false;
    // FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a folder at all, and
    // FILE_FLAG_OPEN_REPARSE_POINT opens the folder itself, not what it may lead to.
    const UniqueHandle folder =
        OwnHandle(CreateFileW(String(link).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    DWORD returned = 0;
    // dataLength does not cover the first 8 bytes, which are the tag, dataLength itself and the
    // reserved word.
    const DWORD size = 2 * sizeof(DWORD) + point.dataLength;
    if (folder && DeviceIoControl(folder.get(), FSCTL_SET_REPARSE_POINT, &point, size, nullptr, 0, &returned, nullptr))
        return true;
    RemoveDirectoryW(String(link).c_str());
    return false;
}

struct Planted
{
    String link;
    LinkKind kind;
};

// Wine's own deletion of a sandbox follows the links left in it.
std::vector<Planted>& PlantedLinks()
{
    static std::vector<Planted> links;
    return links;
}

using UnixName = char* CDECL(const wchar_t*);
using DosName = wchar_t* CDECL(const char*);

// Null where kernel32.dll has no such export, as on Windows itself for the wine_ names; callers
// must test for it.
template <class Function>
Function* KernelFunction(const char* name)
{
    return reinterpret_cast<Function*>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), name)));
}

// Empty where the system is no Wine.
String UnixPathOf(TextView path)
{
    // Wine allocates the name on the process heap, so the deleter gives it back with HeapFree. The
    // deleter does not run for a null name.
    const auto unixName = KernelFunction<UnixName>("wine_get_unix_file_name");
    const std::unique_ptr<char, decltype([](char* name) { HeapFree(GetProcessHeap(), 0, name); })> name(
        unixName ? unixName(FileSystemPath::Full(path).c_str()) : nullptr);
    return name ? FromUtf8(name.get()) : String();
}

// Wine runs a Unix program that a Windows one starts, and does not wait for it.
bool RunUnix(const char* programPath, TextView options, std::span<const TextView> paths,
             const std::function<bool()>& done)
{
    const auto dosName = KernelFunction<DosName>("wine_get_dos_file_name");
    if (!dosName || UnixPathOf(SandboxFolder()).empty())
        return false;
    const std::unique_ptr<wchar_t, decltype([](wchar_t* name) { HeapFree(GetProcessHeap(), 0, name); })> program(
        dosName(programPath));
    if (!program)
        return false;

    // CreateProcessW gets the program by its DOS name, while the command line names it by its Unix
    // path, as the program's own first argument.
    std::wstring command = Concat(FromUtf8(programPath), L' ', options);
    for (const TextView path : paths)
        command += Format(L" \"%s\"", UnixPathOf(path));
    STARTUPINFOW startup{.cb = sizeof startup};
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(program.get(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process))
        return false;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    // Waits up to 5 seconds, in 500 steps of 10 ms. The last call of done() counts a success that
    // came during the final pause.
    for (int wait = 0; wait < 500 && !done(); ++wait)
        Sleep(10);
    return done();
}

bool PlantUnixLink(TextView link, TextView target)
{
    // ln takes the target first and the new link second.
    const TextView paths[] = {target, link};
    return RunUnix("/bin/ln", L"-s", paths, [&] { return FileSystemPath::Exists(link); });
}

// Runs a Python program of Debian's with the paths as its arguments; "done" tells when it has got far enough.
bool RunPython(std::string_view program, std::vector<TextView> paths, const std::function<bool()>& done)
{
    const String script = Append(SandboxFolder(), NewUniqueText() + L".py");
    ThrowIfFailed(File::Write(script, AsBytes(program)));
    // The script goes first, so that Python runs it and the other paths become sys.argv[1]
    // onwards, translated to Unix form by RunUnix like the script's own.
    paths.insert(paths.begin(), script);
    return RunUnix("/usr/bin/python3", L"", paths, done);
}

// A file that a Unix program writes when it has done a step.
String NewSignalPath()
{
    return Append(SandboxFolder(), NewUniqueText() + L".signal");
}

} // namespace

// One Python process makes all the links, from a list with one Unix name to a line, so their
// number is not bound by the length of a command line. The program writes the signal file last: if
// one link fails, it stops without the signal and the result is false.
bool UnixLinks::PlantAll(const std::vector<String>& links, TextView target)
{
    std::string names;
    for (const String& link : links)
        names += ToUtf8(UnixPathOf(link)) + '\n';
    const String list = Append(SandboxFolder(), NewUniqueText() + L".links");
    ThrowIfFailed(File::Write(list, AsBytes(names)));
    constexpr std::string_view program = R"(import os, sys
target, names, done = sys.argv[1:4]
for name in open(names, encoding="utf-8").read().splitlines():
    os.symlink(target, name)
open(done, "w").close()
)";
    const String done = NewSignalPath();
    // Noted before the program runs, so that links made before a failure or a timeout are removed
    // too.
    for (const String& link : links)
        PlantedLinks().push_back({link, LinkKind::Unix});
    return RunPython(program, {target, list, done}, [&] { return FileSystemPath::Exists(done); });
}

// The program writes its first count before any swap, and the constructor waits for that file.
// Each count is written under a name with "~" and then moved into place, so Swaps does not read
// half a number. Count, time limit and stop file are looked after once per walk through the
// folder, so Swaps lags behind by up to one walk. A tile that vanishes in the middle raises
// OSError and is passed over.
UnixLinks::Swapper::Swapper(TextView folder, TextView target, double seconds)
    : stopPath_(NewSignalPath()), countPath_(NewSignalPath())
{
    // Each tile goes aside, a link takes its name, and then the tile comes back over the link.
    const std::string program = ToUtf8(Format(LR"(import os, sys, time
folder, target, stop, count = sys.argv[1:5]
end = time.time() + %f
swaps = 0
while True:
    with open(count + "~", "w") as written:
        written.write(str(swaps))
    os.replace(count + "~", count)
    if time.time() > end or os.path.exists(stop):
        break
    for place, _, names in os.walk(folder):
        for name in names:
            if not name.endswith(".tile"):
                continue
            path = os.path.join(place, name)
            try:
                os.rename(path, path + "~")
                os.symlink(target, path)
                swaps += 1
                os.rename(path + "~", path)
            except OSError:
                pass
open(stop + "~", "w").close()
)",
                                              seconds));
    started_ =
        RunPython(program, {folder, target, stopPath_, countPath_}, [&] { return FileSystemPath::Exists(countPath_); });
}

UnixLinks::Swapper::~Swapper()
{
    if (!started_)
        return;
    // The stop file asks the program to end, and its answer, the same name with "~", comes after
    // its last swap. Waiting for that, up to 10 seconds, keeps swaps from running on into what
    // follows. If the time limit ended the program earlier, the answer is already there.
    File::Write(stopPath_, {});
    for (int wait = 0; wait < 1000 && !FileSystemPath::Exists(stopPath_ + L"~"); ++wait)
        Sleep(10);
}

long UnixLinks::Swapper::Swaps() const
{
    Bytes bytes;
    // A count that cannot be read, or is no number, gives 0.
    return SUCCEEDED(File::Read(countPath_, bytes)) ? ParseLong(FromUtf8(AsChars(bytes))).value_or(0) : 0;
}

const char* NameOf(LinkKind kind)
{
    switch (kind)
    {
    case LinkKind::Symbolic: return "symbolic link";
    case LinkKind::Junction: return "junction";
    case LinkKind::Unix: return "Unix link";
    }
    return "link";
}

bool PlantLink(TextView link, TextView target, LinkKind kind)
{
    // Noted before the attempt, so that even one that fails halfway is cleaned up.
    PlantedLinks().push_back({String(link), kind});
    const bool toFolder = FileSystemPath::IsDirectory(target);
    switch (kind)
    {
    case LinkKind::Symbolic: {
        // The unprivileged flag lets a process without administrator rights make the link where
        // Windows' developer mode is on. A link to a folder must be marked as such when it is
        // made.
        const DWORD flags =
            SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE | (toFolder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0);
        return CreateSymbolicLinkW(String(link).c_str(), String(target).c_str(), flags) && FileSystemPath::Exists(link);
    }
    case LinkKind::Junction: return toFolder && PlantJunction(link, target);
    case LinkKind::Unix: return PlantUnixLink(link, target);
    }
    return false;
}

void RemoveLink(TextView link, LinkKind kind)
{
    const TextView paths[] = {link};
    // Only a Unix link falls back on rm, which removes the link's own name and does not touch its
    // target.
    if (FAILED(File::Delete(link)) && kind == LinkKind::Unix)
        RunUnix("/bin/rm", L"-f", paths, [&] { return !FileSystemPath::Exists(link); });
}

// Finds the kinds by trying each on a real target in a trial folder; for a file, Junction drops
// out because PlantLink refuses it. An empty result throws, since a test that loops over the kinds
// would otherwise pass without testing anything.
std::vector<LinkKind> LinkKindsFor(bool toFolder)
{
    const String trial = Append(SandboxFolder(), L"link-trial");
    const String target = Append(trial, toFolder ? L"folder" : L"file");
    ThrowIfFailed(File::CreateDirectories(trial));
    if (toFolder)
        ThrowIfFailed(File::CreateDirectories(target));
    else
        ThrowIfFailed(File::Write(target, AsBytes("x")));

    std::vector<LinkKind> kinds;
    for (const LinkKind kind : {LinkKind::Symbolic, LinkKind::Junction, LinkKind::Unix})
    {
        const String link = Append(trial, NewUniqueText());
        if (PlantLink(link, target, kind) && FileSystemPath::IsLink(link))
            kinds.push_back(kind);
        RemoveLink(link, kind);
    }
    if (kinds.empty())
        throw std::runtime_error("this system makes no links");
    return kinds;
}

OutsideFile::OutsideFile()
    : folder_(Append(SandboxFolder(), Concat(L"outside-", NewUniqueText().substr(0, 6)))),
      path_(Append(folder_, L"kept\\precious.txt"))
{
    ThrowIfFailed(File::CreateDirectories(FileSystemPath::Parent(path_)));
    ThrowIfFailed(File::Write(path_, AsBytes(outsideBytes)));
}

OutsideFile::~OutsideFile()
{
    // Emptying the list first means that each link is handled once, even with several OutsideFile
    // objects. A path that now holds an ordinary file or folder is left alone.
    for (const auto& [link, kind] : std::exchange(PlantedLinks(), {}))
        if (FileSystemPath::IsLink(link) || !FileSystemPath::Exists(link))
            RemoveLink(link, kind);
}

bool OutsideFile::IsUnchanged() const
{
    Bytes bytes;
    // Each of the two folders must list a single entry: "kept" in the outer one and the file in
    // the inner one. A stray file beside either makes the result false.
    return SUCCEEDED(File::Read(path_, bytes)) && AsChars(bytes) == outsideBytes && File::List(folder_).size() == 1 &&
           File::List(FileSystemPath::Parent(path_)).size() == 1;
}
