#include "FeatureServices.h"

#include "platform/ServerNames.h"

#include <algorithm>

namespace
{

void AddFeature(Document& document, const Source& source)
{
    const TextView what = L"cannot add the feature service";
    const auto name = MakeServerObjectName(source.url, source.user, source.password);
    const auto factory = Create<IFeatureServiceLayerFactory>(CLSID_FeatureServerLayerFactory);
    VARIANT_BOOL isFeatureService = VARIANT_FALSE;
    Check(Require<ILayerFactory>(factory)->CanCreate(name, &isFeatureService), what);
    if (!isFeatureService)
        throw HostFailure{Format(L"%s: the address does not end in /FeatureServer", what)};

    // One layer is asked for by its id, in the address or as --layer.
    ServiceURLInfo address;
    address.ParseURLInfo(source.url);
    const String id = source.layer.empty() ? address.resource : source.layer;
    ComPtr<IEnumTable> tables;
    ComPtr<IEnumLayer> layers;
    Check(id.empty() ? factory->CreateLayers(name, &tables, &layers)
                     : factory->CreateLayersForId(name, BString(id), &tables, &layers),
          what);
    std::ranges::copy(Remaining<ILayer>(layers), std::back_inserter(document.layers));
    std::ranges::copy(Remaining<ITable>(tables), std::back_inserter(document.objects));
}

void PrintRows(const Arguments& arguments)
{
    const TextView what = L"cannot read the rows";
    const Document document = Document::Load(arguments.operands[0]);
    const auto table = FindServiceTable(document, arguments.operands[1]);
    const auto filter = Create<IQueryFilter>(CLSID_QueryFilter);
    Check(filter->put_WhereClause(BString(arguments.Text(L"where"))), what);

    ComPtr<ICursor> cursor;
    SetErrorInfo(0, nullptr);
    Check(table->Search(filter, VARIANT_TRUE, &cursor), what);
    for (ComPtr<IRow> row; Check(cursor->NextRow(&row), what), row;)
        Print(Json::ToString(RowToJson(row)));
}

bool HasServiceId(IUnknown* layerOrTable, TextView id)
{
    const auto extension = FindExtension<IFeatureServiceLayerEditExtension>(layerOrTable);
    return extension && Get(extension, &IFeatureServiceLayerEditExtension::get_ServiceLayerId) == id;
}

const SourceKind feature(L"feature", AddFeature);

const Verb rows(L"rows DOC ID [--where TEXT]",
                L"Prints each row of a layer or table as a line of JSON. ID is its id in its feature service.",
                PrintRows);

} // namespace

// Where several services have the id, a layer counts before a table, and the one added last before the others.
ComPtr<ITable> FindServiceTable(const Document& document, TextView id)
{
    ComPtr<IUnknown> found;
    for (IUnknown* table : document.objects)
        if (HasServiceId(table, id))
            found = table;
    for (ILayer* group : document.layers)
        for (ILayer* layer : ChildrenOf(group))
            if (HasServiceId(layer, id))
                found = layer;
    if (!found)
        throw HostFailure{Format(L"the document has no layer or table with the id %s in a feature service", id)};

    const String what = Format(L"cannot open the layer or table %s", id);
    ComPtr<IFeatureClass> featureClass;
    ComPtr<ITable> table;
    if (const auto layer = As<IFeatureLayer>(found))
        Check(layer->get_FeatureClass(&featureClass), what);
    else
        Check(Require<IStandaloneTable>(found)->get_Table(&table), what);
    return table ? table : Require<ITable>(featureClass);
}
