/*
 * Joins a raster name with an optional tile reader and extent, and offers metadata for the dataset
 * that it names. Save and Load carry the base name with reader_ and extent_, which is all the
 * state that a later Open starts from.
 */
#pragma once

#include "framework/Unknown.h"
#include "platform/RasterName.h"
#include "plexa/ClassIds.h"
#include "plexa/Tiled.h"

// Stands for the raster dataset whose pixels are the tiles of a cache folder.
class CacheRasterDatasetName final
    : public Extends<BasicRasterName<Unknown>, ICacheRasterDatasetName, IMetadata, IMetadataEdit,
                     SavedFromDocumentVersion<4, IDocumentVersionSupportGEN>, INativeTypeInfo>
{
public:
    static constexpr ClassInfo info{L"CacheRasterDatasetName", CLSID_CacheRasterDatasetName};
    CacheRasterDatasetName() : Extends(info) {}

    HRESULT Open(IUnknown** dataset) noexcept override;

    HRESULT get_TileReader(ITileReader** reader) noexcept override { return Answer(reader, reader_); }
    // Set the reader before Open: a dataset that is already open keeps the one it was given.
    HRESULT putref_TileReader(ITileReader* reader) noexcept override { return Store(reader_, reader); }
    HRESULT get_Extent(IEnvelope** extent) noexcept override { return Answer(extent, extent_); }
    HRESULT putref_Extent(IEnvelope* extent) noexcept override { return Store(extent_, extent); }

    HRESULT get_Metadata(IPropertySet** metadata) noexcept override;
    HRESULT put_Metadata(IPropertySet* metadata) noexcept override;
    HRESULT Synchronize(long action, long interval) noexcept override;
    HRESULT get_CanEditMetadata(VARIANT_BOOL* canEdit) noexcept override;
    HRESULT get_NativeType(INativeType** type) noexcept override;

    HRESULT Save(IStream* stream, BOOL clearDirty) noexcept override;
    HRESULT Load(IStream* stream) noexcept override;

private:
    // Throws instead of returning null when the workspace cannot be opened or made.
    ComPtr<IUnknown> OpenWorkspace();
    // May rewrite the workspace path and datasetName_, so no folder derived from them should be
    // kept across this call.
    void KeepUnderCacheRoot();
    // Who keeps the dataset's metadata: a database does, else the dataset's own full name.
    ComPtr<IUnknown> MetadataKeeper();
    bool IsInDatabase() const noexcept;

    // May be null; Open then creates a map tile reader for that one call.
    ComPtr<ITileReader> reader_;
    // May be null; Open then reads the extent from a file in the cache folder.
    ComPtr<IEnvelope> extent_;
};
