#pragma once

#include "module/ClassMap.h"

// Both stop at the first row that fails.
HRESULT ClassMapRegister(std::span<const ClassMapEntry> classes) noexcept;
HRESULT ClassMapUnregister(std::span<const ClassMapEntry> classes) noexcept;
