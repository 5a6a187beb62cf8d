/*
 * Writes the layer to a document stream and reads it back, and answers which document versions can
 * hold it. Save and Load must keep one field order, and fields added later go behind a test of the
 * stream version. Load ends by setting the layer up from the provider it has just read.
 */
#include "tiled/InternetTiledLayer.h"

namespace
{

constexpr short streamVersion = 2;
// The entries before document version 3 all mean that nothing is written.
constexpr short saveVersions[] = {-3, -2, notSaved, streamVersion, streamVersion};
// Equals the index of the first entry in saveVersions that holds a stream version, so the two have
// to change together.
constexpr long firstDocumentVersion = 3;

} // namespace

HRESULT InternetTiledLayer::Save(IStream* stream, BOOL clearDirty) noexcept
{
    StreamWriter out(stream, clearDirty);
    if (!out.WriteVersion(saveVersions))
        return out.Result();

    out << name_ << cacheKey_ << visible_ << showPointText_ << cacheFlag_ << minimumScale_ << maximumScale_;
    out << transparency_ << contrast_ << brightness_ << effectsFlag_ << color_ << reserved_;
    SaveExtensions(out) << resamplingType_ << storedExtent_ << position_;
    out << provider_ << layerId_ << previousMinimumScale_ << previousMaximumScale_;
    out << description_ << copyrightText_ << accessChecked_ << cacheMode_ << accessOption_;
    return out.Result();
}

HRESULT InternetTiledLayer::Load(IStream* stream) noexcept
{
    StreamReader in(stream);
    const short version = in.ReadVersion(streamVersion);
    RETURN_IF_FAILED(in.Result());

    // Cleared before the first field is read, so a stream that breaks off leaves a layer that Draw
    // skips.
    valid_ = false;
    in >> name_ >> cacheKey_ >> visible_ >> showPointText_ >> cacheFlag_ >> minimumScale_ >> maximumScale_;
    in >> transparency_ >> contrast_ >> brightness_ >> effectsFlag_ >> color_ >> reserved_;
    LoadExtensions(in) >> resamplingType_ >> storedExtent_ >> position_;
    in >> provider_ >> layerId_ >> previousMinimumScale_ >> previousMaximumScale_;
    // A version 1 stream ends with the previous scales; these five fields then keep the values
    // they had.
    if (version > 1)
        in >> description_ >> copyrightText_ >> accessChecked_ >> cacheMode_ >> accessOption_;
    RETURN_IF_FAILED(in.Result());

    // A layer that cannot be set up stays in its document, as one that is not valid.
    InitFromProvider();
    return S_OK;
}

HRESULT InternetTiledLayer::get_SupportsDocumentVersion(long version, VARIANT_BOOL* supported) noexcept
{
    RETURN_IF_FAILED(ClearOut(supported));
    // The provider is written into the layer's stream, so its own answer decides. The version
    // number is compared only when it offers neither interface.
    if (const auto support = As<IDocumentVersionSupport>(provider_))
        return support->get_SupportsDocumentVersion(version, supported);
    if (const auto support = As<IDocumentVersionSupportGEN>(provider_))
        return support->get_SupportsDocumentVersion(version, supported);
    return Answer(supported, version >= firstDocumentVersion);
}

HRESULT InternetTiledLayer::GetObjectForDocumentVersion(long, IUnknown** substitute) noexcept
{
    RETURN_IF_FAILED(ClearOut(substitute));
    return E_NOTIMPL;
}
