#include "featureservice/layers/FeatureServerLayerFactory.h"

#include "framework/Enumerators.h"

HRESULT FeatureServerLayerFactory::CanCreate(IUnknown* source, VARIANT_BOOL* canCreate) noexcept
try
{
    RETURN_IF_FAILED(ClearOut(canCreate));
    return ::Create<IFeatureServiceEditExtension>(CLSID_FeatureServiceEditExtension)
        ->IsFeatureServer(source, canCreate);
}
CATCH_RETURN()

HRESULT FeatureServerLayerFactory::Create(IUnknown* source, IEnumLayer** layers) noexcept
{
    ComPtr<IEnumTable> tables;
    return CreateLayers(source, &tables, layers);
}

HRESULT FeatureServerLayerFactory::CreateLayers(IUnknown* serverObjectName, IEnumTable** tables,
                                                IEnumLayer** layers) noexcept
{
    // No id stands for every layer and table.
    return CreateLayersForId(serverObjectName, nullptr, tables, layers);
}

HRESULT FeatureServerLayerFactory::CreateLayersForId(IUnknown* serverObjectName, BSTR serviceLayerId,
                                                     IEnumTable** tables, IEnumLayer** layers) noexcept
try
{
    RETURN_IF_FAILED(ClearOut(tables));
    RETURN_IF_FAILED(ClearOut(layers));
    const auto group = ::Create<IGroupLayer>(CLSID_GroupLayer);
    const auto extension = ::Create<IFeatureServiceEditExtension>(CLSID_FeatureServiceEditExtension);
    RETURN_IF_FAILED(Require<ILayerExtensions>(group)->AddExtension(extension));
    RETURN_IF_FAILED(extension->CreateServiceLayersForId(serverObjectName, serviceLayerId, group, tables));
    return Answer(layers, Make<SimpleEnumerator<IEnumLayer, ILayer>>(std::vector{group}));
}
CATCH_RETURN()
