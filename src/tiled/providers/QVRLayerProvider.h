#pragma once

#include "platform/Qvr.h"
#include "plexa/ClassIds.h"
#include "tiled/providers/SourceLayerProvider.h"

// Draws a service of the older internet map server as tiles. For each tile it posts the map's request with the tile's
// envelope, and the server answers with the address of the image that it drew.
class QVRLayerProvider final : public SourceLayerProvider
{
public:
    static constexpr ClassInfo info{L"QVRLayerProvider", CLSID_QVRLayerProvider};
    QVRLayerProvider();

    HRESULT SetupFromLayer(ILayer* source) noexcept override;
    HRESULT get_SourceLayer(ILayer** source) noexcept override { return source ? Answer(source, sourceLayer_) : S_OK; }

    HRESULT get_InitialExtent(long, IEnvelope** extent) noexcept override { return Answer(extent, initialExtent_); }
    HRESULT get_CacheFolderName(BSTR* name) noexcept override { return Answer(name, L"QVR"); }

    HRESULT Save(IStream* stream, BOOL clearDirty) noexcept override;
    HRESULT Load(IStream* stream) noexcept override;

private:
    String ChooseTileFormat() override;
    bool HasRequest() const override { return !requestXml_.empty() || mapDescription_; }
    HRESULT TileURL(const WKSEnvelope& tile, BSTR* url) override;
    bool IsOpaque() const;

    void TakeConnection(IQVRConnection* connection);
    HRESULT AskMapDescription(const WKSEnvelope& tile, BSTR* url);
    HRESULT RequestImage(const WKSEnvelope& tile, BSTR* url);

    String serviceName_;
    String requestXml_;
    String formatText_;
    ComPtr<IQVRMapDescription> mapDescription_;
    ComPtr<IEnvelope> initialExtent_;
};
