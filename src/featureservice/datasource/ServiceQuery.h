// The parameters of a layer's "query" operation.
#pragma once

#include "featureservice/datasource/FeatureServiceLayerInfo.h"

// What one fetch asks for. It borrows everything from the caller of the fetch.
struct ServiceQuery
{
    TextView where;
    IEnvelope* envelope = nullptr;
    bool strictSearch = false;
    IObjectIdSet* objectIdSet = nullptr;
    ITimeValue* timeValue = nullptr;
    double maxAllowableOffset = 0;
    // For one row by its id, in place of all the above.
    std::optional<long> objectId;
};

// Copies of the service's fields that the host's field map asks for, in the map's order. Throws for a map that does not
// fit the fields.
ComPtr<IFields> RequestedFields(const FeatureServiceLayerInfo& layer, const VARIANT& fieldMap);

// Null when the query can select no row, since it has an empty id set or an empty envelope.
ComPtr<IJSONObject> QueryParameters(const FeatureServiceLayerInfo& layer, const ServiceQuery& query,
                                    IFields* requestedFields, IPropertySet* extraPairs);
