#include "framework/RegistryPaths.h"

namespace
{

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
