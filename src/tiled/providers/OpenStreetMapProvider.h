#pragma once

#include "tiled/providers/PublicProvider.h"

// Tiles under level/column/row paths: the public service's, another server's, or those of a URL template.
class OpenStreetMapProvider final : public Extends<PublicProvider, IWebTiledLayerProviderImpl>
{
public:
    static constexpr ClassInfo info{L"OpenStreetMapProvider", CLSID_OpenStreetMapProvider};
    OpenStreetMapProvider();

    HRESULT get_Name(BSTR* name) noexcept override { return customUrl_.empty() ? Answer(name, name_) : ClearOut(name); }
    HRESULT get_ServerURL(BSTR* url) noexcept override
    {
        return Answer(url, customUrl_.empty() ? serverText_ : customUrl_);
    }
    HRESULT get_LayerName(long id, BSTR* name) noexcept override;
    HRESULT get_ResamplingType(long id, long* type) noexcept override;
    HRESULT get_IsAccessible(long id, VARIANT_BOOL* accessible) noexcept override;
    HRESULT put_CustomURL(BSTR url) noexcept override;
    HRESULT putref_TilingScheme(ITilingScheme* scheme) noexcept override { return Store(scheme_, scheme); }

    HRESULT Save(IStream* stream, BOOL clearDirty) noexcept override;
    HRESULT Load(IStream* stream) noexcept override;

private:
    String TileUrl(const TileAddress& tile, long id) override;
    bool AdaptLevels(long id, std::vector<TileLevel>& levels) const override;

    ServerRotation servers_{3};
    String customUrl_;
};
