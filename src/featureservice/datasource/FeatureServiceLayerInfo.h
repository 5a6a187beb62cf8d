#pragma once

#include "featureservice/datasource/FieldNameMap.h"
#include "plexa/FeatureService.h"

#include <map>

// The description of one layer or table of a service, in the terms of the host's data framework.
class FeatureServiceLayerInfo
{
public:
    // Asks the service; throws the failure of the request, or E_FAIL for a description that lacks something.
    FeatureServiceLayerInfo(IServiceConnection* connection, TextView url, TextView datasetName,
                            TextView layerParameter);

    bool IsTable() const noexcept { return datasetType == DatasetType::Table; }

    // These hand out copies. The first two answer E_NOTIMPL for a table.
    HRESULT get_Extent(IEnvelope** copy) const noexcept;
    HRESULT get_SpatialReference(ISpatialReference** copy) const noexcept;
    HRESULT get_ServiceFields(IFields** copy) const noexcept;
    HRESULT get_ValidatedFields(IFields** copy) const noexcept;

    // Made on first use, with the connection of that call.
    HRESULT get_AttachmentManager(IServiceConnection* connection, IAttachmentManager** manager) noexcept;

    // A field's or subtype's "domain". The type "inherited" gives the inherited domain, which may be null.
    static HRESULT ParseFieldDomain(IFieldDomain* inheritedDomain, IJSONObject* json, IFieldDomain** domain) noexcept;

    DatasetType datasetType = DatasetType::FeatureClass;
    String url;
    String localName;
    String oidFieldName;
    long oidFieldIndex = -1;
    String globalIdFieldName;
    long globalIdFieldIndex = -1;
    String shapeFieldName;
    long shapeFieldIndex = -1;
    GeometryType geometryType = GeometryType::Null;
    bool hasM = false;
    bool hasZ = false;
    bool hasAttachments = false;
    bool isDataVersioned = false;
    FieldNameMap fieldNameMap;
    ComPtr<IJSONObject> layerJson;
    std::map<long, long> idMapA;
    std::map<long, long> idMapB;

private:
    void ReadGeometryDescription();
    void ReadFields();
    std::optional<FieldType> TypeOfField(TextView name, std::optional<FieldType> declared) const;
    ComPtr<IFieldInfo> MakeShapeField() const;

    ComPtr<IEnvelope> extent_;
    ComPtr<ISpatialReference> spatialReference_;
    ComPtr<IAttachmentManager> attachmentManager_;
};
