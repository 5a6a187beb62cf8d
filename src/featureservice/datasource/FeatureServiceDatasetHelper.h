/*
 * Presents one layer or table of a feature service to the host's data framework as a plug-in
 * dataset with a single class. Many getters answer straight from layerInfo_, which the constructor
 * loads once; those that make sense only for shapes refuse a table. The public row methods lead to
 * the private Fetch, which makes a cursor that holds a reference back to this object. The
 * connection and the query parameters can be replaced later, but the description is not loaded
 * again.
 */
#pragma once

#include "featureservice/datasource/FeatureServiceLayerInfo.h"
#include "featureservice/datasource/ServiceQuery.h"
#include "framework/Unknown.h"

// The quotation marks are part of the text, here and in the help file's name.
inline constexpr const wchar_t* dataSourceErrorSource = L"\"tolmDataSourcesFile.FeatureServiceWorkspace\"";
inline constexpr const wchar_t* dataSourceHelpFile = L"\"FeatureService.hlp\"";

// One layer or table of a service. It is a single class, so the class indexes are not looked at.
class FeatureServiceDatasetHelper final
    : public Object<IPlugInDatasetInfo, IPlugInDatasetHelper3, IFeatureServiceDatasetHelperImpl,
                    IPluginDatasetFieldHelperImpl, ITableAttachments>
{
public:
    static constexpr ClassInfo info{L"FeatureServiceDatasetHelper", {}, dataSourceErrorSource, dataSourceHelpFile};

    // Loads the description, and throws when it cannot. The name is the layer's id, with or without "?key=value&...".
    FeatureServiceDatasetHelper(TextView url, TextView datasetName, IServiceConnection* connection);

    // The dataset name without its parameters; it also serves as the name of the single class.
    HRESULT get_LocalDatasetName(BSTR* name) noexcept override { return Answer(name, layerInfo_.localName); }
    // For tables too.
    HRESULT get_DatasetType(DatasetType* type) noexcept override { return Answer(type, DatasetType::FeatureClass); }
    HRESULT get_GeometryType(GeometryType* type) noexcept override { return OfLayer(type, layerInfo_.geometryType); }
    HRESULT get_ShapeFieldName(BSTR* name) noexcept override { return OfLayer(name, layerInfo_.shapeFieldName); }

    HRESULT get_ClassCount(long* count) noexcept override { return Answer(count, 1); }
    HRESULT get_ClassName(long, BSTR* name) noexcept override { return get_LocalDatasetName(name); }
    // The name is not compared with anything, so an unknown one gives index 0 too and not an
    // error.
    HRESULT GetClassIndex(BSTR, long* classIndex) noexcept override { return Answer(classIndex, 0); }
    // The description refuses a table itself, so OfLayer is not needed here.
    HRESULT get_Extent(IEnvelope** extent) noexcept override { return layerInfo_.get_Extent(extent); }
    // The caller gets a copy and can change it without touching the description.
    HRESULT get_Fields(long, IFields** fields) noexcept override { return layerInfo_.get_ValidatedFields(fields); }
    // Tables have object ids too, so this one does not go through OfLayer. The index counts the
    // fields that were kept, which may be fewer than the service lists.
    HRESULT get_OIDFieldIndex(long, long* index) noexcept override { return Answer(index, layerInfo_.oidFieldIndex); }
    // The shape field is added behind the service's own fields, so this is the last index.
    HRESULT get_ShapeFieldIndex(long, long* out) noexcept override { return OfLayer(out, layerInfo_.shapeFieldIndex); }
    HRESULT FetchById(long, long objectId, VARIANT fieldMap, IPlugInCursorHelper** cursor) noexcept override;
    HRESULT FetchAll(long, BSTR where, VARIANT fieldMap, IPlugInCursorHelper** cursor) noexcept override;
    HRESULT FetchByEnvelope(long, IEnvelope* envelope, VARIANT_BOOL strictSearch, BSTR where, VARIANT fieldMap,
                            IPlugInCursorHelper** cursor) noexcept override;
    HRESULT FetchWithFilter(long classIndex, IEnvelope* envelope, VARIANT_BOOL strictSearch, BSTR where,
                            IObjectIdSet* ids, VARIANT fieldMap, IPlugInCursorHelper** cursor) noexcept override;
    HRESULT FetchWithOptions(long, IEnvelope* envelope, VARIANT_BOOL strictSearch, BSTR where, IObjectIdSet* ids,
                             VARIANT fieldMap, ITimeValue* time, double maxAllowableOffset,
                             IPlugInCursorHelper** cursor) noexcept override;

    HRESULT GetValidatedFieldName(BSTR serviceName, BSTR* localName) noexcept override;
    HRESULT GetOriginalFieldName(BSTR localName, BSTR* serviceName) noexcept override;
    HRESULT get_GlobalIdFieldName(BSTR* name) noexcept override { return Answer(name, layerInfo_.globalIdFieldName); }
    // The new connection serves later calls; layerInfo_ keeps what the first one loaded.
    HRESULT putref_Connection(IServiceConnection* value) noexcept override { return Store(connection_, value); }
    HRESULT get_Connection(IServiceConnection** connection) noexcept override
    {
        return Answer(connection, connection_);
    }
    HRESULT get_IsDataVersioned(VARIANT_BOOL* out) noexcept override
    {
        return Answer(out, layerInfo_.isDataVersioned ? 1 : 0);
    }
    // The local name and the layer parameter were taken from the dataset name during construction,
    // so replacing the set changes neither.
    HRESULT putref_QueryParameters(IPropertySet* value) noexcept override { return Store(queryParameters_, value); }
    HRESULT get_LayerJson(IJSONObject** json) noexcept override { return Answer(json, layerInfo_.layerJson); }
    HRESULT SetIdMapping(long key, long a, long b) noexcept override;
    HRESULT GetIdMappingB(long key, long* b) noexcept override;
    HRESULT GetIdMappingA(long key, long* a) noexcept override;

    HRESULT get_AttachmentManager(IAttachmentManager** manager) noexcept override;
    // Only the description of a feature layer sets this flag, so a table answers false.
    HRESULT get_HasAttachments(VARIANT_BOOL* has) noexcept override { return Answer(has, layerInfo_.hasAttachments); }
    HRESULT EnableAttachments() noexcept override { return E_NOTIMPL; }
    HRESULT DisableAttachments() noexcept override { return E_NOTIMPL; }

    // The reference is valid only as long as this object, so whoever keeps it must hold the object
    // as well.
    const FeatureServiceLayerInfo& LayerInfo() const noexcept { return layerInfo_; }
    // A plain pointer without a reference of its own: putref_Connection may release the object
    // behind it. The same goes for QueryParameters and its setter.
    IServiceConnection* Connection() const noexcept { return connection_; }
    IPropertySet* QueryParameters() const noexcept { return queryParameters_; }

private:
    // A getter of what only a feature layer has.
    HRESULT OfLayer(auto* out, const auto& value) const noexcept
    {
        // Clearing comes first so that a caller who asks a table also gets an emptied result along
        // with E_NOTIMPL.
        RETURN_IF_FAILED(ClearOut(out));
        return layerInfo_.IsTable() ? E_NOTIMPL : Answer(out, value);
    }

    HRESULT Fetch(const ServiceQuery& query, const VARIANT& fieldMap, IPlugInCursorHelper** cursor) noexcept;

    // The order of these members matters: they are initialized as declared, and the construction
    // of layerInfo_ reads the layer parameter from queryParameters_ and takes the connection.
    ComPtr<IPropertySet> queryParameters_;
    ComPtr<IServiceConnection> connection_;
    FeatureServiceLayerInfo layerInfo_;
};
