/*
 * Creates a replica on the service and copies its content into new local tables. DownloadReplica
 * sends the request, then takes the answer's layers in the order of the caller's options, with one
 * LayerDownload for each. That object creates the table when constructed, and then copies rows,
 * attachments and the layer file, in this order. The notes gathered on the way are what a later
 * upload uses to find the service's layer and field names. One transaction spans the run and is
 * committed after the replica is registered.
 */
#include "ReplicaExchange.h"

#include "geodatabase/file/FileAttachments.h"
#include "geometry/ShapeJson.h"
#include "platform/Files.h"
#include "platform/PlugIn.h"

namespace
{

FieldType FieldTypeOf(const JsonValue& field, const JsonValue& description)
{
    // In the order of FieldType.
    constexpr TextView names[] = {L"SmallInteger", L"Integer", L"Single", L"Double", L"String",   L"Date", L"OID",
                                  L"Geometry",     L"Blob",    L"Raster", L"GUID",   L"GlobalID", L"XML"};
    // The id fields that the description names win over the type declared for them: a global id
    // field declared as String still becomes GlobalId.
    if (EqualsNoCase(TextIn(field["name"]), TextIn(description["objectIdField"])))
        return FieldType::ObjectId;
    if (EqualsNoCase(TextIn(field["name"]), TextIn(description["globalIdField"])))
        return FieldType::GlobalId;
    for (long type = 0; const TextView name : names)
    {
        // The position in the list is the enum value: "tolmFieldTypeDouble" matches at position 3
        // and gives FieldType 3.
        if (EqualsNoCase(TextIn(field["type"]), Concat(L"tolmFieldType", name)))
            return static_cast<FieldType>(type);
        ++type;
    }
    RefuseAnswer(Format(L"gives the field %s no known type", TextIn(field["name"])));
}

// Builds the geometry field from the description of the layer, which holds the geometry type and
// the spatial reference. A missing hasZ or hasM counts as false.
ComPtr<IFieldSetup> ShapeFieldOf(const JsonValue& description)
{
    const auto definition = Create<IGeometryDefinitionSetup>(CLSID_GeometryDefinition);
    ThrowIfFailed(definition->put_GeometryType(GeometryTypeFromName(TextIn(description["geometryType"]))));
    ThrowIfFailed(definition->putref_SpatialReference(ReadSpatialReference(description["extent"]["spatialReference"])));
    ThrowIfFailed(definition->put_HasZ(ToVariantBool(description["hasZ"].Boolean() == true)));
    ThrowIfFailed(definition->put_HasM(ToVariantBool(description["hasM"].Boolean() == true)));
    auto field = NewField(L"Shape", FieldType::Geometry);
    ThrowIfFailed(field->putref_GeometryDefinition(definition));
    return field;
}

// Under the service's names, with the geometry last.
ComPtr<IFields> FieldsIn(const JsonValue& description)
{
    const auto fields = Create<IFieldsSetup>(CLSID_Fields);
    for (const JsonValue& entry : description["fields"].Items())
    {
        const FieldType type = FieldTypeOf(entry, description);
        // Left out here, because the geometry field is built from the layer's description and
        // added after the loop.
        if (type == FieldType::Geometry)
            continue;
        const auto field = NewField(TextIn(entry["name"]), type);
        ThrowIfFailed(field->put_AliasName(BString(TextIn(entry["alias"]))));
        ThrowIfFailed(field->put_Length(entry["length"].Long().value_or(0)));
        // A field is nullable and editable unless the service says false; a missing value counts
        // as true.
        ThrowIfFailed(field->put_IsNullable(ToVariantBool(entry["nullable"].Boolean() != false)));
        ThrowIfFailed(field->put_Editable(ToVariantBool(entry["editable"].Boolean() != false)));
        ThrowIfFailed(fields->AddField(field));
    }
    if (description["geometryType"].Text())
        ThrowIfFailed(fields->AddField(ShapeFieldOf(description)));
    return fields;
}

// One layer or table of the service's answer, on its way into the workspace.
class LayerDownload
{
public:
    // Keeps references to the replica, the option and the layer's JSON, so these must outlive it.
    // Members are initialized in the order of their declaration, and description_ has to stay
    // ahead of serviceFields_, which is read from it.
    LayerDownload(IServiceReplicas* service, Replica& replica, const ReplicaLayerOption& option, const JsonValue& layer)
        : service_(service), replica_(replica), option_(option), layer_(layer), description_(layer["description"]),
          serviceFields_(FieldsIn(description_))
    {
        ComPtr<IEnumFieldError> renamed;
        ComPtr<IFields> localFields;
        // The table is made with the checked fields, while serviceFields_ keeps the service's
        // names for reading answers and for the notes.
        ThrowIfFailed(Create<IFieldChecker>(CLSID_FieldChecker)->Validate(serviceFields_, &renamed, &localFields));
        table_ = replica.geodatabase->Add(option.localName, localFields);
        replica.tables.push_back(option.localName);
    }

    void CopyRows()
    {
        // Fetches may overlap when a batch is asked for again; isDue lets each row through once.
        FetchInBatches(ObjectIdsOf(AsJsonObject(layer_)), RecordLimitOf(AsJsonObject(description_)),
                       [&](std::span<const long> batch, const IsRowDue& isDue) {
                           const auto rows = Fetch(batch);
                           while (const auto row = Get(rows, &ICursor::NextRow))
                               if (isDue(Get(row, &IRow::get_Id)))
                                   table_->Store(Implementation<Row>(row)->Values());
                       });
    }

    void CopyAttachments()
    {
        if (description_["hasAttachments"].Boolean() != true || table_->Layout().shapeIndex < 0)
            return;
        // A layer that claims attachments must list them. An empty list passes, and attachments
        // are still enabled on the table.
        if (!layer_["attachments"].Elements())
            RefuseAnswer(L"has no list of attachments");
        ThrowIfFailed(table_->EnableAttachments());
        // Must be the last entry while attachments are copied: CopyAttachment takes the table's
        // name from the end of the list.
        replica_.tables.push_back(table_->AttachmentTable()->Schema().name);
        const auto manager = Get(table_, &ITableAttachments::get_AttachmentManager);
        for (const JsonValue& info : layer_["attachments"].Items())
            CopyAttachment(info, manager);
    }

    // Writes a layer under the service's name that draws from the local table. The file is named
    // by the service's layer id, such as "3.layer" for layer 3; a table without geometry gets
    // none.
    void SaveLayerFile(TextView folder) const
    {
        if (table_->Layout().shapeIndex < 0)
            return;
        const auto layer = Create<IFeatureLayer>(CLSID_FeatureLayer);
        ThrowIfFailed(layer->put_Name(BString(TextIn(description_["name"]))));
        ThrowIfFailed(layer->putref_FeatureClass(table_));
        if (option_.extension)
            ThrowIfFailed(Require<ILayerExtensions>(layer)->AddExtension(option_.extension));
        WriteLayerFile(FileSystemPath::Append(folder, Format(L"%d.layer", option_.layerId)), layer);
    }

    JsonValue Notes() const
    {
        JsonElements names;
        // These are the service's names, not those the field checker may have put in their place,
        // because the upload passes them to WriteEditedRow.
        for (const String& name : RowLayout(serviceFields_).names)
            names.push_back({ToUtf8(name)});
        const JsonValue notes = JsonValue::NewObject();
        notes.Set("id", {static_cast<long long>(option_.layerId)});
        notes.Set("name", description_["name"]);
        notes.Set("fields", JsonValue::NewArray(std::move(names)));
        return notes;
    }

private:
    // Asks for the rows by a list of ids such as "4,9,12" and reads the answer with the service's
    // fields, whose names it uses.
    ComPtr<ICursor> Fetch(std::span<const long> ids) const
    {
        std::vector<String> texts;
        for (const long id : ids)
            texts.push_back(std::to_wstring(id));
        const auto parameters = NewReplicaRequest(replica_);
        Json::Set(parameters, L"layer", option_.layerId);
        Json::Set(parameters, L"objectIds", Join(texts, L","));

        ComPtr<IRecordSet> records;
        ComPtr<IPropertySet> columns;
        ThrowIfFailed(Create<IJsonRecordSetConverter>(CLSID_JsonRecordSetConverter)
                          ->ToRecordSet(AsJsonObject(Ask(service_, L"readReplica", parameters)), serviceFields_,
                                        nullptr, &records, &columns));
        ComPtr<ICursor> rows;
        ThrowIfFailed(records->get_Cursor(VARIANT_FALSE, &rows));
        return rows;
    }

    void CopyAttachment(const JsonValue& info, IAttachmentManager* manager)
    {
        const auto id = info["id"].Long();
        const auto ownerId = info["owner"].Long();
        if (!id || !ownerId)
            RefuseAnswer(L"lists an attachment without its ids");

        ComPtr<IUnknown> data;
        // Attachment 12 of row 7 in layer 3 is fetched from "3/7/attachments/12".
        ThrowIfFailed(
            service_->Download(BString(Format(L"%d/%d/attachments/%d", option_.layerId, *ownerId, *id)), &data));
        const auto attachment = Create<IAttachment>(CLSID_Attachment);
        ThrowIfFailed(attachment->put_Name(BString(TextIn(info["name"]))));
        ThrowIfFailed(attachment->put_ContentType(BString(TextIn(info["contentType"]))));
        ThrowIfFailed(attachment->putref_Data(As<IMemoryBlobStream>(data)));
        long localId = 0;
        // The service's row id serves as the local one. No service id is recorded for copied rows,
        // and the upload then takes the local id for the service's.
        ThrowIfFailed(manager->AddAttachment(*ownerId, attachment, &localId));
        // The attachment gets a new local id, so the service's ids are recorded under it;
        // otherwise an upload would send the local id as the service's.
        ThrowIfFailed(replica_.geodatabase->SetServiceId(BString(replica_.tables.back()), localId, {*id, *ownerId}));
    }

    IServiceReplicas* const service_;
    Replica& replica_;
    const ReplicaLayerOption& option_;
    const JsonValue& layer_;
    const JsonValue& description_;
    const ComPtr<IFields> serviceFields_;
    ComPtr<FileTable> table_;
};

// Sends the layer ids in the order of the options, the order in which DownloadReplica expects the
// layers back.
JsonValue CreateOnService(IServiceReplicas* service, const Replica& replica, const ReplicaParameters& parameters)
{
    std::vector<String> ids;
    for (const auto& option : parameters.layers->items)
        ids.push_back(std::to_wstring(option->layerId));

    const auto request = NewReplicaRequest(replica);
    Json::Set(request, L"layers", Join(ids, L","));
    Json::Set(request, L"singleUse", parameters.singleUse);
    Json::Set(request, L"option", parameters.option);
    // Just the envelope is sent, so a polygon goes out as its bounding box. Without an area the
    // parameter is left out.
    if (parameters.area)
        Json::Set(request, L"area", AsJsonObject(WriteGeometry(Get(parameters.area, &IGeometry::get_Envelope))));
    return Ask(service, L"createReplica", request);
}

} // namespace

void DownloadReplica(IServiceReplicas* service, Replica& replica, const ReplicaParameters& parameters, TextView source,
                     TextView outputFolder)
{
    ThrowIfFailed(File::CreateDirectories(outputFolder));
    // Covers the workspace's database, not the files in the output folder. An exception on the way
    // skips the commit at the end.
    Transaction transaction(replica.geodatabase->Sql());
    const JsonValue answer = CreateOnService(service, replica, parameters);
    const auto layers = answer["layers"].Items();

    const JsonValue tables = JsonValue::NewObject();
    for (size_t index = 0; const auto& option : parameters.layers->items)
    {
        // Layers are matched by position and id. For options 2 and 5, an answer with 5 first is
        // refused, while a further layer after 5 is ignored.
        if (index >= layers.size() || layers[index]["id"].Long() != option->layerId)
            RefuseAnswer(Format(L"leaves layer %d out of the replica", option->layerId));
        LayerDownload download(service, replica, *option, layers[index++]);
        // Rows go first, since attachments are added to rows by their id.
        download.CopyRows();
        download.CopyAttachments();
        download.SaveLayerFile(outputFolder);
        tables.Set(ToUtf8(option->localName), download.Notes());
    }

    // No "released" is written; the upload reads its absence as not released.
    const JsonValue notes = JsonValue::NewObject();
    notes.Set("source", {ToUtf8(source)});
    notes.Set("tables", tables);
    replica.notes = FromUtf8(WriteJson(notes));
    // Comes after the loop, because the list of tables to cover is complete just then, and after
    // the notes are set.
    replica.Register();
    transaction.Commit();
}
