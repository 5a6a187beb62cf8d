#include "LocalNames.h"

#include "framework/RegistryPaths.h"
#include "platform/FileGeodatabase.h"
#include "platform/Files.h"

namespace
{

String EnsureFolder(TextView parent, TextView name)
{
    String folder = FileSystemPath::Append(parent, name);
    if (!CreateDirectoryW(folder.c_str(), nullptr) && !FileSystemPath::IsDirectory(folder))
        Refuse(Format(L"cannot make the folder %s", folder));
    return folder;
}

String LocalCopiesFolder()
{
    const auto settings = RegOpenKeyMapped(HKEY_CURRENT_USER, L"Software\\TOLM\\Dorvan\\Settings");
    if (const auto configured = settings.ReadText(L"CreateLocalCopyPath"); configured && !configured->empty())
        return *configured;
    ThrowIfFailed(File::CreateDirectories(DocumentsFolder()));
    return EnsureFolder(EnsureFolder(DocumentsFolder(), L"Kestro"), L"FeatureServiceLocalEdits");
}

String GetTempDirectory()
{
    for (const TextView name : {L"TEMP", L"TMP"})
        if (String folder = EnvironmentVariable(name); !folder.empty())
            return folder;
    return L"c:";
}

} // namespace

String LocalCopyFolder(ILayer* groupLayer)
{
    // The name is the server's, and must not lead anywhere.
    const String service = FileSystemPath::SafeComponent(ReplaceAll(Get(groupLayer, &ILayer::get_Name), L"\\", L"_"));
    return EnsureFolder(LocalCopiesFolder(), service);
}

ComPtr<IWorkspace> CreateLocalCopyWorkspace(ILayer* groupLayer)
{
    const String folder = LocalCopyFolder(groupLayer);
    const String name = Concat(L"fs", NewUniqueText());

    const auto properties = Create<IPropertySet>(CLSID_PropertySet);
    ThrowIfFailed(SetProperty(properties, L"DATABASE", FileSystemPath::Append(folder, Concat(name, L".gdb"))));
    const auto factory = Create<IWorkspaceFactory>(CLSID_FileGeodatabaseWorkspaceFactory);
    ComPtr<IWorkspaceName> made;
    ThrowIfFailed(factory->Create(BString(folder), BString(name), properties, nullptr, &made));
    ComPtr<IWorkspace> workspace;
    ThrowIfFailed(factory->Open(properties, nullptr, &workspace));
    return workspace;
}

String MakeLocalClassName(const ServiceMember& member, IWorkspace* workspace)
{
    const String id = member.ServiceId();
    const auto checker = Create<IFieldChecker>(CLSID_FieldChecker);
    ThrowIfFailed(checker->putref_ValidateWorkspace(workspace));
    BString name;
    long error = 0;
    if (FAILED(checker->ValidateTableName(BString(member.Name()), &name, &error)))
        return Concat(L"fs_table_", id);
    // A geodatabase keeps such names for its own tables.
    return StartsWithNoCase(name, L"GDB_") ? Concat(L"_", name.View(), L"_", id) : Concat(name.View(), id);
}

String MakeReplicaName()
{
    return Concat(L"M", NewUniqueText());
}

String MakeTempFolderPath()
{
    return Concat(FileSystemPath::Append(TemporaryFolder(), NewUniqueText()), L"\\");
}

String MakeUniqueFilePath(TextView folder, TextView baseName, TextView extension)
{
    String existing = folder;
    while (!existing.empty() && !FileSystemPath::IsDirectory(existing))
    {
        const String parent = FileSystemPath::Parent(existing);
        existing = parent.size() < existing.size() ? parent : String();
    }

    const String stem = FileSystemPath::Append(existing.empty() ? GetTempDirectory() : existing, baseName);
    const auto withExtension = [&](TextView path) {
        return extension.empty() ? String(path) : Concat(path, L".", extension);
    };
    String path = withExtension(stem);
    for (long counter = 2; FileSystemPath::Exists(path); ++counter)
        path = withExtension(Format(L"%s_%d", stem, counter));
    return path;
}

String MakeWorkspaceConnectionString(IServerObjectName2* name)
{
    const auto connection = Require<IServerConnectionProgID>(Get(name, &IServerObjectName::get_ConnectionName));
    return Format(L"%s;ProgID=%s", Get(name, &IServerObjectName2::get_Capabilities),
                  Get(connection, &IServerConnectionProgID::get_ProgID));
}
