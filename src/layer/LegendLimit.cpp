#include "layer/LegendLimit.h"

#include "framework/RegistryPaths.h"

long MaximumLegendCount()
{
    static const long limit = [] {
        constexpr DWORD usualLimit = 100;
        constexpr TextView name = L"Maximum Legend Count";
        const RegistryKey settings = RegCreateKeyMapped(HKEY_CURRENT_USER, L"Software\\TOLM\\Dorvan\\Server\\Quorvel");
        const auto stored = settings.ReadNumber(name);
        if (!stored)
            settings.WriteNumber(name, usualLimit);
        return static_cast<long>(std::min<DWORD>(stored.value_or(usualLimit), LONG_MAX));
    }();
    return limit;
}
