#pragma once

#include "tiled/providers/PublicProvider.h"

// The numbers that the tile URLs carry.
struct GoogleMapsVersions
{
    // What the file does not give, or gives as 0, keeps its built-in number.
    static GoogleMapsVersions Read(TextView path);

    long satellite = 25;
    long mapMajor = 2;
    long mapMinor = 69;
    bool operator==(const GoogleMapsVersions&) const = default;
};

class GoogleMapsLayerProvider final : public PublicProvider
{
public:
    static constexpr ClassInfo info{L"GoogleMapsLayerProvider", CLSID_GoogleMapsLayerProvider};
    GoogleMapsLayerProvider();

private:
    String TileUrl(const TileAddress& tile, long id) override;
    bool AdaptLevels(long id, std::vector<TileLevel>& levels) const override;

    ServerRotation servers_{4};
    const GoogleMapsVersions versions_;
};
