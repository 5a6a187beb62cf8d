/*
 * Declares the Yahoo! Maps provider, which takes its general behaviour from PublicProvider and
 * overrides the image clip, the tile addresses and the choice of levels.
 */
#pragma once

#include "tiled/providers/PublicProvider.h"

class YahooMapsLayerProvider final : public PublicProvider
{
public:
    static constexpr ClassInfo info{L"YahooMapsLayerProvider", CLSID_YahooMapsLayerProvider};
    YahooMapsLayerProvider();

    HRESULT GetTileClip(long id, long* left, long* top, long* right, long* bottom, VARIANT_BOOL* use) noexcept override;

private:
    String TileUrl(const TileAddress& tile, long id) override;
    bool AdaptLevels(long id, std::vector<TileLevel>& levels) const override;
};
