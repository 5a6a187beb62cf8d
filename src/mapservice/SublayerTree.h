// One level of the sublayer tree, and how it follows the layers of the service.
#pragma once

#include "plexa/MapService.h"

class MapServerSublayerBase;
using Sublayers = std::vector<ComPtr<MapServerSublayerBase>>;

// What a sublayer is made from.
struct SublayerSource
{
    IQuorvel* parent = nullptr;
    ComPtr<IArray> layerInfos;
    String capabilities;
    ComPtr<IMapServer> server;
    String mapName;
};

// The children of a layer or of a group. A child that leaves, hidden or not, is detached from the layer together with
// all below it, as the host may keep it for longer than the layer lives.
class SublayerTree
{
public:
    SublayerTree();
    SublayerTree(const SublayerTree&) = delete;
    ~SublayerTree();

    const Sublayers& Shown() const noexcept { return shown_; }
    const Sublayers& All() const noexcept { return all_; }
    // The shown children and theirs, each before its own.
    Sublayers ShownDescendants() const;

    HRESULT GetCount(long* count) const noexcept;
    HRESULT GetLayer(long index, ILayer** layer) const noexcept;
    HRESULT SetVisibleSublayers(VARIANT_BOOL show, ILongArray* ids) noexcept;

    // Makes the children those of these layers: one that exists is kept as it is, the others are created.
    void Rebuild(std::span<const long> layerIds, const SublayerSource& source);
    // The hidden ids stay.
    void Clear() noexcept;

    // Only the shown children are saved.
    void SaveChildren(StreamWriter& out) const noexcept;
    void LoadChildren(StreamReader& in);
    void SaveHiddenIds(StreamWriter& out) const noexcept { out << hiddenIds_; }
    void SetHiddenIds(std::vector<long> ids);

private:
    void Replace(Sublayers children);
    void RemoveHiddenIds();

    Sublayers all_;
    Sublayers shown_;
    std::vector<long> hiddenIds_;
};

// A count below 1 gives an empty list.
std::vector<long> ReadLongArray(StreamReader& in);

// Null when there is no such thing.
ComPtr<IArray> LayerInfosOf(IUnknown* mapServerInfo);
ComPtr<IServerLayerInfo> FindLayerInfo(IArray* layerInfos, long layerId);

std::vector<long> TopLevelLayerIds(IArray* layerInfos);
// The layers that a group lists, without those that would keep the tree from being one.
std::vector<long> GroupLayerIds(IArray* layerInfos, IServerLayerInfo* group);
