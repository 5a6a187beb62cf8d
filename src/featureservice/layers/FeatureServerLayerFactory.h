#pragma once

#include "framework/Unknown.h"
#include "layer/LayerFactory.h"
#include "plexa/FeatureService.h"

// Makes a group layer, and the standalone tables that go with it, of a feature service's name.
class FeatureServerLayerFactory final
    : public Object<LayerFactory<IDS_FEATURE_SERVER_FACTORY_NAME, IDS_FEATURE_SERVER_FACTORY_DESCRIPTION>,
                    IFeatureServiceLayerFactory>
{
public:
    static constexpr ClassInfo info{L"FeatureServerLayerFactory", CLSID_FeatureServerLayerFactory,
                                    L"\"tolmPlexa.Quorvel\"", L"\"Plexa.hlp\""};
    FeatureServerLayerFactory() : Object(info) {}

    HRESULT CanCreate(IUnknown* source, VARIANT_BOOL* canCreate) noexcept override;
    HRESULT Create(IUnknown* source, IEnumLayer** layers) noexcept override;

    HRESULT CreateLayers(IUnknown* serverObjectName, IEnumTable** tables, IEnumLayer** layers) noexcept override;
    HRESULT CreateLayersForId(IUnknown* serverObjectName, BSTR serviceLayerId, IEnumTable** tables,
                              IEnumLayer** layers) noexcept override;
};
