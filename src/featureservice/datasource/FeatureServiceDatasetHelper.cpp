/*
 * Turns the host's calls for rows, field names, id pairs and attachments into work on one layer or
 * table of a feature service. The constructor splits the dataset name at its question mark, parses
 * the parameters behind it and loads the layer's description with their help. The row methods
 * differ only in how they fill a ServiceQuery; all end in Fetch, which builds a cursor from the
 * query, calls its NextRecord once and hands it out. The remaining methods work on what the loaded
 * description holds.
 */
#include "featureservice/datasource/FeatureServiceDatasetHelper.h"

#include "featureservice/datasource/FeatureServiceCursorHelper.h"

#include <ranges>

namespace
{

constexpr TextView everyRow = L"1=1";

// The name 3?layer=parks gives layer=parks, while 3 and 3? both give an empty view. The result
// points into the argument's characters, so it must not outlive them.
TextView ParameterPart(TextView datasetName) noexcept
{
    const size_t mark = datasetName.find(L'?');
    return mark == TextView::npos ? TextView() : TextView(datasetName.substr(mark + 1));
}

// Without a question mark find returns npos, and substr then keeps the whole text.
TextView BeforeParameters(TextView text) noexcept
{
    return text.substr(0, text.find(L'?'));
}

// Of a key that stands twice the first value counts. A piece without a value is skipped.
ComPtr<IPropertySet> ParseParameters(TextView text)
{
    const auto parameters = Create<IPropertySet>(CLSID_PropertySet);
    const std::vector<String> pieces = Split(text, L'&');
    // Walking backwards writes the first of two equal keys last, so that it overwrites the other:
    // a=1&a=2 sets 2, then 1. Only the first equals sign divides a piece, so a=b=c gives the key a
    // the value b=c.
    for (const TextView piece : pieces | std::views::reverse)
        if (const size_t sign = piece.find(L'='); sign != TextView::npos && sign + 1 < piece.size())
            ThrowIfFailed(SetProperty(parameters, piece.substr(0, sign), TextView(piece.substr(sign + 1))));
    return parameters;
}

HRESULT LookUp(const std::map<long, long>& map, long key, long* value) noexcept
{
    RETURN_IF_FAILED(ClearOut(value));
    // Looking up with find leaves the map as it is; operator[] would add a zero entry for an
    // unknown key.
    const auto found = map.find(key);
    return found == map.end() ? E_FAIL : Answer(value, found->second);
}

} // namespace

// With the name 3?layer=parks the local name is 3 and the layer parameter is parks. A name with
// nothing behind a question mark is kept whole.
FeatureServiceDatasetHelper::FeatureServiceDatasetHelper(TextView url, TextView datasetName,
                                                         IServiceConnection* connection)
    : Object(info), queryParameters_(ParseParameters(ParameterPart(datasetName))), connection_(connection),
      layerInfo_(connection, BeforeParameters(url),
                 ParameterPart(datasetName).empty() ? datasetName : BeforeParameters(datasetName),
                 PropertyText(queryParameters_, L"layer"))
{
}

HRESULT FeatureServiceDatasetHelper::Fetch(const ServiceQuery& query, const VARIANT& fieldMap,
                                           IPlugInCursorHelper** cursor) noexcept
try
{
    RETURN_IF_FAILED(ClearOut(cursor));
    const auto helper = Make<FeatureServiceCursorHelper>(*this, query, fieldMap);
    // The constructor has already fetched the rows. The cursor is stepped before it is handed out,
    // so a failure here leaves the caller without one.
    ThrowIfFailed(helper->NextRecord());
    return Answer(cursor, helper);
}
catch (const ComFailure&)
{
    // The framework is told no more than this; the reason stays as the thread's error text.
    return E_FAIL;
}
CATCH_RETURN()

HRESULT FeatureServiceDatasetHelper::FetchById(long, long objectId, VARIANT fieldMap,
                                               IPlugInCursorHelper** cursor) noexcept
{
    return Fetch({.objectId = objectId}, fieldMap, cursor);
}

HRESULT FeatureServiceDatasetHelper::FetchAll(long, BSTR where, VARIANT fieldMap, IPlugInCursorHelper** cursor) noexcept
{
    // An empty condition becomes 1=1, which holds for every row.
    return Fetch({.where = TextView(where).empty() ? everyRow : where}, fieldMap, cursor);
}

HRESULT FeatureServiceDatasetHelper::FetchByEnvelope(long, IEnvelope* envelope, VARIANT_BOOL strictSearch, BSTR where,
                                                     VARIANT fieldMap, IPlugInCursorHelper** cursor) noexcept
{
    // Cleared here as well, because the check below can return before Fetch does it.
    RETURN_IF_FAILED(ClearOut(cursor));
    if (!layerInfo_.IsTable() && !BoundsOf(envelope))
        return E_FAIL;
    return Fetch({where, envelope, strictSearch == VARIANT_TRUE}, fieldMap, cursor);
}

HRESULT FeatureServiceDatasetHelper::FetchWithFilter(long classIndex, IEnvelope* envelope, VARIANT_BOOL strictSearch,
                                                     BSTR where, IObjectIdSet* ids, VARIANT fieldMap,
                                                     IPlugInCursorHelper** cursor) noexcept
{
    // Ids are combined with the condition and the envelope in one query. Without ids the call is
    // the same as a search by envelope or, lacking that too, a search by condition alone.
    if (ids)
        return Fetch({where, envelope, strictSearch == VARIANT_TRUE, ids}, fieldMap, cursor);
    return envelope ? FetchByEnvelope(classIndex, envelope, strictSearch, where, fieldMap, cursor)
                    : FetchAll(classIndex, where, fieldMap, cursor);
}

HRESULT FeatureServiceDatasetHelper::FetchWithOptions(long, IEnvelope* envelope, VARIANT_BOOL strictSearch, BSTR where,
                                                      IObjectIdSet* ids, VARIANT fieldMap, ITimeValue* time,
                                                      double maxAllowableOffset, IPlugInCursorHelper** cursor) noexcept
{
    // Only an empty condition without an envelope is replaced by 1=1, even if ids or a time are
    // given. With an envelope the empty condition stays empty.
    const TextView condition = TextView(where).empty() && !envelope ? everyRow : where;
    return Fetch({condition, envelope, strictSearch == VARIANT_TRUE, ids, time, maxAllowableOffset}, fieldMap, cursor);
}

HRESULT FeatureServiceDatasetHelper::GetValidatedFieldName(BSTR serviceName, BSTR* localName) noexcept
try
{
    RETURN_IF_FAILED(ClearOut(localName));
    return serviceName ? Answer(localName, layerInfo_.fieldNameMap.GetValidatedName(serviceName)) : E_INVALIDARG;
}
CATCH_RETURN()

HRESULT FeatureServiceDatasetHelper::GetOriginalFieldName(BSTR localName, BSTR* serviceName) noexcept
try
{
    RETURN_IF_FAILED(ClearOut(serviceName));
    return localName ? Answer(serviceName, layerInfo_.fieldNameMap.GetOriginalName(localName)) : E_INVALIDARG;
}
CATCH_RETURN()

HRESULT FeatureServiceDatasetHelper::SetIdMapping(long key, long a, long b) noexcept
try
{
    // Both maps get the same key, and a second call for that key replaces both values. Inserting
    // can run out of memory and throw, which must not leave a noexcept method.
    layerInfo_.idMapA[key] = a;
    layerInfo_.idMapB[key] = b;
    return S_OK;
}
CATCH_RETURN()

HRESULT FeatureServiceDatasetHelper::GetIdMappingB(long key, long* b) noexcept
{
    return LookUp(layerInfo_.idMapB, key, b);
}

HRESULT FeatureServiceDatasetHelper::GetIdMappingA(long key, long* a) noexcept
{
    return LookUp(layerInfo_.idMapA, key, a);
}

HRESULT FeatureServiceDatasetHelper::get_AttachmentManager(IAttachmentManager** manager) noexcept
{
    // The connection counts only until the manager has been made; one set later does not reach an
    // existing manager.
    return layerInfo_.get_AttachmentManager(connection_, manager);
}
