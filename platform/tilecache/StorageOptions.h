#pragma once

#include "core/Component.h"
#include "platform/TileCache.h"

class StorageOptions final : public Component<ITileStorageOptions>
{
public:
    HRESULT get_Shared(VARIANT_BOOL* shared) noexcept override { return Answer(shared, shared_); }
    HRESULT put_Shared(VARIANT_BOOL shared) noexcept override { return Store(shared_, shared); }

private:
    bool shared_ = false;
};
