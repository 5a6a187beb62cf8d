#include "mapservice/ServiceCacheFolder.h"

#include "platform/Files.h"
#include "tilecache/CacheFolders.h"

namespace
{

String HostKeyOf(TextView url)
{
    String key = ToLower(WithoutPassword(WithoutQuery(url)));
    if (const size_t scheme = key.find(L"://"); scheme != String::npos)
        key.erase(0, scheme + 3);
    key = key.substr(0, key.find(L".zpnx"));
    std::ranges::replace(key, L'@', L'_');
    return FileSystemPath::SafeComponent(key);
}

String MakeNewFolder(TextView parent)
{
    constexpr int attempts = 1000;
    for (int attempt = 0; attempt < attempts; ++attempt)
    {
        String folder = FileSystemPath::Append(parent, Concat(L'L', NewUniqueText().substr(0, 4)));
        if (CreateDirectoryW(folder.c_str(), nullptr))
            return folder;
        if (GetLastError() != ERROR_ALREADY_EXISTS)
            break;
    }
    throw ComFailure{LastErrorResult()};
}

// Empty for a file that is missing or damaged, or that names no folder under the root.
String ReadMapping(TextView path, TextView root)
{
    Bytes bytes;
    File::Read(path, bytes);
    const auto stream = CreateMemoryStream(std::move(bytes));
    const auto folder = StreamReader(stream).Read<String>();
    const bool usable = !folder.empty() && SUCCEEDED(File::CreateDirectoriesUnder(folder, root));
    return usable ? folder : String();
}

// The folder that the mapping file names, or a new one beside that file.
String MappedFolder(TextView mapping, TextView root)
{
    if (String folder = ReadMapping(mapping, root); !folder.empty())
        return folder;
    const bool damaged = FileSystemPath::Exists(mapping);
    String folder = MakeNewFolder(FileSystemPath::Parent(mapping));
    const auto stream = CreateMemoryStream();
    ThrowIfFailed((StreamWriter(stream) << folder).Result());
    // Another process may have mapped the same name a moment before; its folder is the one that later runs find.
    if (!damaged && File::WriteNew(mapping, BytesOf(stream)) == S_FALSE)
    {
        if (String mapped = ReadMapping(mapping, root); !mapped.empty())
        {
            File::Delete(folder);
            return mapped;
        }
    }
    // Without the file the folder still serves this layer.
    if (damaged || !FileSystemPath::Exists(mapping))
        File::Write(mapping, BytesOf(stream));
    return folder;
}

String HostFolder(IServerObjectName* name, TextView root)
{
    if (ConnectionKindOf(name) == ConnectionKind::LocalNetwork)
    {
        const String machine = ToLower(PropertyText(ConnectionPropertiesOf(name), L"MACHINE"));
        return FileSystemPath::Append(root, FileSystemPath::SafeComponent(ReplaceAll(machine, L".", L"_")));
    }
    const String mapping = FileSystemPath::Append(root, HostKeyOf(ServiceUrlOf(name)));
    if (FileSystemPath::IsDirectory(mapping))
        File::DeleteDirectory(mapping);
    return MappedFolder(mapping, root);
}

} // namespace

String ServiceCacheFolder(IServerObjectName* name)
{
    const std::lock_guard lock(CacheInfoFile::Lock());
    const String root = CacheRootFolder();
    ThrowIfFailed(File::CreateDirectories(root));
    const String host = HostFolder(name, root);
    ThrowIfFailed(File::CreateDirectoriesUnder(host, root));
    const String serviceKey = FileSystemPath::SafeComponent(Get(name, &IServerObjectName::get_Name));
    return MappedFolder(FileSystemPath::Append(host, serviceKey), root);
}

std::recursive_mutex& CacheInfoFile::Lock() noexcept
{
    static std::recursive_mutex lock;
    return lock;
}

String CacheInfoFile::PathIn(TextView folder)
{
    return FileSystemPath::Append(folder, L"binaries");
}

std::optional<CacheInfoFile> CacheInfoFile::Read(TextView path)
{
    const std::lock_guard lock(Lock());
    Bytes bytes;
    if (FAILED(File::Read(path, bytes)))
        return std::nullopt;

    CacheInfoFile file;
    const auto stream = CreateObjectStream(CreateMemoryStream(std::move(bytes)));
    StreamReader in(stream);
    // A newer version of the library, which may share the cache root, adds its fields after these and still draws
    // from its file.
    const bool newer = in.Read<short>() > newestQuorvelVersion;
    in >> file.mapName >> file.capabilities >> file.mapServerInfo >> file.tileCacheInfo >> file.imageReturnKind;
    in >> file.hasMapCache >> file.hasMultiLayerCache >> file.serviceProperties >> file.legendInfos;
    if (in && file.mapServerInfo)
        return newer ? std::nullopt : std::optional(std::move(file));
    File::Delete(path);
    return std::nullopt;
}

HRESULT CacheInfoFile::Write(TextView path, bool replace) const
{
    const std::lock_guard lock(Lock());
    const auto memory = CreateMemoryStream();
    const auto stream = CreateObjectStream(memory);
    StreamWriter out(stream);
    if (!out.WriteVersion(quorvelSaveVersions))
        return out.Result();
    out << mapName << capabilities << mapServerInfo << tileCacheInfo << imageReturnKind;
    out << hasMapCache << hasMultiLayerCache << serviceProperties << legendInfos;
    RETURN_IF_FAILED(out.Result());
    RETURN_IF_FAILED(replace ? File::Write(path, BytesOf(memory)) : File::WriteNew(path, BytesOf(memory)));
    return S_OK;
}

ConnectionKind ConnectionKindOf(IServerObjectName* name)
{
    ConnectionKind kind = ConnectionKind::Internet;
    if (const auto connection = TryGet(name, &IServerObjectName::get_ConnectionName))
        connection->get_ConnectionKind(&kind);
    return kind;
}

String ServiceUrlOf(IServerObjectName* name)
{
    const String own = TryGet(name, &IServerObjectName::get_URL);
    return own.empty() ? PropertyText(ConnectionPropertiesOf(name), L"URL") : own;
}

String WithoutPassword(TextView url)
{
    const size_t scheme = url.find(L"://");
    const size_t start = scheme == TextView::npos ? 0 : scheme + 3;
    const TextView authority = url.substr(start, url.find(L'/', start) - start);
    const size_t colon = authority.find(L':');
    const size_t at = authority.rfind(L'@');
    if (at == TextView::npos || colon > at)
        return url;
    return Concat(url.substr(0, start + colon), url.substr(start + at));
}
