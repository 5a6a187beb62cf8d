#include "platform/MapJson.h"
#include "rest/ImageFormats.h"
#include "rest/MapServerRESTLayer.h"
#include "rest/MapServerRESTSubLayer.h"

namespace
{

void SetVisibleRecursive(ILayer* layer, VARIANT_BOOL visible)
{
    layer->put_Visible(visible);
    for (const auto& child : ChildrenOf(layer))
        SetVisibleRecursive(child, visible);
}

} // namespace

HRESULT MapServerRESTLayer::InitFromJSON(IJSONObject* webMapLayer, BSTR* warnings) noexcept
try
{
    ClearOut(warnings);
    if (!webMapLayer)
        return E_INVALIDARG;
    const String url = Json::Text(webMapLayer, L"url").value_or(L"");
    if (url.empty())
    {
        constexpr TextView missingUrl = L"Missing service URL: ";
        Answer(warnings, missingUrl);
        return Fail(E_FAIL, missingUrl);
    }

    // Also a layer that is connected to this service starts anew.
    url_.clear();
    String message;
    const HRESULT result = ConnectTo(url, message);
    Answer(warnings, message);
    RETURN_IF_FAILED(result);

    if (Json::Boolean(webMapLayer, L"useTime").value_or(false))
        useTime_ = VARIANT_TRUE;
    gdbVersion_ = Json::Text(webMapLayer, L"gdbVersion").value_or(L"");
    const auto layers = Json::Array(webMapLayer, L"layers");
    const auto dynamicLayers = TakeDynamicLayers(layers);
    useDynamicLayers_ = ToVariantBool(supportsDynamicLayers_ && Json::Count(dynamicLayers) > 0);
    if (useDynamicLayers_)
        ShowDynamicLayers(dynamicLayers);
    else
    {
        ShowOnly(Json::Longs(Json::Array(webMapLayer, L"visibleLayers")));
        ApplyLayerDefinitions(layers);
    }

    JSONDeserializerPlexa::InitCommonLayerProperties(webMapLayer, this);
    currentImageFormat_ = ImageFormatFromName(Json::Text(webMapLayer, L"format").value_or(L""), service_.imageFormats);
    transparent_ = ToVariantBool(Json::Boolean(webMapLayer, L"transparent").value_or(transparent_));
    return S_OK;
}
CATCH_RETURN()

// Gives each layer definition an id that none of the service's own layers has.
ComPtr<IJSONArray> MapServerRESTLayer::TakeDynamicLayers(IJSONArray* webMapLayers)
{
    auto dynamicLayers = Json::NewArray();
    for (const auto& item : Json::Objects(webMapLayers))
    {
        const auto definition = Json::Object(item, L"layerDefinition");
        if (!definition)
            continue;
        if (const auto name = Json::Text(item, L"name"))
            Json::Set(definition, L"name", *name);
        definition->RemoveMember(BString(L"id"));
        Json::Set(definition, L"id", nextClientSubLayerId_++);
        Json::Set(definition, L"clientSubLayerId", Json::Long(item, L"id").value_or(-1));
        ThrowIfFailed(dynamicLayers->AddJSONObject(definition));
    }
    return dynamicLayers;
}

void MapServerRESTLayer::ShowDynamicLayers(IJSONArray* dynamicLayers)
{
    ThrowIfFailed(proxy_->AddDynamicLayers(dynamicLayers));
    for (const auto& definition : Json::Objects(dynamicLayers))
    {
        if (MapServerRESTSubLayer* subLayer = AddSubLayer(*this, Json::Long(definition, L"id").value_or(-1)))
        {
            subLayer->put_Visible(VARIANT_TRUE);
            subLayer->SetWebMapLayer(definition);
            subLayer->put_DrawingPropsChanged(VARIANT_TRUE);
        }
    }
}

void MapServerRESTLayer::ShowOnly(std::span<const long> layerIds)
{
    if (layerIds.empty())
        return;
    SetVisibleRecursive(this, VARIANT_FALSE);
    for (const long id : layerIds)
    {
        MapServerRESTSubLayer* subLayer = CreateSubLayer(id);
        if (!subLayer)
            continue;
        subLayer->put_Visible(VARIANT_TRUE);
        subLayer->put_DrawingPropsChanged(VARIANT_FALSE);
        for (const auto& parent : CollectParents(this, subLayer))
            parent->put_Visible(VARIANT_TRUE);
    }
}

void MapServerRESTLayer::ApplyLayerDefinitions(IJSONArray* webMapLayers)
{
    for (const auto& item : Json::Objects(webMapLayers))
    {
        const auto definition = Json::Object(item, L"layerDefinition");
        if (auto* subLayer = definition ? CreateSubLayer(Json::Long(item, L"id").value_or(-1)) : nullptr)
        {
            subLayer->SetDefinitionExpression(Json::Text(definition, L"definitionExpression").value_or(L""));
            subLayer->SetTimeOptionsJSON(Json::Object(definition, L"layerTimeOptions"));
        }
    }
    // A document keeps only the sublayers that have their place in the tree.
    if (!allSubLayers_.empty())
        BuildTree();
}
