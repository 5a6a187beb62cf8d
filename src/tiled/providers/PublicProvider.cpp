#include "tiled/providers/PublicProvider.h"

#include "tiled/TilingSchemes.h"

#include <algorithm>

namespace
{

constexpr short streamVersion = 1;
constexpr long deepestLevel = 31;

} // namespace

PublicProvider::PublicProvider(const ClassInfo& info, const PublicService& service) : Extends(info), service_(service)
{
    name_ = service.name;
    serverText_ = service.host;
    for (const ProviderLayer& layer : service.layers)
        layerIds_.push_back(layer.id);
}

const ProviderLayer* PublicProvider::FindLayer(long id) const noexcept
{
    const auto found = std::ranges::find(service_.layers, id, &ProviderLayer::id);
    return found == service_.layers.end() ? nullptr : &*found;
}

HRESULT PublicProvider::get_LayerName(long id, BSTR* name) noexcept
try
{
    RETURN_IF_FAILED(Begin(id, name));
    const ProviderLayer* layer = FindLayer(id);
    return layer && layer->nameId ? Answer(name, LoadText(layer->nameId)) : S_FALSE;
}
CATCH_RETURN()

HRESULT PublicProvider::get_ResamplingType(long id, long* type) noexcept
{
    RETURN_IF_FAILED(type ? CheckLayer(id) : E_POINTER);
    const ProviderLayer* layer = FindLayer(id);
    return layer && layer->resamplingType ? Answer(type, *layer->resamplingType) : S_FALSE;
}

HRESULT PublicProvider::get_TilingScheme(long id, ITilingScheme** scheme) noexcept
try
{
    RETURN_IF_FAILED(Begin(id, scheme));
    if (scheme_)
        return Answer(scheme, scheme_);

    ComPtr<ITilingScheme> loaded;
    RETURN_IF_FAILED(LoadTilingScheme(service_.schemeFile, &loaded));
    const auto images = Get(loaded, &ITilingScheme::get_TileImageInfo);
    const auto grid = Get(loaded, &ITilingScheme::get_TileCacheInfo);
    const auto installedLevels = Get(grid, &ITileCacheInfo::get_Levels);
    if (!images || !installedLevels)
        return E_FAIL;

    std::vector<TileLevel> levels = ElementsOf(installedLevels);
    if (!AdaptLevels(id, levels))
        return S_FALSE;
    RETURN_IF_FAILED(grid->putref_Levels(MakeLevelArray(levels)));
    const ProviderLayer* layer = FindLayer(id);
    RETURN_IF_FAILED(images->put_Format(BString(layer ? layer->tileFormat : L"PNG")));
    scheme_ = loaded;
    return Answer(scheme, scheme_);
}
CATCH_RETURN()

HRESULT PublicProvider::get_FullExtent(long id, IEnvelope** extent) noexcept
{
    RETURN_IF_FAILED(Begin(id, extent));
    return GetTilingSchemeExtent(service_.schemeFile, scheme_, extent);
}

HRESULT PublicProvider::get_LayerObject(long id, IColor** color) noexcept
{
    return Begin(id, color);
}

HRESULT PublicProvider::get_CopyrightText(long id, BSTR* text) noexcept
{
    RETURN_IF_FAILED(Begin(id, text));
    return Answer(text, copyrightText_);
}

HRESULT PublicProvider::get_IsTransparent(long id, VARIANT_BOOL* transparent) noexcept
{
    RETURN_IF_FAILED(Begin(id, transparent));
    const ProviderLayer* layer = FindLayer(id);
    return Answer(transparent, layer && layer->transparent);
}

HRESULT PublicProvider::GetTileClip(long id, long*, long*, long*, long*, VARIANT_BOOL* use) noexcept
{
    return Begin(id, use);
}

HRESULT PublicProvider::GetTileURL(long row, long column, long level, long id, BSTR* url) noexcept
try
{
    RETURN_IF_FAILED(ClearOut(url));
    return Answer(url, TileUrl({level, row, column}, id));
}
CATCH_RETURN()

StreamWriter& PublicProvider::SaveSharedFields(StreamWriter& out) const noexcept
{
    return out << name_ << serverText_ << description_ << allowPermanentCache_ << copyrightText_ << scheme_;
}

StreamReader& PublicProvider::LoadSharedFields(StreamReader& in) noexcept
{
    return in >> name_ >> serverText_ >> description_ >> allowPermanentCache_ >> copyrightText_ >> scheme_;
}

HRESULT PublicProvider::Save(IStream* stream, BOOL clearDirty) noexcept
{
    StreamWriter out(stream, clearDirty);
    return SaveSharedFields(out << streamVersion).Result();
}

HRESULT PublicProvider::Load(IStream* stream) noexcept
{
    StreamReader in(stream);
    in.ReadVersion(streamVersion);
    return LoadSharedFields(in).Result();
}

HRESULT PublicProvider::get_SupportsDocumentVersion(long version, VARIANT_BOOL* supported) noexcept
{
    return Answer(supported, version >= service_.firstDocumentVersion);
}

String QuadtreePath(const TileAddress& tile, TextView digits)
{
    String path;
    for (long level = tile.level; level > 0 && level <= deepestLevel; --level)
        path += digits[(tile.column >> (level - 1) & 1) + 2 * (tile.row >> (level - 1) & 1)];
    return path;
}
