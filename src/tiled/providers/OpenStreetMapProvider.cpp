/*
 * Serves the street tiles of OpenStreetMap and a second layer whose URLs come from a template that
 * the host supplies. Both draw on customUrl_: the street layer takes it as the base address in
 * place of the public servers, the other as the whole template. Setting it also rewrites the
 * description, and only the newest stream version stores it.
 */
#include "tiled/providers/OpenStreetMapProvider.h"

#include "platform/Url.h"
#include "tiled/TilingSchemes.h"
#include "tiled/providers/ServiceHosts.h"

namespace
{

constexpr ProviderLayer layers[] = {
    {OpenStreetMapLayer::Street, IDS_STREET, Resampling::Bilinear, false, L"MIXED"},
    {OpenStreetMapLayer::Template, 0, Resampling::Bilinear, true, L"MIXED"},
};
constexpr PublicService service{L"OpenStreetMap", ServiceHosts::openStreetMap, mercatorSchemeFile, L"OSM", 4, layers};

constexpr short versionWithCustomUrl = 2;
constexpr short saveVersions[] = {notSaved, notSaved, notSaved, notSaved, 1, versionWithCustomUrl};
constexpr size_t servedLevels = 19;

// "{level}/{col}/{row}.png" becomes "3/5/2.png" for level 3, column 5, row 2. A template without
// placeholders comes back unchanged, the same for each tile.
String FillTemplate(String url, const TileAddress& tile)
{
    for (const auto& [placeholder, value] :
         {std::pair{L"{level}", tile.level}, {L"{col}", tile.column}, {L"{row}", tile.row}})
        url = ReplaceAll(url, placeholder, Format(L"%d", value));
    return url;
}

} // namespace

OpenStreetMapProvider::OpenStreetMapProvider() : Extends(info, service)
{
    description_ =
        Format(L"This layer contains data from OpenStreetMap (https://www.%s).", ServiceHosts::openStreetMap);
    copyrightText_ = L"\u00A9 OpenStreetMap (and) contributors, CC-BY-SA";
}

HRESULT OpenStreetMapProvider::get_LayerName(long id, BSTR* name) noexcept
{
    return FindLayer(id) ? PublicProvider::get_LayerName(id, name) : AnswerNothing(name);
}

HRESULT OpenStreetMapProvider::get_ResamplingType(long id, long* type) noexcept
{
    // A null pointer still goes to the base, whatever the id. An unknown id with a valid pointer
    // gets S_FALSE, and the value behind it is not written.
    return FindLayer(id) || !type ? PublicProvider::get_ResamplingType(id, type) : S_FALSE;
}

HRESULT OpenStreetMapProvider::get_IsAccessible(long id, VARIANT_BOOL* accessible) noexcept
{
    // No server is asked: a layer that passes the check counts as accessible.
    RETURN_IF_FAILED(accessible ? CheckLayer(id) : E_POINTER);
    return Answer(accessible, true);
}

HRESULT OpenStreetMapProvider::put_CustomURL(BSTR url) noexcept
try
{
    customUrl_ = url;
    // The description is there to be shown, so a user name or password in the URL is left out of
    // it. The URL itself is stored whole, and stays so even if this call fails.
    return put_Description(BString(Concat(LoadText(IDS_CONTAINS_DATA_FROM), WithoutUserInfo(customUrl_))));
}
CATCH_RETURN()

String OpenStreetMapProvider::TileUrl(const TileAddress& tile, long id)
{
    if (id != OpenStreetMapLayer::Street)
        return id == OpenStreetMapLayer::Template ? FillTemplate(customUrl_, tile) : String();

    // The number from the rotation picks the host's letter: 0 gives "a", 2 gives "c". A custom
    // address does without it.
    const wchar_t letter = static_cast<wchar_t>(L'a' + servers_.Next());
    const String base =
        customUrl_.empty() ? Concat(L"http://", letter, L'.', ServiceHosts::openStreetMapTiles) : customUrl_;
    // A base with or without a final slash leads to the same URL: "tiles" and "tiles/" both give
    // "tiles/3/5/2.png" for level 3, column 5, row 2.
    return Format(base.ends_with(L'/') ? L"%s%ld/%ld/%ld.png" : L"%s/%ld/%ld/%ld.png", base, tile.level, tile.column,
                  tile.row);
}

bool OpenStreetMapProvider::AdaptLevels(long, std::vector<TileLevel>& levels) const
{
    // Keeps levels 0 to 18; a list of 19 or fewer stays as it is.
    if (levels.size() > servedLevels)
        levels.erase(levels.begin() + servedLevels);
    return true;
}

HRESULT OpenStreetMapProvider::Save(IStream* stream, BOOL clearDirty) noexcept
{
    StreamWriter out(stream, clearDirty);
    // Each step runs only if the one before it succeeded, so the URL cannot land where the shared
    // fields belong. A version 1 stream ends after those fields.
    if (out.WriteVersion(saveVersions) && SaveSharedFields(out) &&
        out.VersionFrom(saveVersions) >= versionWithCustomUrl)
        out << customUrl_;
    return out.Result();
}

HRESULT OpenStreetMapProvider::Load(IStream* stream) noexcept
{
    // Version 1 holds no URL, and without this an object that is loaded again would keep its
    // former one.
    customUrl_.clear();
    StreamReader in(stream);
    const short version = in.ReadVersion(versionWithCustomUrl);
    // A version of 0 or less sets the failure before the shared fields are read.
    LoadSharedFields(in.Check(version > 0 ? S_OK : E_FAIL));
    if (version >= versionWithCustomUrl)
        in >> customUrl_;
    return in.Result();
}
