#pragma once

#include "featureservice/datasource/FeatureServiceDatasetHelper.h"

// What a service says of itself.
struct FeatureServiceInfo
{
    String url;
    bool hasVersionedData = false;
    ComPtr<IJSONObject> serviceJson;
    std::vector<long> layerIds;
    std::vector<long> tableIds;

    // Asks only while no layer or table is known.
    HRESULT Load(IServiceConnection* connection) noexcept;
};

// One opened feature service.
class FeatureServiceWorkspaceHelper final
    : public Object<IPlugInWorkspaceHelper, IPlugInMetadataPath, IFeatureServiceWorkspaceHelperImpl>
{
public:
    static constexpr ClassInfo info{L"FeatureServiceWorkspaceHelper", {}, dataSourceErrorSource, dataSourceHelpFile};
    explicit FeatureServiceWorkspaceHelper(TextView url) : Object(info), serviceInfo_{url} {}

    HRESULT get_FlagA(VARIANT_BOOL* flag) noexcept override { return Answer(flag, true); }
    HRESULT get_FlagB(VARIANT_BOOL* flag) noexcept override { return Answer(flag, false); }
    HRESULT get_NativeType(DatasetType type, BSTR localName, INativeType** nativeType) noexcept override;
    HRESULT GetDatasetNames(DatasetType type, IArray** datasets) noexcept override;
    HRESULT OpenDataset(BSTR localName, IPlugInDatasetHelper** dataset) noexcept override;

    HRESULT GetMetadataPath(BSTR localName, BSTR* path) noexcept override;

    HRESULT SetConnection(IServiceConnection* connection) noexcept override;
    HRESULT get_ServiceJson(IJSONObject** json) noexcept override;

private:
    ComPtr<FeatureServiceDatasetHelper> LoadDataset(TextView name);

    FeatureServiceInfo serviceInfo_;
    ComPtr<IServiceConnection> connection_;
};
