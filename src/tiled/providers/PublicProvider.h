#pragma once

#include "platform/TiledRaster.h"
#include "plexa/ClassIds.h"
#include "tilecache/TileReaderBase.h"
#include "tiled/providers/ProviderBase.h"

#include <atomic>

struct ProviderLayer
{
    long id;
    // In the string table; 0 for none.
    UINT nameId;
    std::optional<long> resamplingType;
    bool transparent;
    const wchar_t* tileFormat;
};

// The fixed facts about a public tile service.
struct PublicService
{
    const wchar_t* name;
    TextView host;
    const wchar_t* schemeFile;
    const wchar_t* cacheFolderName;
    long firstDocumentVersion;
    std::span<const ProviderLayer> layers;
};

// A provider whose layers are fixed and whose tiling scheme is installed with the library.
class PublicProvider : public Extends<ProviderBase, IDocumentVersionSupport>
{
public:
    // Keeps a reference to both arguments.
    PublicProvider(const ClassInfo& info, const PublicService& service);

    HRESULT get_LayerName(long id, BSTR* name) noexcept override;
    HRESULT get_ResamplingType(long id, long* type) noexcept override;
    HRESULT get_TilingScheme(long id, ITilingScheme** scheme) noexcept override;
    HRESULT get_FullExtent(long id, IEnvelope** extent) noexcept override;
    HRESULT get_LayerObject(long id, IColor** color) noexcept override;
    HRESULT get_CopyrightText(long id, BSTR* text) noexcept override;

    HRESULT get_IsTransparent(long id, VARIANT_BOOL* transparent) noexcept override;
    HRESULT GetTileClip(long id, long*, long*, long*, long*, VARIANT_BOOL* use) noexcept override;
    HRESULT get_CacheFolderName(BSTR* name) noexcept override { return Answer(name, service_.cacheFolderName); }

    HRESULT GetTileURL(long row, long column, long level, long id, BSTR* url) noexcept override;

    HRESULT Save(IStream* stream, BOOL clearDirty) noexcept override;
    HRESULT Load(IStream* stream) noexcept override;
    HRESULT get_SupportsDocumentVersion(long version, VARIANT_BOOL* supported) noexcept override;
    HRESULT GetObjectForDocumentVersion(long, IUnknown** substitute) noexcept override { return ClearOut(substitute); }

protected:
    // Empty for a tile that does not exist. May throw.
    virtual String TileUrl(const TileAddress& tile, long id) = 0;
    // Takes out the levels that the layer does not have. False when the installed scheme is of no use.
    virtual bool AdaptLevels(long id, std::vector<TileLevel>& levels) const = 0;
    virtual HRESULT CheckLayer(long id) const noexcept { return FindLayer(id) ? S_OK : E_INVALIDARG; }

    const ProviderLayer* FindLayer(long id) const noexcept;
    StreamWriter& SaveSharedFields(StreamWriter& out) const noexcept;
    StreamReader& LoadSharedFields(StreamReader& in) noexcept;

    // Made for the first layer that asks, and handed out for all.
    ComPtr<ITilingScheme> scheme_;

private:
    // Clears the out value, then checks the id.
    template <class T>
    HRESULT Begin(long id, T* out) const noexcept
    {
        RETURN_IF_FAILED(ClearOut(out));
        return CheckLayer(id);
    }

    const PublicService& service_;
};

// One digit a level, from the top: the digit for "column bit + 2 * row bit". Empty for a level that cannot be.
String QuadtreePath(const TileAddress& tile, TextView digits);

// Gives 0, 1, ..., count - 1, 0, ...: spreads the requests over a service's servers.
class ServerRotation
{
public:
    explicit constexpr ServerRotation(int count) noexcept : count_(count) {}
    // The renderer asks for tile addresses on several threads at once.
    int Next() noexcept
    {
        int current = next_;
        while (!next_.compare_exchange_weak(current, (current + 1) % count_))
        {
        }
        return current;
    }

private:
    const int count_;
    std::atomic<int> next_ = 0;
};
