#include "mapservice/SublayerTree.h"

#include "mapservice/MapServerSublayerBase.h"
#include "plexa/ClassIds.h"

namespace
{

constexpr size_t deepestGroup = 24;

bool Holds(std::span<const long> ids, long id)
{
    return std::ranges::find(ids, id) != ids.end();
}

// Only this library's sublayers answer the interface.
ComPtr<MapServerSublayerBase> AsSublayer(IUnknown* object)
{
    return static_cast<MapServerSublayerBase*>(As<IMapServerSublayerImpl>(object).Get());
}

const CLSID& SublayerClassFor(IServerLayerInfo* info, TextView capabilities)
{
    const auto offers = [&](TextView operation) {
        return capabilities.empty() || ContainsNoCase(capabilities, operation);
    };
    const bool query = offers(L"query") && TryGet(info, &IServerLayerInfo::get_AllowsQuery);
    const bool data = offers(L"data") && TryGet(info, &IServerLayerInfo::get_AllowsData);
    if (query)
        return data ? CLSID_MapServerQuerySublayer : CLSID_MapServerIdentifySublayer;
    return data ? CLSID_MapServerFindSublayer : CLSID_MapServerBasicSublayer;
}

ComPtr<MapServerSublayerBase> CreateSublayer(const SublayerSource& source, long layerId)
{
    const auto info = FindLayerInfo(source.layerInfos, layerId);
    ComPtr<IMapServerSublayerImpl> sublayer;
    if (!info || FAILED(Create(SublayerClassFor(info, source.capabilities), &sublayer)))
        return nullptr;
    sublayer->put_ParentLayer(source.parent);
    sublayer->Init(source.layerInfos, layerId, source.server, BString(source.mapName));
    return AsSublayer(sublayer);
}

ComPtr<MapServerSublayerBase> FindSublayerById(const Sublayers& sublayers, long layerId)
{
    const auto found = std::ranges::find(sublayers, layerId, [](const auto& sublayer) { return sublayer->LayerId(); });
    return found == sublayers.end() ? nullptr : *found;
}

long ParentIdOf(IServerLayerInfo* info)
{
    return info ? Get(info, &IServerLayerInfo::get_ParentLayerId) : -1;
}

} // namespace

SublayerTree::SublayerTree() = default;

SublayerTree::~SublayerTree()
{
    Clear();
}

Sublayers SublayerTree::ShownDescendants() const
{
    Sublayers descendants;
    for (const auto& child : shown_)
    {
        descendants.push_back(child);
        std::ranges::move(child->Children().ShownDescendants(), std::back_inserter(descendants));
    }
    return descendants;
}

HRESULT SublayerTree::GetCount(long* count) const noexcept
{
    return Answer(count, shown_.size());
}

HRESULT SublayerTree::GetLayer(long index, ILayer** layer) const noexcept
{
    RETURN_IF_FAILED(ClearOut(layer));
    return index >= 0 && index < std::ssize(shown_) ? Answer(layer, shown_[index].Get()) : E_INVALIDARG;
}

HRESULT SublayerTree::SetVisibleSublayers(VARIANT_BOOL show, ILongArray* ids) noexcept
try
{
    if (!ids)
        return E_POINTER;
    const std::vector<long> listed = ElementsOf(ids);
    for (const long id : listed)
    {
        if (show)
            std::erase(hiddenIds_, id);
        else if (!Holds(hiddenIds_, id))
            hiddenIds_.push_back(id);
    }
    RemoveHiddenIds();
    return listed.empty() ? E_INVALIDARG : S_OK;
}
CATCH_RETURN()

void SublayerTree::Rebuild(std::span<const long> layerIds, const SublayerSource& source)
{
    Sublayers children;
    for (const long id : layerIds)
    {
        const auto existing = FindSublayerById(all_, id);
        if (const auto child = existing ? existing : CreateSublayer(source, id))
            children.push_back(child);
    }
    Replace(std::move(children));
}

void SublayerTree::Clear() noexcept
{
    shown_.clear();
    for (const auto& child : std::exchange(all_, {}))
        child->put_ParentLayer(nullptr);
}

void SublayerTree::SaveChildren(StreamWriter& out) const noexcept
{
    out << static_cast<long>(shown_.size());
    for (const auto& child : shown_)
        out << child->ControllingUnknown();
}

void SublayerTree::LoadChildren(StreamReader& in)
{
    if (!in)
        return;
    const long count = in.Read<long>();
    if (!in)
        throw ComFailure{E_FAIL};

    Sublayers children;
    for (long index = 0; index < count && in; ++index)
    {
        const auto child = AsSublayer(in.Read<ComPtr<ILayer>>());
        if (child && child->ClaimLoaded())
            children.push_back(child);
    }
    Replace(std::move(children));
}

void SublayerTree::SetHiddenIds(std::vector<long> ids)
{
    hiddenIds_ = std::move(ids);
    RemoveHiddenIds();
}

void SublayerTree::Replace(Sublayers children)
{
    for (const auto& child : all_)
    {
        if (std::ranges::find(children, child) == children.end())
            child->put_ParentLayer(nullptr);
    }
    all_ = std::move(children);
    RemoveHiddenIds();
}

void SublayerTree::RemoveHiddenIds()
{
    shown_ = all_;
    std::erase_if(shown_, [&](const auto& child) { return Holds(hiddenIds_, child->LayerId()); });
}

std::vector<long> ReadLongArray(StreamReader& in)
{
    std::vector<long> ids;
    for (long count = in.Read<long>(); count > 0 && in; --count)
        ids.push_back(in.Read<long>());
    return in ? ids : std::vector<long>();
}

ComPtr<IArray> LayerInfosOf(IUnknown* mapServerInfo)
{
    return TryGet(As<IMapServerInfo>(mapServerInfo), &IMapServerInfo::get_LayerInfos);
}

ComPtr<IServerLayerInfo> FindLayerInfo(IArray* layerInfos, long layerId)
{
    for (const auto& info : ElementsAs<IServerLayerInfo>(layerInfos))
    {
        if (Get(info, &IServerLayerInfo::get_LayerId) == layerId)
            return info;
    }
    return nullptr;
}

std::vector<long> TopLevelLayerIds(IArray* layerInfos)
{
    std::vector<long> ids;
    for (const auto& info : ElementsAs<IServerLayerInfo>(layerInfos))
    {
        if (ParentIdOf(info) < 0)
            ids.push_back(Get(info, &IServerLayerInfo::get_LayerId));
    }
    return ids;
}

std::vector<long> GroupLayerIds(IArray* layerInfos, IServerLayerInfo* group)
{
    // A chain of parents that runs in a circle is too deep as well.
    size_t depth = 0;
    for (ComPtr<IServerLayerInfo> above = group; above; above = FindLayerInfo(layerInfos, ParentIdOf(above)))
    {
        if (++depth > deepestGroup)
            return {};
    }

    // A layer belongs to the one group that it names as its parent, which rules out the group and its ancestors.
    const long groupId = Get(group, &IServerLayerInfo::get_LayerId);
    std::vector<long> ids;
    for (const long id : ElementsOf(TryGet(group, &IServerLayerInfo::get_SublayerIds)))
    {
        if (!Holds(ids, id) && ParentIdOf(FindLayerInfo(layerInfos, id)) == groupId)
            ids.push_back(id);
    }
    return ids;
}
