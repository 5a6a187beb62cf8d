// What the whole library shares while it is loaded.
#pragma once

#include "platform/Text.h"
#include "resources/ResourceIds.h"

#include <atomic>

inline HMODULE ModuleInstance = nullptr;
// The localized resource module, or the library itself.
inline HMODULE ResourceModule = nullptr;
// Live objects plus server locks.
inline std::atomic<long> ModuleObjectCount = 0;

// A text of the string table.
inline String LoadText(UINT id)
{
    const wchar_t* text = nullptr;
    const int length = LoadStringW(ResourceModule, id, reinterpret_cast<wchar_t*>(&text), 0);
    return length > 0 ? TextView(text, length) : TextView();
}
