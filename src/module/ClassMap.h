// The one table of the classes that the library can create.
#pragma once

#include "framework/Unknown.h"

#include <comcat.h>

struct ClassMapEntry
{
    CLSID clsid;
    const wchar_t* className;
    ComPtr<IClassFactory> factory;
    // The host's component categories that the class implements.
    std::vector<CATID> categories;
};

std::span<const ClassMapEntry> ClassMap() noexcept;
