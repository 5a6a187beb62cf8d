#pragma once

#include "featureservice/datasource/FeatureServiceDatasetHelper.h"

// The rows of one "query" request. There is no paging: a service that holds back rows only causes a warning.
class FeatureServiceCursorHelper final : public Object<IPlugInCursorHelper>
{
public:
    static constexpr ClassInfo info{L"FeatureServiceCursorHelper"};

    // Sends the request and converts the whole answer; throws when it cannot.
    FeatureServiceCursorHelper(FeatureServiceDatasetHelper& dataset, const ServiceQuery& query,
                               const VARIANT& fieldMap);

    HRESULT NextRecord() noexcept override;
    HRESULT IsFinished(VARIANT_BOOL* finished) noexcept override { return Answer(finished, finished_); }
    HRESULT QueryValues(IRowBuffer* row, long* objectId) noexcept override;
    HRESULT QueryShape(IGeometry* geometry) noexcept override;

private:
    // Where the columns go in rows of certain fields; worked out once, since a cursor's rows share their fields.
    struct Destination
    {
        ComPtr<IFields> fields;
        std::vector<std::pair<long, long>> fieldOfColumn;
        long globalIdIndex = -1;
        ComPtr<IFieldSetup2> globalIdField;
    };

    Destination DestinationIn(IFields* fields) const;
    HRESULT CopyValues(IRowBufferValues* writer, long& objectId) const noexcept;

    const ComPtr<FeatureServiceDatasetHelper> dataset_;
    ComPtr<IFields> columns_;
    long shapeColumn_ = -1;
    ComPtr<ICursor> rowCursor_;
    ComPtr<IRow> currentRow_;
    Destination destination_;
    bool finished_ = false;
};
