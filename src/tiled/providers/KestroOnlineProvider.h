/*
 * Declares the imagery provider, which adds just a service name and a custom URL to the state of
 * its base. Neither has a part in the tile URLs, whose host is fixed.
 */
#pragma once

#include "tiled/providers/PublicProvider.h"

// The hosted world imagery, read straight from the service's tile cache.
class KestroOnlineProvider final : public PublicProvider
{
public:
    static constexpr ClassInfo info{L"KestroOnlineProvider", CLSID_KestroOnlineProvider};
    KestroOnlineProvider();

    HRESULT get_ServerURL(BSTR* url) noexcept override
    {
        return Answer(url, customUrl_.empty() ? serverText_ : customUrl_);
    }
    HRESULT get_LayerName(long id, BSTR* name) noexcept override;
    HRESULT get_CopyrightText(long id, BSTR* text) noexcept override;
    HRESULT get_CacheFolderName(BSTR* name) noexcept override;
    HRESULT put_ServiceName(BSTR name) noexcept override { return Store(serviceName_, name); }
    HRESULT put_CustomURL(BSTR url) noexcept override { return Store(customUrl_, url); }

    HRESULT Save(IStream* stream, BOOL clearDirty) noexcept override;
    HRESULT Load(IStream* stream) noexcept override;

private:
    String TileUrl(const TileAddress& tile, long id) override;
    // Keeps the levels of the scheme unchanged.
    bool AdaptLevels(long, std::vector<TileLevel>&) const override { return true; }
    // Accepts any id; TileUrl is what turns away layers without tiles, by an empty URL.
    HRESULT CheckLayer(long) const noexcept override { return S_OK; }

    // Both only name the cache folder.
    String serviceName_;
    // Save writes neither of the two, so they do not survive in a document.
    String customUrl_;
};
