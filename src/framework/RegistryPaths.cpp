#include "framework/RegistryPaths.h"

namespace
{

// Whether the path starts with the key names of "start", whole.
bool StartsWithKeys(TextView path, TextView start) noexcept
{
    return StartsWithNoCase(path, start) && (path.size() == start.size() || path[start.size()] == L'\\');
}

template <class Operation>
auto OnMappedPath(HKEY root, TextView path, Operation operation)
{
    const auto mapped = MapRegistryPath(path, TOLMSxS::GetCurrentInstallation());
    auto result = operation(root, mapped.value_or(path));
    if (!result && mapped && root == HKEY_LOCAL_MACHINE)
        result = operation(HKEY_CURRENT_USER, *mapped);
    return result;
}

} // namespace

std::optional<String> MapRegistryPath(TextView path, const TOLMSxS::Installation& installation)
{
    const TextView prefix = path.starts_with(L'\\') ? L"\\SOFTWARE\\TOLM" : L"SOFTWARE\\TOLM";
    if (!StartsWithKeys(path, prefix))
        return std::nullopt;

    const String name = installation.product + installation.version;
    const String inserted = name.empty() ? name : Concat(L'\\', name);
    const TextView rest = path.substr(prefix.size());
    if (!name.empty() && StartsWithKeys(rest, inserted))
        return std::nullopt;
    return Concat(path.substr(0, prefix.size()), inserted, rest);
}

RegistryKey RegOpenKeyMapped(HKEY root, TextView path, REGSAM access)
{
    return OnMappedPath(root, path, [&](HKEY key, TextView mapped) { return RegistryKey::Open(key, mapped, access); });
}

RegistryKey RegCreateKeyMapped(HKEY root, TextView path)
{
    return OnMappedPath(root, path, [](HKEY key, TextView mapped) { return RegistryKey::Create(key, mapped); });
}

bool RegDeleteKeyMapped(HKEY root, TextView path)
{
    return OnMappedPath(root, path, [](HKEY key, const String& mapped) {
        return RegDeleteTreeW(key, mapped.c_str()) == ERROR_SUCCESS;
    });
}
