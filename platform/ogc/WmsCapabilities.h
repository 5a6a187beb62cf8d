// What a WMS service says of itself, and the requests that follow from it.
#pragma once

#include "platform/Geometry.h"
#include "platform/Xml.h"

#include <map>

// A layer of the service. What it inherits is looked up through its parent.
struct WmsLayerInfo
{
    std::shared_ptr<const WmsLayerInfo> parent;
    // Empty for a group that cannot be asked for.
    String name;
    String title;
    // As the service spells them, in its order.
    std::vector<String> systems;
    // Easting first, by EPSG code.
    std::map<long, WKSEnvelope> boxes;
    std::optional<WKSEnvelope> geographicBox;
    double fixedWidth = 0;
    double fixedHeight = 0;

    // The service's text for the system; empty when the layer is not offered in it.
    String SystemText(ISpatialReference* reference) const;
    // Nothing when no box can be brought into that system.
    std::optional<WKSEnvelope> ExtentIn(ISpatialReference* reference) const;
};

struct WmsLayerTree
{
    std::shared_ptr<const WmsLayerInfo> info;
    std::vector<WmsLayerTree> children;
};

struct WmsCapabilities
{
    String version;
    String title;
    String getMapUrl;
    std::vector<String> formats;
    // Without the branches that hold nothing to ask for.
    std::vector<WmsLayerTree> layers;

    // From 1.3.0 on, "CRS" takes the place of "SRS", and coordinates come in the order of their system.
    bool HasOrderedAxes() const noexcept { return version >= L"1.3"; }
    // The offered format for "png" or "jpeg"; empty when there is none.
    String FormatFor(TextView kind) const;
};

// Throws, with the reason.
WmsCapabilities FetchWmsCapabilities(IPropertySet* connection);

struct WmsMapRequest
{
    std::vector<String> layers;
    String system;
    WKSEnvelope box;
    long width = 0;
    long height = 0;
    String format;
    std::optional<COLORREF> background;
};

String GetMapUrl(const WmsCapabilities& service, const WmsMapRequest& request);
