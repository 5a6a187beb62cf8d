// What the tests of feature services share.
#pragma once

#include "platform/ServerNames.h"
#include "plexa/FeatureService.h"
#include "support/Testing.h"

inline String SampleUrl(TextView name = L"Park")
{
    return Format(L"%s/rest/services/%s/FeatureServer", SiteUrl(), name);
}

inline ComPtr<IJSONObject> Control(TextView path)
{
    ComPtr<IJSONObject> answer;
    ThrowIfFailed(Create<IServiceRequest>(CLSID_ServiceConnection)
                      ->SendJSON(BString(Concat(SiteUrl(), L"/control/", path)), nullptr, &answer));
    return answer;
}

// What the sample services were asked since the last call.
inline std::vector<ComPtr<IJSONObject>> TakeSiteRequests()
{
    return Json::Objects(Json::Array(Control(L"requests"), L"requests"));
}

inline ComPtr<IFeatureWorkspace> OpenService(TextView url)
{
    ComPtr<IWorkspace> workspace;
    ThrowIfFailed(Create<IWorkspaceFactory2>(CLSID_FeatureServiceWorkspaceFactory)
                      ->OpenFromString(BString(Concat(L"DATABASE=", url)), nullptr, &workspace));
    return Require<IFeatureWorkspace>(workspace);
}

inline ComPtr<ITable> OpenServiceDataset(TextView url, TextView name)
{
    ComPtr<ITable> table;
    ThrowIfFailed(OpenService(url)->OpenTable(BString(name), &table));
    return table;
}

// Each row as its JSON text.
inline std::vector<String> ReadRows(IUnknown* table, IQueryFilter* filter = nullptr)
{
    ComPtr<ICursor> cursor;
    ThrowIfFailed(Require<ITable>(table)->Search(filter, VARIANT_TRUE, &cursor));
    std::vector<String> rows;
    while (const auto row = Get(cursor, &ICursor::NextRow))
        rows.push_back(Json::ToString(RowToJson(row)));
    return rows;
}

struct ServiceLayers
{
    ComPtr<ILayer> group;
    std::vector<ComPtr<ITable>> tables;
};

inline ServiceLayers MakeServiceLayers(IUnknown* name, TextView id = {})
{
    ComPtr<IEnumTable> tables;
    ComPtr<IEnumLayer> layers;
    ThrowIfFailed(Create<IFeatureServiceLayerFactory>(CLSID_FeatureServerLayerFactory)
                      ->CreateLayersForId(name, BString(id), &tables, &layers));
    return {Remaining<ILayer>(layers).at(0), Remaining<ITable>(tables)};
}
