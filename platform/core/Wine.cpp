#include "core/Wine.h"

#include <windows.h>

bool RunsUnderWine() noexcept
{
    static const bool wine = GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
    return wine;
}
