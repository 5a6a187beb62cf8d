#pragma once

#include "platform/Wms.h"
#include "plexa/ClassIds.h"
#include "tiled/providers/SourceLayerProvider.h"

// Draws a WMS map as tiles: each tile is the map's own GetMap request with the tile's bounding box.
class WMSLayerProvider final : public SourceLayerProvider
{
public:
    static constexpr ClassInfo info{L"WMSLayerProvider", CLSID_WMSLayerProvider};
    WMSLayerProvider();

    HRESULT SetupFromLayer(ILayer* source) noexcept override;

    HRESULT get_InitialExtent(long, IEnvelope** extent) noexcept override { return ClearOut(extent); }
    HRESULT get_IsTransparent(long, VARIANT_BOOL* transparent) noexcept override { return Answer(transparent, true); }
    HRESULT put_Description(BSTR) noexcept override { return S_OK; }
    HRESULT put_CopyrightText(BSTR) noexcept override { return S_OK; }
    HRESULT get_CacheFolderName(BSTR* name) noexcept override { return Answer(name, L"WMS"); }

    HRESULT Save(IStream* stream, BOOL clearDirty) noexcept override;
    HRESULT Load(IStream* stream) noexcept override;

private:
    String ChooseTileFormat() override;
    bool HasRequest() const override { return !requestUrl_.empty(); }
    HRESULT TileURL(const WKSEnvelope& tile, BSTR* url) override;
    TextView FormatText() const noexcept { return formatCode_ == WMSFormat::Jpeg ? L"jpeg" : L"png"; }

    void ChooseFormat(IWMSMapLayer* layer);
    void ChooseBackgroundColor(IWMSMapLayer* layer);
    void FindFixedTileSize(ILayer* layer);
    HRESULT TakeRequestUrl(IWMSRequestBuilder* builder);

    // Stays empty; it only has its place in the stream.
    String reservedText_;
    // Without its bounding box.
    String requestUrl_;
    long formatCode_ = WMSFormat::Jpeg;
    VARIANT_BOOL axisSwap_ = VARIANT_FALSE;
};
