/*
 * Keeps the children of a layer or group, builds them on first use, and walks the tree to gather
 * what requests need. The walks start from Children(), which returns a copy, and skip a hidden
 * child with everything below it. Place is the one door into children_, for built and for loaded
 * children, and keeps the tree free of loops and bounded in depth. After loading,
 * SetParentRecursive hands the owner to the whole branch and counts the depths again.
 */
#include "rest/MapServerRESTSubLayerCollection.h"

#include "rest/MapServerRESTLayer.h"
#include "rest/MapServerRESTSubLayer.h"

namespace
{

void AppendItem(String& list, wchar_t separator, TextView item)
{
    if (!list.empty())
        list += separator;
    list += item;
}

} // namespace

MapServerRESTSubLayerCollection::MapServerRESTSubLayerCollection() = default;

MapServerRESTSubLayerCollection::~MapServerRESTSubLayerCollection() = default;

HRESULT MapServerRESTSubLayerCollection::get_Count(long* count) noexcept
try
{
    RETURN_IF_FAILED(ClearOut(count));
    if (children_.empty())
        BuildChildren();
    return Answer(count, children_.size());
}
CATCH_RETURN()

HRESULT MapServerRESTSubLayerCollection::get_Layer(long index, ILayer** layer) noexcept
{
    RETURN_IF_FAILED(ClearOut(layer));
    long count = 0;
    // A negative index is refused before get_Count, which might have to build the children.
    RETURN_IF_FAILED(index < 0 ? E_INVALIDARG : get_Count(&count));
    return index < count ? Answer(layer, children_[index]) : E_INVALIDARG;
}

MapServerRESTSubLayerCollection::SubLayers MapServerRESTSubLayerCollection::Children()
{
    if (children_.empty())
        BuildChildren();
    return children_;
}

void MapServerRESTSubLayerCollection::BuildTree()
{
    for (const auto& child : Children())
        child->BuildTree();
}

void MapServerRESTSubLayerCollection::ReleaseChildren() noexcept
{
    // The list is emptied first and the children are let go at the end of the scope, so code that
    // runs while they end finds no half-cleared list.
    const SubLayers released = std::exchange(children_, {});
}

MapServerRESTSubLayer* MapServerRESTSubLayerCollection::AddSubLayer(MapServerRESTLayer& owner, long layerId)
{
    MapServerRESTSubLayer* child = owner.CreateSubLayer(layerId);
    return child && Place(*child) ? child : nullptr;
}

bool MapServerRESTSubLayerCollection::Place(MapServerRESTSubLayer& child)
{
    MapServerRESTSubLayerCollection& placed = child;
    // Refuses a child that already has a place, one that is still loading its own children and so
    // may be an ancestor, the collection itself, and any child below depth 32. The layer's
    // children have depth 1.
    if (placed.depth_ != 0 || placed.loadingChildren_ || std::addressof(placed) == this || depth_ >= deepestNesting)
        return false;
    children_.emplace_back(std::addressof(child));
    placed.depth_ = depth_ + 1;
    return true;
}

ComPtr<IJSONArray> MapServerRESTSubLayerCollection::CollectDynamicLayers()
{
    auto descriptions = Json::NewArray();
    for (const auto& child : Children())
    {
        // Only direct children are looked at. One without a web map description is left out, not
        // sent as null.
        if (child->IsVisible() && child->WebMapLayer())
            ThrowIfFailed(descriptions->AddJSONObject(child->WebMapLayer()));
    }
    return descriptions;
}

void MapServerRESTSubLayerCollection::CollectLayerTimeOptions(IJSONObject* target)
{
    for (const auto& child : Children())
    {
        if (child->IsVisible())
            child->CollectOwnTimeOptions(target);
    }
}

// Gathers the visible leaves. If layers 2 and 3 are visible and only 2 has the expression POP >
// 10, showList becomes 2,3 and layerDefs 2:POP > 10 for version 10.0, or "2":"POP > 10" after
// that, still without the enclosing braces.
void MapServerRESTSubLayerCollection::BuildLayerDefs(LayerSelection& selection, double serviceVersion)
{
    for (const auto& child : Children())
    {
        if (!child->IsVisible())
            continue;
        // Must come before the test below: the call builds the child's children, and only then
        // does an empty list mean a leaf. A group whose children are all hidden adds nothing.
        child->BuildLayerDefs(selection, serviceVersion);
        if (!child->children_.empty())
            continue;

        const long id = child->LayerId();
        const String& expression = child->DefinitionExpression();
        AppendItem(selection.showList, L',', Format(L"%ld", id));
        if (expression.empty())
            continue;
        if (serviceVersion <= lastVersionWithPlainLayerDefs)
            AppendItem(selection.layerDefs, L';', Format(L"%ld:%s", id, expression));
        else
            AppendItem(selection.layerDefs, L',', Format(L"\"%ld\":%s", id, Json::Quote(expression)));
    }
}

void MapServerRESTSubLayerCollection::SaveSubLayers(StreamWriter& out) const
{
    // Reads children_ directly instead of Children(), so saving never builds children that nobody
    // has asked for.
    out << static_cast<long>(children_.size());
    for (const auto& child : children_)
        out << static_cast<IMapServerRESTSubLayerImpl*>(child);
}

long MapServerRESTSubLayerCollection::LoadSubLayers(StreamReader& in, MapServerRESTLayer* owner, bool withClassIds)
{
    ReleaseChildren();
    // Guards against a stream in which a group turns up inside itself: Place refuses a collection
    // while this is set.
    loadingChildren_ = true;
    for (long count = in.ReadCount(); count > 0 && in; --count)
    {
        const ComPtr<MapServerRESTSubLayer> child =
            withClassIds ? OwnObject<MapServerRESTSubLayer, IMapServerRESTSubLayerImpl>(in.Read<ComPtr<IUnknown>>())
                         : Make<MapServerRESTSubLayer>();
        const bool placed = child && Place(*child);
        // A child with a class identifier has been read whole by now, so an unplaced one can be
        // left out and reading goes on. Without identifiers its data still lies ahead in the
        // stream, so there is no way past it and loading fails. Such a child is placed before its
        // Load, which lets nested groups count their depth from it.
        if (!child || (!placed && !withClassIds))
            in.Check(E_FAIL);
        else if (!withClassIds)
            in.Check(child->Load(in.Stream()));
    }
    loadingChildren_ = false;
    // A sublayer just made by a stream has no parent yet and passes null, so the nested calls skip
    // this and the outermost one with an owner does the whole branch.
    if (owner)
        SetParentRecursive(owner, depth_);
    return static_cast<long>(children_.size());
}

void MapServerRESTSubLayerCollection::SetParentRecursive(MapServerRESTLayer* owner, int depth)
{
    depth_ = depth;
    // Children read with class identifiers were placed before their group had its own depth, so
    // the limit is applied again here with the true depth.
    if (depth >= deepestNesting)
        ReleaseChildren();
    for (const auto& child : children_)
    {
        child->putref_ParentLayer(owner);
        child->SetParentRecursive(owner, depth + 1);
    }
}
