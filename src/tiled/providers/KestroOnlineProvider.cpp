/*
 * Serves a single layer of world imagery by naming the files of the hosted tile cache directly.
 * For that layer it answers with a name of its own, and otherwise leans on the shared base. Its
 * saved form is a version and three fields of the base.
 */
#include "tiled/providers/KestroOnlineProvider.h"

#include "tiled/TilingSchemes.h"
#include "tiled/providers/ServiceHosts.h"

namespace
{

constexpr long street = 0;
constexpr long imagery = 1;

constexpr ProviderLayer layers[] = {
    {street, IDS_STREET, Resampling::Discrete, false, L"PNG"},
    {imagery, 0, Resampling::Bilinear, false, L"JPEG"},
};
constexpr PublicService service{
    L"Kestro Online", ServiceHosts::hostedTiles, hostedSchemeFile, L"TOLM_Imagery", 4, layers};

constexpr short streamVersion = 1;
constexpr short saveVersions[] = {notSaved, notSaved, notSaved, streamVersion, streamVersion, streamVersion};

} // namespace

KestroOnlineProvider::KestroOnlineProvider() : PublicProvider(info, service)
{
    // The street layer has a name but no tiles.
    layerIds_ = {imagery};
    description_ = Format(L"This layer contains data from Kestro Online (https://%s).", ServiceHosts::maker);
}

HRESULT KestroOnlineProvider::get_LayerName(long id, BSTR* name) noexcept
{
    return id == imagery ? Answer(name, L"v92_tolm_imagery_mapserver") : PublicProvider::get_LayerName(id, name);
}

HRESULT KestroOnlineProvider::get_CopyrightText(long, BSTR* text) noexcept
try
{
    // The id is not looked at, so the text is the same for all layers.
    return Answer(text, Format(L"Imagery \u00A9 TOLM and its suppliers (https://%s)", ServiceHosts::maker));
}
CATCH_RETURN()

HRESULT KestroOnlineProvider::get_CacheFolderName(BSTR* name) noexcept
{
    return serviceName_.empty() ? PublicProvider::get_CacheFolderName(name) : Answer(name, serviceName_);
}

String KestroOnlineProvider::TileUrl(const TileAddress& tile, long id)
{
    if (id != imagery)
        return {};
    // The level has two decimal digits, row and column eight hexadecimal ones: level 5, row 10,
    // column 255 ends in L05/R0000000a/C000000ff.jpg. The casts are there because %x takes
    // unsigned values.
    return Format(L"http://%s/cache_im/Kestro_Imagery/Layers/_alllayers/L%02d/R%08x/C%08x.jpg",
                  ServiceHosts::hostedTiles, tile.level, static_cast<unsigned long>(tile.row),
                  static_cast<unsigned long>(tile.column));
}

HRESULT KestroOnlineProvider::Save(IStream* stream, BOOL clearDirty) noexcept
{
    StreamWriter out(stream, clearDirty);
    // Load reads the fields in this same order, so the two must change together. Without a written
    // version no field may follow.
    if (out.WriteVersion(saveVersions))
        out << name_ << serverText_ << scheme_;
    return out.Result();
}

HRESULT KestroOnlineProvider::Load(IStream* stream) noexcept
{
    StreamReader in(stream);
    const short version = in.ReadVersion(streamVersion);
    // Another version sets the failure before the fields are read, and Result hands it to the
    // caller.
    in.Check(version == streamVersion ? S_OK : E_FAIL) >> name_ >> serverText_ >> scheme_;
    return in.Result();
}
