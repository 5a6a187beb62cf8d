// The tile URL templates of the Bing imagery sets, and who supplied their images.
#pragma once

#include "platform/Geometry.h"

#include <array>

class BingUrlTemplate
{
public:
    // The placeholders are "{subdomain}", "{quadkey}", "{culture}" and "{token}", in this order; any may be missing.
    explicit BingUrlTemplate(TextView text);

    // Takes the placeholders' values in the same order.
    String Fill(const std::array<TextView, 4>& values) const;

private:
    // The text before each placeholder, and whether that placeholder is there.
    std::array<std::pair<String, bool>, 4> pieces_;
};

struct ImagerySupplier
{
    struct Coverage
    {
        long lowestZoom;
        long highestZoom;
        WKSEnvelope degrees;
    };

    String attribution;
    std::vector<Coverage> coverage;
};

// None when the metadata service does not answer.
std::vector<ImagerySupplier> FetchImagerySuppliers(TextView imagerySet, TextView token, TextView language);

long ZoomOfScale(double scale) noexcept;

// The attribution of each supplier that covers some of the box at that zoom, each followed by a space.
String AttributionFor(std::span<const ImagerySupplier> suppliers, const WKSEnvelope& degrees, long zoom);
