// Connecting the layer to its provider, and building what draws the tiles.
#include "tiled/InternetTiledLayer.h"

#include "platform/Files.h"
#include "tilecache/CacheFolders.h"
#include "tiled/InternetTiledLayerName.h"

using FileSystemPath::Append;
using FileSystemPath::SafeComponent;

HRESULT InternetTiledLayer::Connect(IInternetLayerProvider* provider, long id) noexcept
{
    if (!provider)
        return E_POINTER;
    // Checked before anything changes, so an id that the provider does not list costs the layer
    // nothing.
    RETURN_IF_FAILED(CheckProviderLayer(provider, id));
    return ConnectTo(provider, id);
}

// A connection that fails leaves the layer showing, and its document holding, what they did before.
HRESULT InternetTiledLayer::ConnectTo(ComPtr<IInternetLayerProvider> provider, long id) noexcept
try
{
    // InitFromProvider works on provider_ and layerId_, so the new pair must be in place before it
    // runs. The old pair is held for the way back.
    ComPtr<IInternetLayerProvider> previousProvider = std::exchange(provider_, std::move(provider));
    const long previousId = std::exchange(layerId_, id);
    // PrepareCacheFolder may turn Permanent into Temporary for the new provider, so the mode has
    // to be restored too.
    const CacheMode previousMode = cacheMode_;
    const HRESULT result = InitFromProvider();
    if (SUCCEEDED(result))
        return result;

    // The set-up replaced what draws the tiles before it failed.
    ComPtr<IErrorInfo> reason;
    // Taken now because the second set-up may leave an error of its own; it is put back at the
    // end, so that the caller reads why the new connection failed.
    GetErrorInfo(0, &reason);
    provider_ = std::move(previousProvider);
    layerId_ = previousId;
    cacheMode_ = previousMode;
    // Setting up again rebuilds the drawing for the old pair. With no pair to return to, the
    // half-built drawing is dropped. Either way the caller gets the first failure, not the outcome
    // of this step.
    if (provider_)
        InitFromProvider();
    else
        drawing_ = {};
    SetErrorInfo(0, reason.Get());
    return result;
}
CATCH_RETURN()

HRESULT InternetTiledLayer::get_LayerID(long* id) noexcept
{
    RETURN_IF_FAILED(Answer(id, layerId_));
    // The id is written in both cases, so E_FAIL comes together with noProviderLayer.
    return layerId_ == noProviderLayer ? E_FAIL : S_OK;
}

HRESULT InternetTiledLayer::InitFromProvider() noexcept
try
{
    // Stays false until the drawing is complete, so a failure on the way keeps Draw away from a
    // half-built one.
    valid_ = false;
    if (!provider_ || layerId_ == noProviderLayer)
        return E_FAIL;

    // The order matters. ReadLayerProperties takes the tile reference from the cacheInfo_ that
    // ReadTilingScheme fills, PrepareCacheFolder needs cacheKey_ and cacheInfo_, and BuildDrawing
    // needs the folder and the extents.
    CheckAccess();
    ReadTilingScheme();
    ReadLayerProperties();
    String folder;
    RETURN_IF_FAILED(PrepareCacheFolder(folder));

    // A description that the layer already holds, for example from its document, wins over the
    // provider's.
    if (description_.empty())
        description_ = TryGet(provider_, &IInternetLayerProvider::get_Description);
    BString copyright;
    provider_->get_CopyrightText(layerId_, &copyright);
    SetCopyrightText(copyright);

    BuildDrawing(folder);
    dirty_ = true;
    valid_ = true;
    // The set-up has taken in the provider's present state. With the flag still up, the next
    // RefreshIfProviderChanged would build everything again.
    if (const auto impl = ProviderImpl())
        impl->put_HasChanged(VARIANT_FALSE);
    return S_OK;
}
CATCH_RETURN()

void InternetTiledLayer::RefreshIfProviderChanged() noexcept
{
    if (const auto impl = ProviderImpl(); TryGet(impl, &IInternetLayerProviderImpl::get_HasChanged))
    {
        // Lowered before the set-up, so that one which fails is not repeated on each draw or
        // property call until the flag is raised again.
        impl->put_HasChanged(VARIANT_FALSE);
        InitFromProvider();
    }
}

void InternetTiledLayer::CheckAccess() const
{
    VARIANT_BOOL accessible = VARIANT_TRUE;
    // With accessChecked_ set the provider is not asked, and accessible keeps its starting value.
    if (!accessChecked_)
        provider_->get_IsAccessible(layerId_, &accessible);
    if (!accessible)
        throw ComFailure{Fail(E_ACCESSDENIED, L"The tile service needs a sign-in or a key")};
}

void InternetTiledLayer::ReadTilingScheme()
{
    ComPtr<ITilingScheme> scheme;
    ThrowIfFailed(provider_->get_TilingScheme(layerId_, &scheme));
    if (!scheme)
        throw ComFailure{Fail(E_FAIL, L"The tile provider has no tiling scheme")};
    if (const auto withOptions = As<ITilingSchemeOptions>(scheme))
        if (const auto options = Get(withOptions, &ITilingSchemeOptions::get_StorageOptions))
            options->put_Shared(VARIANT_TRUE);

    cacheInfo_ = Get(scheme, &ITilingScheme::get_TileCacheInfo);
    imageInfo_ = Get(scheme, &ITilingScheme::get_TileImageInfo);
    // The tile reference, the grid test and the cache are all taken from cacheInfo_, so a scheme
    // without it ends the set-up here.
    ThrowIfFailed(cacheInfo_ ? S_OK : E_FAIL);
}

void InternetTiledLayer::ReadLayerProperties()
{
    const String server = TryGet(provider_, &IInternetLayerProvider::get_ServerURL);
    BString layerName;
    ThrowIfFailed(provider_->get_LayerName(layerId_, &layerName));
    // Server and layer name both go in: layer Roads of server S gives S_Roads as the text behind
    // the key, which sets it apart from other layers of S.
    cacheKey_ = CacheKeyOf(Concat(server, L'_', layerName.View()));

    ThrowIfFailed(provider_->get_ResamplingType(layerId_, &resamplingType_));
    tileSpatialReference_ = Get(cacheInfo_, &ITileCacheInfo::get_SpatialReference);
    ThrowIfFailed(provider_->get_FullExtent(layerId_, &fullExtent_));
    ThrowIfFailed(provider_->get_InitialExtent(layerId_, &initialExtent_));
    // get_LayerExtent needs an initial extent, so the full one stands in. Both members then point
    // to one envelope, which is why users clone it before projecting.
    if (!initialExtent_)
        initialExtent_ = fullExtent_;
}

// ROOT\KEY[_CULTURE]\NAME. The culture and the name come from documents and servers, and the path may later be deleted.
HRESULT InternetTiledLayer::PrepareCacheFolder(String& folder) noexcept
try
{
    const auto impl = ProviderImpl();
    const String culture = TryGet(impl, &IInternetLayerProviderImpl::get_Culture);
    const String name = TryGet(impl, &IInternetLayerProviderImpl::get_CacheFolderName);
    // Key K with culture fr gives K_fr, and without a culture K, so tiles in different languages
    // stay apart. SafeComponent is applied after joining, so that both parts pass through it.
    const String keyFolder =
        Append(CacheRootFolder(), SafeComponent(culture.empty() ? cacheKey_ : Format(L"%s_%s", cacheKey_, culture)));
    folder = Append(keyFolder, name.empty() ? String(info.name) : SafeComponent(name));

    const auto describe = [&] {
        return WriteDescriptionFiles({.folder = folder, .cacheInfo = cacheInfo_, .imageInfo = imageInfo_});
    };
    // Tiles of another grid would be drawn in the wrong place, and older documents may still want them. Another host
    // may describe the folder for its grid a moment before this one does.
    if (!HoldsAnotherGrid(folder, cacheInfo_))
        RETURN_IF_FAILED(describe());
    if (HoldsAnotherGrid(folder, cacheInfo_))
    {
        // NAME becomes NAME_DIGEST beside the first folder, so both grids keep their tiles. The
        // caller gets the longer path through folder and must build the cache there.
        folder += Concat(L'_', GridDigest(cacheInfo_));
        // The name vouches for this folder's grid, so a description that differs is only damaged.
        if (HoldsAnotherGrid(folder, cacheInfo_))
            File::Delete(Append(folder, schemeFileName));
        RETURN_IF_FAILED(describe());
    }

    // The mode may come from a document or from the time of another provider, so the test in
    // put_CacheMode is not enough.
    if (cacheMode_ == CacheMode::Permanent && !AllowsPermanentCache())
        cacheMode_ = CacheMode::Temporary;
    if (cacheMode_ == CacheMode::Temporary)
        RETURN_IF_FAILED(MakeCacheFolderTemporary(keyFolder));
    return S_OK;
}
CATCH_RETURN()

bool InternetTiledLayer::AllowsPermanentCache() const noexcept
{
    // Permanent caching is allowed unless the provider denies it; without ProviderImpl there is
    // nothing to ask.
    VARIANT_BOOL allowed = VARIANT_TRUE;
    if (const auto impl = ProviderImpl())
        impl->get_AllowPermanentCache(&allowed);
    return allowed != VARIANT_FALSE;
}

void InternetTiledLayer::BuildDrawing(const String& folder)
{
    // The cache and the dataset come first, because ApplyTileClip works on the dataset and
    // ReplaceReader hands the cache to the reader.
    const TileCacheDescription description{folder, ComputeExtent(), cacheInfo_, imageInfo_};
    drawing_.CreateCache(description);
    drawing_.CreateDataset(description, tileSpatialReference_, CanReuseCachedInfo(accessOption_));

    VARIANT_BOOL transparent = VARIANT_FALSE;
    if (const auto impl = ProviderImpl())
    {
        ApplyTileClip();
        ThrowIfFailed(impl->get_IsTransparent(layerId_, &transparent));
    }
    ReplaceReader();

    drawing_.CreateRenderer(Append(folder, schemeFileName));
    // The setters are called with the layer's own values to pass them on to the drawing that has
    // just been built.
    put_Transparency(transparency_);
    put_ResamplingType(resamplingType_);

    ThrowIfFailed(provider_->get_LayerObject(layerId_, &color_));
    // Alpha takes the place of a transparent colour: color_ counts only when the provider does not
    // report transparency, and without color_ an empty variant is passed.
    if (transparent == VARIANT_TRUE)
    {
        drawing_.UseAlpha();
        drawing_.SetTransparentColor(Variant(true));
    }
    else
        drawing_.SetTransparentColor(color_ ? Variant(Get(color_, &IColor::get_RGB)) : Variant());
}

void InternetTiledLayer::ApplyTileClip()
{
    RECT clip{};
    VARIANT_BOOL use = VARIANT_FALSE;
    // ProviderImpl is used untested here, so call this only where it is known to exist, as
    // BuildDrawing does.
    ThrowIfFailed(ProviderImpl()->GetTileClip(layerId_, &clip.left, &clip.top, &clip.right, &clip.bottom, &use));
    if (use == VARIANT_TRUE)
        ThrowIfFailed(drawing_.Dataset()->SetTileClip(clip.left, clip.top, clip.right, clip.bottom));
}

void InternetTiledLayer::ReplaceReader()
{
    const auto parser = As<IInternetURLParser>(provider_);
    ThrowIfFailed(parser ? S_OK : E_FAIL);
    const auto reader = Create<IInternetTileReader>(CLSID_InternetTileReader);
    // The reader is given the cache mode at Init. A later change of mode therefore raises
    // readerDirty_, and DrawTiles comes back here for a new reader.
    ThrowIfFailed(reader->Init(BString(cacheKey_), drawing_.Cache(), parser, layerId_,
                               ToVariantBool(cacheMode_ != CacheMode::None)));
    drawing_.SetReader(reader);
    // Lowered last, so that a throw above leaves the flag as it was and a reader already marked
    // stale is tried again at the next draw.
    readerDirty_ = false;
}

ComPtr<IEnvelope> InternetTiledLayer::ComputeExtent() const
{
    // A layer that has read no extent yet gets null and no error; extents without bounds do raise
    // one.
    if (!fullExtent_)
        return nullptr;
    IEnvelope* const source = BoundsOf(fullExtent_) ? fullExtent_ : initialExtent_;
    if (!BoundsOf(source))
        throw ComFailure{Fail(E_FAIL, L"The tile provider's layer has no extent")};

    const auto extent = CloneAs<IEnvelope>(source);
    // Projects in two steps, into the grid's reference and from there into the output one.
    ThrowIfFailed(extent->Project(tileSpatialReference_));
    ThrowIfFailed(extent->Project(outputSpatialReference_));
    return extent;
}
