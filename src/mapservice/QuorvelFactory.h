#pragma once

#include "framework/Unknown.h"
#include "layer/LayerFactory.h"
#include "plexa/ClassIds.h"

// Makes a connected layer of the name of a map service: a Quorvel, or a REST layer where that is asked for or needed.
class QuorvelFactory final : public Object<MapServerLayerFactory>
{
public:
    static constexpr ClassInfo info{L"QuorvelFactory", CLSID_QuorvelFactory, L"\"tolmPlexa.Quorvel\"",
                                    L"\"Plexa.hlp\""};
    QuorvelFactory() : Object(info) {}

    HRESULT CanCreate(IUnknown* object, VARIANT_BOOL* canCreate) noexcept override;
    HRESULT Create(IUnknown* object, IEnumLayer** layers) noexcept override;
};
