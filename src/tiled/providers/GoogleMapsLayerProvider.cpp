/*
 * Provides the street, satellite, overlay and terrain tiles of Google Maps. The layer table and
 * service record configure the shared base, while the version numbers are read from an installed
 * file once, at construction, and then go into the tile URLs. Satellite tiles are addressed by a
 * quadtree path, the others by column, row and a zoom that counts backwards.
 */
#include "tiled/providers/GoogleMapsLayerProvider.h"

#include "platform/Xml.h"
#include "tiled/TilingSchemes.h"
#include "tiled/providers/ServiceHosts.h"

#include <algorithm>

namespace
{

constexpr long street = 0;
constexpr long satellite = 1;
constexpr long streetOverlay = 3;
constexpr long terrain = 5;

constexpr ProviderLayer layers[] = {
    {street, IDS_STREET, Resampling::Discrete, false, L"PNG"},
    {satellite, IDS_AERIAL, Resampling::Bilinear, false, L"JPEG"},
    {streetOverlay, IDS_STREET_TRANSPARENT, Resampling::Discrete, true, L"PNG32"},
    {terrain, IDS_TERRAIN, std::nullopt, false, L"*"},
};
constexpr PublicService service{L"Google Maps", ServiceHosts::google, mercatorSchemeFile, L"GoogleMaps", 3, layers};

// The maps count their zoom up from this level, and have none deeper.
constexpr long deepestMapLevel = 17;
constexpr size_t imageryLevels = 20;

// Among the siblings of the current element.
HRESULT SeekXmlElement(IXMLReader* reader, TextView name)
{
    // The current element is tried first, then all siblings from the first one on, so the order of
    // the elements in the file does not matter. The search ends with the reader's failure when no
    // sibling is left.
    const auto isThere = [&] { return TextView(Get(reader, &IXMLReader::get_LocalName)) == name; };
    if (isThere())
        return S_OK;
    RETURN_IF_FAILED(reader->FirstElement());
    while (!isThere())
        RETURN_IF_FAILED(reader->NextElement());
    return S_OK;
}

void ReadVersion(IXMLReader* reader, TextView name, long& version)
{
    if (SUCCEEDED(SeekXmlElement(reader, name)))
        if (const long value = TryGet(reader, &IXMLReader::ReadInteger))
            version = value;
}

} // namespace

GoogleMapsVersions GoogleMapsVersions::Read(TextView path)
try
{
    GoogleMapsVersions versions;
    const auto reader = OpenXmlFile(path);
    reader->OpenElement();
    ReadVersion(reader, L"SatelliteServerVersion", versions.satellite);
    // Opening this element moves the reader down to its children, so whatever is sought on the
    // outer level has to be read before.
    if (SUCCEEDED(SeekXmlElement(reader, L"RoadDataServerVersion")) && SUCCEEDED(reader->OpenElement()))
    {
        ReadVersion(reader, L"MajorVersion", versions.mapMajor);
        ReadVersion(reader, L"MinorVersion", versions.mapMinor);
    }
    return versions;
}
catch (const ComFailure&)
{
    // Numbers that were already read are dropped too, which leaves the built-in set of 25, 2 and
    // 69.
    return {};
}

GoogleMapsLayerProvider::GoogleMapsLayerProvider()
    : PublicProvider(info, service), versions_(GoogleMapsVersions::Read(TilingSchemePath(L"GoogleMapsVersions.xml")))
{
    description_ = Format(L"This layer contains data from the Google Maps system. Its use implies agreement with the "
                          L"Google Maps terms of use (https://%s).",
                          ServiceHosts::google);
    copyrightText_ = Format(L"Data \u00A9 Google and its suppliers (https://%s)", ServiceHosts::google);
}

String GoogleMapsLayerProvider::TileUrl(const TileAddress& tile, long id)
{
    if (!FindLayer(id))
        return {};
    const int server = servers_.Next();
    if (id == satellite)
        return Format(L"http://%s/kh?n=404&v=%d&t=t%s", ServiceHosts::googleImagery, versions_.satellite,
                      QuadtreePath(tile, L"qrts"));

    const TextView style = id == terrain ? L"p" : id == streetOverlay ? L"t" : L"";
    // The zoom runs against the level: level 0 asks for 17, level 3 for 14, level 17 for 0, and
    // deeper levels are held at 0.
    return Format(L"http://%s/mt?n=404&v=w%d%s.%d&x=%ld&y=%ld&zoom=%d", Format(ServiceHosts::googleMapTiles, server),
                  versions_.mapMajor, style, versions_.mapMinor, tile.column, tile.row,
                  std::max(0LL + deepestMapLevel - tile.level, 0LL));
}

bool GoogleMapsLayerProvider::AdaptLevels(long id, std::vector<TileLevel>& levels) const
{
    // Of 20 levels the last two go, which leaves 0 to 17. The size check keeps both iterators
    // within the list; shorter lists stay as they are.
    if (id != satellite && levels.size() >= imageryLevels)
        levels.erase(levels.begin() + deepestMapLevel + 1, levels.begin() + imageryLevels);
    return true;
}
