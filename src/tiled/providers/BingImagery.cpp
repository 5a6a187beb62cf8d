/*
 * Cuts a tile URL template into fixed pieces once, so that each tile only needs them joined with
 * its values. It also asks the metadata service which suppliers cover which areas and zooms, and
 * picks from that list the credits for a box on the map. Only the fetch uses the network; its
 * result is plain data that AttributionFor can search again and again.
 */
#include "tiled/providers/BingImagery.h"

#include "platform/Net.h"
#include "tiled/providers/ServiceHosts.h"

#include <algorithm>

namespace
{

// The constructor searches in this order and goes on behind each find, so a placeholder that
// stands before one listed earlier stays in the URL as plain text.
constexpr TextView placeholders[] = {L"{subdomain}", L"{quadkey}", L"{culture}", L"{token}"};

constexpr long deepestZoom = 23;
// Below the first scale the zoom is the deepest; it falls by one at each.
constexpr double zoomBounds[] = {70.53,       141.06,      282.12,      564.25,      1128.504,   2257.0,
                                 4514.001,    9028.0,      18055.99,    36111.98,    72223.96,   144447.93,
                                 288895.85,   577791.71,   1155583.42,  2311166.84,  4622333.68, 9244667.36,
                                 18489334.72, 36978669.43, 73957338.86, 147914677.73};

std::optional<ImagerySupplier::Coverage> ReadCoverage(IJSONObject* area)
{
    const auto lowest = Json::Long(area, L"zoomMin");
    const auto highest = Json::Long(area, L"zoomMax");
    std::vector<double> box;
    for (const Variant& value : Json::Values(Json::Array(area, L"bbox")))
        if (const auto number = NumberOf(value))
            box.push_back(*number);
    // The size check keeps the four indexes below in range. A box of 10, 20, 30, 40 becomes x from
    // 20 to 40 and y from 10 to 30.
    if (!lowest || !highest || box.size() < 4)
        return {};
    // South, west, north, east.
    return ImagerySupplier::Coverage{*lowest, *highest, {box[1], box[0], box[3], box[2]}};
}

void ReadSuppliers(IJSONObject* resource, std::vector<ImagerySupplier>& suppliers)
{
    for (IJSONObject* provider : Json::Objects(Json::Array(resource, L"imageryProviders")))
        if (const auto attribution = Json::Text(provider, L"attribution"))
        {
            // Stored before its areas are read: a supplier without a usable area stays in the list
            // but matches no box.
            suppliers.push_back({*attribution});
            for (IJSONObject* area : Json::Objects(Json::Array(provider, L"coverageAreas")))
                if (const auto coverage = ReadCoverage(area))
                    suppliers.back().coverage.push_back(*coverage);
        }
}

} // namespace

BingUrlTemplate::BingUrlTemplate(TextView text)
{
    // "a{quadkey}b{token}" leaves the pieces "", "a", "" and "b", of which the second and the
    // fourth are marked as present.
    for (size_t index = 0; index < pieces_.size(); ++index)
        if (const size_t position = FindNoCase(text, placeholders[index]); position != TextView::npos)
        {
            pieces_[index] = {text.substr(0, position), true};
            text.remove_prefix(position + placeholders[index].size());
        }
    // The token ends the URL; without one, the rest of the template does.
    if (!pieces_.back().second)
        pieces_.back().first = text;
}

String BingUrlTemplate::Fill(const std::array<TextView, 4>& values) const
{
    String url;
    // A missing placeholder has an empty piece, unless it is the token, and its value is ignored.
    for (size_t index = 0; index < pieces_.size(); ++index)
        (url += pieces_[index].first) += pieces_[index].second ? values[index] : TextView();
    return url;
}

std::vector<ImagerySupplier> FetchImagerySuppliers(TextView imagerySet, TextView token, TextView language)
{
    const auto parameters = Json::NewObject();
    Json::Set(parameters, L"c", language);
    Json::Set(parameters, L"incl", L"ImageryProviders");
    Json::Set(parameters, L"key", token);
    const BString url(Format(L"http://%s/REST/v1/Imagery/Metadata/%s", ServiceHosts::bingMetadata, imagerySet));
    ComPtr<IJSONObject> answer;
    Create<IServiceRequest>(CLSID_ServiceConnection)->SendJSON(url, parameters, &answer);

    std::vector<ImagerySupplier> suppliers;
    for (IJSONObject* set : Json::Objects(Json::Array(answer, L"resourceSets")))
        if (const auto resources = Json::Objects(Json::Array(set, L"resources")); !resources.empty())
            ReadSuppliers(resources.front(), suppliers);
    return suppliers;
}

// Counts the bounds that are not above the scale, for which the table must stay in ascending
// order. A scale of 70 passes none and gives 23, 70.53 gives 22, 5000 passes seven and gives 16,
// and anything beyond the last bound gives 1.
long ZoomOfScale(double scale) noexcept
{
    return deepestZoom - static_cast<long>(std::ranges::upper_bound(zoomBounds, scale) - zoomBounds);
}

String AttributionFor(std::span<const ImagerySupplier> suppliers, const WKSEnvelope& degrees, long zoom)
{
    const auto covers = [&](const ImagerySupplier::Coverage& area) {
        return area.lowestZoom <= zoom && zoom <= area.highestZoom && Intersection(area.degrees, degrees);
    };
    String text;
    // One matching area is enough, so a supplier is named once however many of its areas meet the
    // box.
    for (const ImagerySupplier& supplier : suppliers)
        if (std::ranges::any_of(supplier.coverage, covers))
            (text += supplier.attribution) += L' ';
    return text;
}
