/*
 * Carries the caller's choices for a new replica to the download. Options are added to a
 * ReplicaLayerOptions, which is then set on the ReplicaParameters; the setters store what they
 * get, and CreateReplica and the download read the public fields directly.
 */
#pragma once

#include "core/Component.h"
#include "platform/ReplicaClient.h"

class ReplicaLayerOption final : public Component<IReplicaLayerOption>
{
public:
    HRESULT put_LayerId(long id) noexcept override { return Store(layerId, id); }
    HRESULT put_LocalName(BSTR name) noexcept override { return Store(localName, name); }
    HRESULT putref_LayerExtension(IUnknown* given) noexcept override { return Store(extension, given); }

    long layerId = 0;
    String localName;
    ComPtr<IUnknown> extension;
};

class ReplicaLayerOptions final : public Component<IReplicaLayerOptions>
{
public:
    HRESULT Add(IReplicaLayerOption* option) noexcept override
    try
    {
        auto* const own = Implementation<ReplicaLayerOption>(option);
        /* Null is refused. The list shares the option with the caller, so a later change to it
           still counts. */
        return own ? (items.emplace_back(own), S_OK) : E_INVALIDARG;
    }
    CATCH_RETURN()

    std::vector<ComPtr<ReplicaLayerOption>> items;
};

class ReplicaParameters final : public Component<IReplicaParameters>
{
public:
    HRESULT putref_LayerOptions(IReplicaLayerOptions* given) noexcept override
    {
        return Store(layers, Implementation<ReplicaLayerOptions>(given));
    }
    HRESULT put_SingleUse(VARIANT_BOOL given) noexcept override { return Store(singleUse, given); }
    HRESULT putref_Area(IGeometry* given) noexcept override { return Store(area, given); }
    HRESULT put_Option(long given) noexcept override { return Store(option, given); }

    /* Must be set before CreateReplica, which refuses null. The order of its items is the order
       expected of the layers in the answer. */
    ComPtr<ReplicaLayerOptions> layers;
    bool singleUse = false;
    /* May stay null; the request then names no area. */
    ComPtr<IGeometry> area;
    long option = 0;
};

class ReplicaServerDescription final : public Component<IReplicaServerDescription>
{
public:
    HRESULT put_ConnectionString(BSTR text) noexcept override { return Store(connectionString, text); }

    String connectionString;
};
