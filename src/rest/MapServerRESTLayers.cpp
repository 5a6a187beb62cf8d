#include "rest/MapServerREST.h"

#include <ranges>

namespace
{

// Groups can name new layers without end; the rest are fetched when they are asked for.
constexpr int mostLayersFetchedAhead = 256;

template <class Index>
IJSONObject* ItemOf(const Index& index, long id) noexcept
{
    const auto entry = index.find(id);
    return entry == index.end() ? nullptr : entry->second.Get();
}

} // namespace

void MapServerREST::BuildLayerMap(IJSONArray* items, TextView idKey, LayerIndex& index)
{
    for (const auto& item : Json::Objects(items))
    {
        if (const auto id = Json::Long(item, idKey))
            index[*id] = item;
    }
}

void MapServerREST::LoadLayerList(LayerResource& resource, IJSONArray* dynamicLayers)
{
    if (resource.failed)
        return;

    const auto parameters = NewParameters();
    if (dynamicLayers)
        Json::Set(parameters, L"dynamicLayers", dynamicLayers);
    const RequestKind kind = dynamicLayers ? RequestKind::Operation : RequestKind::Resource;
    LayerList& list = dynamicLayers ? resource.ofDynamicLayers : resource.ofService;

    String etag;
    resource.failed = FAILED(SendResourceRequest(resource.name, {}, kind, parameters, &etag, &list.answer));
    BuildLayerMap(Json::Array(list.answer, L"layers"), resource.idKey, list.index);
    dirty_ |= !resource.failed;
    // The lookups do without, so the failure is not the caller's.
    SetErrorInfo(0, nullptr);
}

// Fetches the layer and, depth first, the layers in it; each of them once in the proxy's life.
void MapServerREST::LoadLayer(long id)
{
    std::vector<long> waiting{id};
    for (int fetched = 0; !waiting.empty() && fetched < mostLayersFetchedAhead;)
    {
        const long next = waiting.back();
        waiting.pop_back();
        if (next < 0 || layers_.ofService.index.contains(next) || !singleLayersAsked_.insert(next).second)
            continue;

        String etag;
        ComPtr<IJSONObject> layer;
        SendResourceRequest(Format(L"%ld", next), {}, RequestKind::Resource, NewParameters(), &etag, &layer);
        ++fetched;
        if (layer)
            layers_.ofService.index[next] = layer;
        const auto children = Json::Objects(Json::Array(layer, L"subLayers"));
        for (const auto& child : children | std::views::reverse)
            waiting.push_back(Json::Long(child, L"id").value_or(-1));
    }
}

void MapServerREST::LoadDynamicLayers()
{
    if (Json::Count(pendingDynamicLayers_) == 0)
        return;
    const auto pending = std::exchange(pendingDynamicLayers_, nullptr);
    LoadLayerList(layers_, pending);
    LoadLayerList(legend_, pending);
}

IJSONObject* MapServerREST::FindIn(LayerResource& resource, long id)
{
    if (resource.ofService.index.empty() && !resource.ofService.answer)
        LoadLayerList(resource, nullptr);
    if (IJSONObject* item = ItemOf(resource.ofService.index, id))
        return item;
    LoadDynamicLayers();
    return ItemOf(resource.ofDynamicLayers.index, id);
}

IJSONObject* MapServerREST::FindLayer(long id)
{
    IJSONObject* layer = FindIn(layers_, id);
    if (layer || !layers_.failed || dynamicLayers_.contains(id))
        return layer;
    LoadLayer(id);
    return ItemOf(layers_.ofService.index, id);
}

IJSONObject* MapServerREST::FindServiceLayer(long id)
{
    if (SUCCEEDED(GetServiceInfo()) && serviceLayers_.empty())
        BuildLayerMap(Json::Array(serviceDescription_, L"layers"), L"id", serviceLayers_);
    IJSONObject* item = ItemOf(serviceLayers_, id);
    return item ? item : ItemOf(dynamicLayers_, id);
}

HRESULT MapServerREST::get_LayerJSON(long id, IJSONObject** description) noexcept
try
{
    RETURN_IF_FAILED(ClearOut(description));
    return Answer(description, reachable_ ? FindLayer(id) : nullptr);
}
CATCH_RETURN()

HRESULT MapServerREST::get_ServiceLayerJSON(long id, IJSONObject** item) noexcept
try
{
    RETURN_IF_FAILED(ClearOut(item));
    return Answer(item, FindServiceLayer(id));
}
CATCH_RETURN()

HRESULT MapServerREST::get_LegendJSON(long id, IJSONObject** legend) noexcept
try
{
    RETURN_IF_FAILED(ClearOut(legend));
    return Answer(legend, reachable_ ? FindIn(legend_, id) : nullptr);
}
CATCH_RETURN()

HRESULT MapServerREST::AddDynamicLayers(IJSONArray* layers) noexcept
try
{
    if (!layers)
        return E_INVALIDARG;
    if (!pendingDynamicLayers_)
        pendingDynamicLayers_ = Json::NewArray();
    if (!allDynamicLayers_)
        allDynamicLayers_ = Json::NewArray();

    for (const auto& layer : Json::Objects(layers))
    {
        const auto id = Json::Long(layer, L"id");
        if (!id || FindServiceLayer(*id))
            continue;

        const long sourceId = Json::Long(Json::Object(layer, L"source"), L"mapLayerId").value_or(-1);
        if (IJSONObject* source = sourceId == -1 ? nullptr : FindServiceLayer(sourceId))
            Json::Set(layer, L"name", Json::Text(source, L"name").value_or(L""));
        dynamicLayers_[*id] = layer;
        RETURN_IF_FAILED(pendingDynamicLayers_->AddJSONObject(layer));
        RETURN_IF_FAILED(allDynamicLayers_->AddJSONObject(layer));
    }
    return S_OK;
}
CATCH_RETURN()
