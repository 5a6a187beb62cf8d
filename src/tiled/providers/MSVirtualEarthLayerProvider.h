#pragma once

#include "platform/Layer.h"
#include "tiled/providers/BingImagery.h"
#include "tiled/providers/PublicProvider.h"

// Bing Maps. Its tiles need the host's key, or else a token from the hosted sign-in service.
class MSVirtualEarthLayerProvider final : public Extends<PublicProvider, ILayerAttribution>
{
public:
    static constexpr ClassInfo info{L"MSVirtualEarthLayerProvider", CLSID_MSVirtualEarthLayerProvider};
    MSVirtualEarthLayerProvider();

    HRESULT get_IsAccessible(long id, VARIANT_BOOL* accessible) noexcept override;
    HRESULT ClearCredentials() noexcept override;
    HRESULT get_IsSecure(VARIANT_BOOL* secure) noexcept override { return Answer(secure, true); }
    HRESULT get_Culture(BSTR* culture) noexcept override { return Answer(culture, culture_); }
    HRESULT put_Culture(BSTR culture) noexcept override { return Store(culture_, culture); }
    HRESULT put_SaveCulture(VARIANT_BOOL save) noexcept override { return Store(saveCulture_, save == VARIANT_TRUE); }
    HRESULT put_Key(BSTR key) noexcept override;
    HRESULT put_URLTemplate(BSTR urlTemplate) noexcept override { return Store(urlTemplate_, urlTemplate); }
    HRESULT get_BaseURL(BSTR* url) noexcept override;

    HRESULT get_AttributionText(IEnvelope* extent, double scale, long id, BSTR* text) noexcept override;

    HRESULT Save(IStream* stream, BOOL clearDirty) noexcept override;
    HRESULT Load(IStream* stream) noexcept override;

private:
    static constexpr size_t layerCount = 3;

    String TileUrl(const TileAddress& tile, long id) override;
    bool AdaptLevels(long id, std::vector<TileLevel>& levels) const override;

    // All four only inside the sign-in's gate.
    HRESULT ObtainTemplate(long id) noexcept;
    // Throws when no access can be had.
    void RenewAccess(long id);
    bool RefreshToken();
    void ForgetAccess() noexcept;
    bool HasExpired() const noexcept;

    ServerRotation servers_{4};
    String key_;
    String urlTemplate_;
    String culture_;
    bool saveCulture_ = false;

    // The key, or the token that stands in for it until its expiry, in seconds since 1970.
    String token_;
    long long tokenExpiry_ = 0;
    String baseText_;

    // By layer id, each obtained when first needed.
    std::array<std::optional<BingUrlTemplate>, layerCount> templates_;
    std::array<std::optional<std::vector<ImagerySupplier>>, layerCount> suppliers_;
};
