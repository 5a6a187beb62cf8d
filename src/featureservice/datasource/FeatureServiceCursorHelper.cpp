#include "featureservice/datasource/FeatureServiceCursorHelper.h"

#include "featureservice/datasource/ServiceRequests.h"

namespace
{

// Features change at any time, so no proxy may answer for the service while this lives.
class CacheBypass
{
public:
    explicit CacheBypass(IServiceConnection* connection) noexcept : options_(As<IServiceRequestOptions>(connection))
    {
        Set(VARIANT_TRUE);
    }

    ~CacheBypass() { Set(VARIANT_FALSE); }

private:
    void Set(VARIANT_BOOL bypass) const noexcept
    {
        if (options_)
            options_->put_BypassCaches(bypass);
    }

    const ComPtr<IServiceRequestOptions> options_;
};

// Some services call their object ids plain integers.
void FixObjectIdType(IJSONObject* answer, TextView oidFieldName)
{
    for (IJSONObject* field : Json::Objects(Json::Array(answer, L"fields")))
        if (EqualsNoCase(OptionalText(field, L"name"), oidFieldName) &&
            EqualsNoCase(OptionalText(field, L"type"), L"tolmFieldTypeInteger"))
            Json::Set(field, L"type", L"tolmFieldTypeOID");
}

ComPtr<IJSONObject> SendQuery(const FeatureServiceDatasetHelper& dataset, IJSONObject* parameters, bool byId)
{
    const FeatureServiceLayerInfo& layer = dataset.LayerInfo();
    const CacheBypass bypass(dataset.Connection());
    auto answer = RequestJson(dataset.Connection(), Concat(layer.url, byId ? L"/query?" : L"/query"), parameters);
    if (byId)
        return answer;

    FixObjectIdType(answer, layer.oidFieldName);
    if (EqualsNoCase(OptionalText(answer, L"exceededTransferLimit"), L"true"))
        Create<IWarningReporter>(CLSID_WarningReporter)->ReportWarning(dataAccessWarnings, recordLimitWarning);
    return answer;
}

ComPtr<IRecordSet> ToRecordSet(IJSONObject* answer, IFields* requestedFields)
{
    const auto options = Create<IPropertySet>(CLSID_PropertySet);
    ThrowIfFailed(SetProperty(options, L"Simplify", false));
    ComPtr<IRecordSet> records;
    ComPtr<IPropertySet> columnNames;
    ThrowIfFailed(Create<IJsonRecordSetConverter>(CLSID_JsonRecordSetConverter)
                      ->ToRecordSet(answer, requestedFields, options, &records, &columnNames));
    return records;
}

} // namespace

FeatureServiceCursorHelper::FeatureServiceCursorHelper(FeatureServiceDatasetHelper& dataset, const ServiceQuery& query,
                                                       const VARIANT& fieldMap)
    : Object(info), dataset_(&dataset)
{
    const auto requestedFields = RequestedFields(dataset.LayerInfo(), fieldMap);
    const auto parameters = QueryParameters(dataset.LayerInfo(), query, requestedFields, dataset.QueryParameters());
    finished_ = !parameters;
    if (finished_)
        return;

    const auto records = ToRecordSet(SendQuery(dataset, parameters, query.objectId.has_value()), requestedFields);
    columns_ = Get(records, &IRecordSet::get_Fields);
    shapeColumn_ = FieldIndex(columns_, FieldType::Geometry);
    ThrowIfFailed(records->get_Cursor(VARIANT_FALSE, &rowCursor_));
}

HRESULT FeatureServiceCursorHelper::NextRecord() noexcept
{
    finished_ = finished_ || rowCursor_->NextRow(&currentRow_) != S_OK;
    return finished_ ? S_FALSE : S_OK;
}

FeatureServiceCursorHelper::Destination FeatureServiceCursorHelper::DestinationIn(IFields* fields) const
{
    const FeatureServiceLayerInfo& layer = dataset_->LayerInfo();
    const auto indexOf = [&](TextView name) { return FieldIndex(fields, layer.fieldNameMap.GetValidatedName(name)); };

    Destination destination{.fields = fields, .globalIdIndex = indexOf(layer.globalIdFieldName)};
    if (destination.globalIdIndex >= 0)
        destination.globalIdField = As<IFieldSetup2>(FieldAt(fields, destination.globalIdIndex));

    for (long column = 0; column < Get(columns_, &IFields::get_FieldCount); ++column)
    {
        // The host measures geometries itself.
        const String name = Get(FieldAt(columns_, column), &IFieldInfo::get_Name);
        if (EqualsNoCase(name, L"Shape_Length") || EqualsNoCase(name, L"Shape_Area"))
            continue;
        if (const long index = column == shapeColumn_ ? FieldIndex(fields, FieldType::Geometry) : indexOf(name);
            index >= 0)
            destination.fieldOfColumn.emplace_back(column, index);
    }
    return destination;
}

HRESULT FeatureServiceCursorHelper::QueryValues(IRowBuffer* row, long* objectId) noexcept
try
{
    RETURN_IF_FAILED(ClearOut(objectId));
    if (!row)
        return E_INVALIDARG;
    if (!currentRow_)
        return E_FAIL;
    if (const auto fields = Get(row, &IRowBuffer::get_Fields); fields.Get() != destination_.fields.Get())
        destination_ = DestinationIn(fields);

    // A GlobalID cannot be edited, so its field is opened only for the copy.
    IFieldSetup2* const globalIdField = destination_.globalIdField;
    if (globalIdField)
        globalIdField->put_Editable(VARIANT_TRUE);
    const HRESULT result = CopyValues(As<IRowBufferValues>(row), *objectId);
    if (globalIdField)
        globalIdField->put_Editable(VARIANT_FALSE);
    return result;
}
CATCH_RETURN()

// Without a writer only the object id is reported.
HRESULT FeatureServiceCursorHelper::CopyValues(IRowBufferValues* writer, long& objectId) const noexcept
{
    for (const auto& [column, index] : destination_.fieldOfColumn)
    {
        Variant value;
        RETURN_IF_FAILED(currentRow_->get_Value(column, &value));
        const bool isObjectId = index == dataset_->LayerInfo().oidFieldIndex && value.vt == VT_I4;
        if (isObjectId)
            objectId = value.lVal;
        if (!writer)
            continue;

        if (isObjectId)
            RETURN_IF_FAILED(writer->SetObjectId(objectId));
        else if (index == destination_.globalIdIndex && value.vt == VT_BSTR)
            RETURN_IF_FAILED(writer->SetGlobalId(index, value.bstrVal));
        else
            RETURN_IF_FAILED(writer->SetValue(index, value));
    }
    return S_OK;
}

HRESULT FeatureServiceCursorHelper::QueryShape(IGeometry* geometry) noexcept
{
    if (!geometry)
        return E_INVALIDARG;
    if (!currentRow_)
        return E_FAIL;
    Variant value;
    RETURN_IF_FAILED(shapeColumn_ < 0 ? S_OK : currentRow_->get_Value(shapeColumn_, &value));

    // The framework passes the same object for every row, so it still holds the last one's shape.
    if (!ObjectOf(value))
        return geometry->SetEmpty();
    const auto source = As<IClone>(As<IGeometry>(ObjectOf(value)));
    const auto target = As<IClone>(geometry);
    return source && target ? target->Assign(source) : E_FAIL;
}
