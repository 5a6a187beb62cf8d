#include "layer/LegendLimit.h"

#include "framework/RegistryPaths.h"

namespace
{

constexpr TextView settingsKey = L"Software\\TOLM\\Dorvan\\Server\\Quorvel";
constexpr TextView limitName = L"Maximum Legend Count";
constexpr DWORD usualLimit = 100;

long LimitOf(std::optional<DWORD> stored)
{
    return static_cast<long>(std::min<DWORD>(stored.value_or(usualLimit), LONG_MAX));
}

} // namespace

long MapServiceLegendLimit()
{
    static const long limit = [] {
        const RegistryKey settings = RegCreateKeyMapped(HKEY_CURRENT_USER, settingsKey);
        const auto stored = settings.ReadNumber(limitName);
        if (!stored)
            settings.WriteNumber(limitName, usualLimit);
        return LimitOf(stored);
    }();
    return limit;
}

long RestLegendLimit()
{
    static const long limit = LimitOf(RegOpenKeyMapped(HKEY_CURRENT_USER, settingsKey).ReadNumber(limitName));
    return limit;
}
