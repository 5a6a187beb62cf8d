#pragma once

#include "platform/Json.h"
#include "platform/Layer.h"

class MapServerRESTLayer;
class MapServerRESTSubLayer;

// What the visible leaves of a tree contribute to an export request.
struct LayerSelection
{
    // "2,3"
    String showList;
    // "2:POP > 10;3:..." up to version 10.0 of the service, the members of a JSON object after that.
    String layerDefs;
};

inline constexpr double lastVersionWithPlainLayerDefs = 10.0;

// Mix-in: the children of a REST layer or of one of its groups. Whatever a service or a document says, they form a
// tree of bounded depth: a sublayer that already has its place is not taken into another group.
class MapServerRESTSubLayerCollection : public ICompositeLayer2
{
public:
    using Interface = ICompositeLayer2;
    using SubLayers = std::vector<ComPtr<MapServerRESTSubLayer>>;

    HRESULT get_Count(long* count) noexcept override;
    HRESULT get_Layer(long index, ILayer** layer) noexcept override;
    HRESULT get_CompositeFlag(VARIANT_BOOL* flag) noexcept override { return Answer(flag, compositeFlag_); }
    HRESULT put_CompositeFlag(VARIANT_BOOL flag) noexcept override { return Store(compositeFlag_, flag); }

protected:
    MapServerRESTSubLayerCollection();
    ~MapServerRESTSubLayerCollection();

    // Runs whenever the children are wanted and there are none. May throw.
    virtual void BuildChildren() = 0;
    // A copy, as the host may change the layer while they are walked.
    SubLayers Children();
    void BuildTree();
    void ReleaseChildren() noexcept;

    // Null for an id that the service does not describe or that cannot stand here.
    MapServerRESTSubLayer* AddSubLayer(MapServerRESTLayer& owner, long layerId);

    ComPtr<IJSONArray> CollectDynamicLayers();
    void CollectLayerTimeOptions(IJSONObject* target);
    void BuildLayerDefs(LayerSelection& selection, double serviceVersion);

    // A count, then the children that have been built. Old streams hold them without their class identifiers.
    // Loading gives their number.
    void SaveSubLayers(StreamWriter& out) const;
    long LoadSubLayers(StreamReader& in, MapServerRESTLayer* owner, bool withClassIds);

private:
    static constexpr int deepestNesting = 32;

    bool Place(MapServerRESTSubLayer& child);
    void SetParentRecursive(MapServerRESTLayer* owner, int depth);

    SubLayers children_;
    VARIANT_BOOL compositeFlag_ = VARIANT_FALSE;
    // 0 for the layer, and for a sublayer that has no place yet.
    int depth_ = 0;
    bool loadingChildren_ = false;
};
