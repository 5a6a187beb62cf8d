#include "featureservice/datasource/FeatureServiceWorkspaceHelper.h"

#include "featureservice/datasource/ServiceRequests.h"
#include "framework/Warnings.h"

namespace
{

std::vector<long> IdsIn(IJSONObject* service, TextView list)
{
    std::vector<long> ids;
    for (IJSONObject* member : ObjectsIn(service, list))
        ids.push_back(Needed(Json::Long, member, L"id"));
    return ids;
}

} // namespace

HRESULT FeatureServiceInfo::Load(IServiceConnection* connection) noexcept
try
{
    if (!layerIds.empty() || !tableIds.empty())
        return S_OK;

    serviceJson = RequestJson(connection, url, JsonParameters());
    hasVersionedData = Json::Boolean(serviceJson, L"hasVersionedData").value_or(false);
    Needed(Json::Array, serviceJson, L"layers");

    // Both lists or neither: a part of them would count as loaded.
    std::vector<long> layers = IdsIn(serviceJson, L"layers");
    tableIds = IdsIn(serviceJson, L"tables");
    layerIds = std::move(layers);
    return S_OK;
}
CATCH_RETURN()

HRESULT FeatureServiceWorkspaceHelper::get_NativeType(DatasetType, BSTR, INativeType** nativeType) noexcept
{
    RETURN_IF_FAILED(ClearOut(nativeType));
    Create(CLSID_FeatureServiceNativeType, nativeType);
    return S_OK;
}

HRESULT FeatureServiceWorkspaceHelper::GetDatasetNames(DatasetType type, IArray** datasets) noexcept
try
{
    RETURN_IF_FAILED(ClearOut(datasets));
    const bool withLayers = type == DatasetType::Any || type == DatasetType::FeatureClass;
    const bool withTables = type == DatasetType::Any || type == DatasetType::Table;
    if (!withLayers && !withTables)
        return S_FALSE;

    // One layer that the service does not give, or not to this user, leaves the others of use.
    const auto list = Create<IArray>(CLSID_Array);
    String unopened;
    const auto add = [&](std::span<const long> ids) {
        for (const long id : ids)
        {
            ComPtr<FeatureServiceDatasetHelper> dataset;
            try
            {
                dataset = LoadDataset(LongToText(id));
            }
            catch (const ComFailure&)
            {
                if (unopened.empty())
                    unopened = Format(L"the service's layer or table %d cannot be opened: %s", id, CurrentErrorText());
                continue;
            }
            ThrowIfFailed(list->Add(dataset->ControllingUnknown()));
        }
    };
    if (withLayers)
        add(serviceInfo_.layerIds);
    if (withTables)
        add(serviceInfo_.tableIds);
    RETURN_IF_FAILED(Answer(datasets, list));
    // The datasets that opened are handed out, and the host is told why one did not.
    if (!unopened.empty())
        ReportTrouble(unopened);
    SetErrorInfo(0, nullptr);
    return S_OK;
}
CATCH_RETURN()

HRESULT FeatureServiceWorkspaceHelper::OpenDataset(BSTR localName, IPlugInDatasetHelper** dataset) noexcept
try
{
    RETURN_IF_FAILED(ClearOut(dataset));
    return Answer(dataset, LoadDataset(localName));
}
CATCH_RETURN()

ComPtr<FeatureServiceDatasetHelper> FeatureServiceWorkspaceHelper::LoadDataset(TextView name)
{
    if (!connection_)
        connection_ = Create<IServiceConnection>(CLSID_ServiceConnection);
    return Make<FeatureServiceDatasetHelper>(Concat(serviceInfo_.url, L"/", name), name, connection_);
}

HRESULT FeatureServiceWorkspaceHelper::GetMetadataPath(BSTR localName, BSTR* path) noexcept
try
{
    String text = TrimEnd(serviceInfo_.url);
    if (!text.ends_with(L'\\') && !text.ends_with(L'/'))
        text += L'\\';
    text += localName;
    if (!EndsWithNoCase(text, L".xml"))
        text += L".xml";
    return Answer(path, text);
}
CATCH_RETURN()

HRESULT FeatureServiceWorkspaceHelper::SetConnection(IServiceConnection* connection) noexcept
{
    if (!connection)
        return E_POINTER;
    connection_ = connection;
    return serviceInfo_.Load(connection);
}

HRESULT FeatureServiceWorkspaceHelper::get_ServiceJson(IJSONObject** json) noexcept
{
    RETURN_IF_FAILED(Answer(json, serviceInfo_.serviceJson));
    return *json ? S_OK : E_FAIL;
}
