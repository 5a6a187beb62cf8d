/*
 * Turns the relationship entries in the descriptions of a service's layers and tables into
 * relationship classes. A relationship is described twice, once on each side, so a first pass over
 * the layers and then the tables merges both halves into one record per id. Classes are created
 * only after that pass, because the second half may come from the last table read. The pass throws
 * its failures, while the creating step returns an HRESULT, which the build ignores.
 */
#include "featureservice/layers/Relationships.h"

#include "featureservice/datasource/ServiceRequests.h"
#include "featureservice/layers/ServiceState.h"

namespace
{

// Records one layer's or table's side of its relationships.
void ParseRelationships(IUnknown* serviceClass, IUnknown* layerOrTable, RelationshipRecords& records)
{
    const auto description = Get(DatasetHelperOf(serviceClass), &IFeatureServiceDatasetHelperImpl::get_LayerJson);
    for (IJSONObject* entry : Json::Objects(Json::Array(description, L"relationships")))
    {
        const auto id = Json::Long(entry, L"id");
        const String role = OptionalText(entry, L"role");
        const String name = OptionalText(entry, L"name");
        // Translated before the id and role are checked, so a name that the helper refuses ends
        // the whole pass, even for an entry that would be passed over.
        const String key = LocalFieldName(serviceClass, OptionalText(entry, L"keyField"));
        if (id && EqualsNoCase(role, L"tolmRelRoleOrigin"))
        {
            // Whichever side comes first creates the record. If layer 0 lists id 3 as origin and
            // table 2 lists it as destination, both fill records[3].
            RelationshipRecord& record = records[*id];
            record.originSink = Require<IRelationshipClassSink>(layerOrTable);
            record.id = *id;
            record.originClass = Require<IObjectClass>(serviceClass);
            record.originEntryName = record.forwardLabel = name;
            record.originKey = key;
            record.cardinality =
                MapServiceHelpers::ConvertXMLStringToCardinalityType(OptionalText(entry, L"cardinality"));
        }
        else if (id && EqualsNoCase(role, L"tolmRelRoleDestination"))
        {
            // Leaves id at -1, so a record that never meets its origin is passed over later.
            RelationshipRecord& record = records[*id];
            record.destinationClass = Require<IObjectClass>(serviceClass);
            record.destinationEntryName = record.backwardLabel = name;
            record.destinationKey = key;
        }
    }
}

} // namespace

void BuildServiceRelationships(const ServiceState& state)
{
    RelationshipRecords records;
    for (IFeatureLayer* layer : state.layers)
        ParseRelationships(Get(layer, &IFeatureLayer::get_FeatureClass), layer, records);
    for (IStandaloneTable* table : state.tables)
        ParseRelationships(Get(table, &IStandaloneTable::get_Table), table, records);

    // The layers are of use without their relationships.
    CreateRelationshipClasses(records);
}

HRESULT CreateRelationshipClasses(const RelationshipRecords& records) noexcept
try
{
    const auto factory = Create<IRelationshipClassFactory>(CLSID_RelationshipClassFactory);
    // Runs in ascending id order and stops at the first failure: classes added before it stay,
    // later ones are not made.
    for (const auto& [key, record] : records)
    {
        if (record.id == -1 || !record.originClass || !record.destinationClass)
            continue;
        // ParseRelationships sets no name, so its records take the joined one: destination
        // "Owners", origin "Parcels" and id 3 give "OwnersParcels3".
        const String name = record.name.empty()
                                ? Concat(record.destinationEntryName, record.originEntryName, LongToText(record.id))
                                : record.name;
        ComPtr<IRelationshipClass> created;
        RETURN_IF_FAILED(factory->Open(BString(name), record.originClass, BString(record.originKey),
                                       record.destinationClass, BString(record.destinationKey),
                                       BString(record.forwardLabel), BString(record.backwardLabel), record.cardinality,
                                       &created));
        RETURN_IF_FAILED(record.originSink->AddRelationshipClass(created));
    }
    return S_OK;
}
CATCH_RETURN()
