#include "ReplicaNotes.h"

namespace
{

constexpr TextView replicaNoteExtension = L".replica";

// The service address in a note that no process holds open.
std::optional<String> ReadAbandonedNote(TextView path)
{
    const UniqueHandle file =
        OwnHandle(CreateFileW(String(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    std::string text(2048, '\0');
    DWORD read = 0;
    if (!file || !ReadFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &read, nullptr))
        return std::nullopt;
    return FromUtf8(std::string_view(text).substr(0, read));
}

} // namespace

ReplicaNote::ReplicaNote(TextView folder, TextView serviceUrl, TextView name)
{
    if (folder.empty())
        return;
    path_ = FileSystemPath::Append(folder, Concat(name, replicaNoteExtension));
    file_ =
        OwnHandle(CreateFileW(path_.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr, CREATE_NEW, 0, nullptr));
    const std::string text = ToUtf8(serviceUrl);
    DWORD written = 0;
    if (!file_ || !WriteFile(file_.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr))
        throw ComFailure{Fail(LastErrorResult(), Format(L"cannot write %s", path_))};
}

void ReplicaNote::Drop()
{
    if (!file_)
        return;
    // Between a close and a delete, another take offline would take the note for abandoned, and have the service forget
    // the replica that is now in use.
    FILE_DISPOSITION_INFO disposition{TRUE};
    const bool deleted = SetFileInformationByHandle(file_.get(), FileDispositionInfo, &disposition, sizeof disposition);
    file_.reset();
    if (!deleted)
        File::Delete(path_);
}

void ReleaseAbandonedReplicas(TextView folder, TextView serviceUrl, IServiceReplicas* server) noexcept
try
{
    const auto admin = As<IServiceReplicasAdmin>(server);
    for (const String& entry : folder.empty() || !admin ? std::vector<String>() : File::List(folder))
    {
        const String path = FileSystemPath::Append(folder, entry);
        if (!entry.ends_with(replicaNoteExtension) || ReadAbandonedNote(path) != serviceUrl)
            continue;
        const String name = entry.substr(0, entry.size() - replicaNoteExtension.size());
        if (SUCCEEDED(admin->UnregisterReplica(BString(name))))
            File::Delete(path);
    }
}
catch (...)
{
    // The take offline is done; the notes wait for the next one.
}
