/*
 * Copies one class of the service, with its rows and if wanted its attachments, into a local
 * workspace. CopyForEditing or CopyPlain creates the local class from the service's fields, asks
 * for the object ids and then fetches the rows in batches. CopyServiceAttachments must come after
 * one of them, since it works on the local class that they set. It also relies on the local rows
 * having the service's object ids, by which it asks for each row's attachments.
 */
#include "ClassCopy.h"

#include "LocalNames.h"
#include "LocalSchema.h"
#include "platform/GeometryJson.h"
#include "platform/ReplicaClient.h"

namespace
{

// Listing all ids of a large layer takes a service long.
constexpr long idRequestSeconds = 1800;

// Raises the time-out of a connection that other requests share, and puts the usual one back at
// the end of the scope, also when a request throws.
class LongerTimeout
{
public:
    LongerTimeout(IUnknown* connection, long seconds)
        : connection_(Require<IServiceRequestTimeout>(connection)),
          usual_(Get(connection_, &IServiceRequestTimeout::get_Timeout))
    {
        ThrowIfFailed(connection_->put_Timeout(seconds));
    }
    // A copy would restore the time-out a second time, perhaps while a longer one is still wanted.
    LongerTimeout(const LongerTimeout&) = delete;
    ~LongerTimeout() { connection_->put_Timeout(usual_); }

private:
    // Must stay declared before usual_, which is read through it during construction.
    const ComPtr<IServiceRequestTimeout> connection_;
    const long usual_;
};

// Empty for a row without a GlobalID.
String FormatGuidValue(const VARIANT& value)
{
    const String text = Trim(ToText(value));
    // Each brace is added on its own: "ab12" becomes "{ab12}", "{ab12" gains only the closing one,
    // and "{ab12}" stays as it is.
    return text.empty() ? text : Concat(Contains(text, L"{") ? L"" : L"{", text, Contains(text, L"}") ? L"" : L"}");
}

// The ids travel in the filter, which leaves the dataset's own query parameters alone.
ComPtr<ICursor> SearchByIds(ITable* table, std::span<const long> ids)
{
    const auto set = Create<IObjectIdSet>(CLSID_ObjectIdSet);
    for (const long id : ids)
        ThrowIfFailed(set->Add(id));
    const auto filter = Create<IQueryFilter>(CLSID_QueryFilter);
    ThrowIfFailed(Require<IQueryFilterOptions>(filter)->putref_ObjectIds(set));
    ComPtr<ICursor> rows;
    ThrowIfFailed(table->Search(filter, VARIANT_TRUE, &rows));
    return rows;
}

// Refuses a member that shows something other than a class of the service, such as a local one,
// which would otherwise be taken as the source.
ComPtr<ITable> ServiceClassOf(const ServiceMember& member)
{
    auto shown = member.Shown();
    if (!As<IPlugInClassAccess>(shown))
        Refuse(Format(L"%s does not show the service's data", member.Name()), E_UNEXPECTED);
    return shown;
}

} // namespace

ClassCopy::ClassCopy(const ServiceState& state, const ServiceMember& member, IWorkspace* workspace)
    : state_(state), member_(member), workspace_(workspace), service_(ServiceClassOf(member)),
      helper_(DatasetHelperOf(service_))
{
    ThrowIfFailed(helper_->putref_Connection(state.connection));
}

// Tables take the plain route, so for them the area has no effect and all rows are copied.
void ClassCopy::CopyForEditing(IGeometry* area)
{
    if (!member_.IsLayer())
        return CopyPlain();

    // A clone, because MakeEditable changes the fields and the service's class must keep its own.
    // The change has to come before the local class is created from them.
    const auto fields = CloneAs<IFields>(Get(service_, &IClass::get_Fields));
    const auto tracking = EditorTrackingFields::Of(service_);
    if (tracking)
        tracking->MakeEditable(fields);
    CreateLocalClass(fields);
    BuildLocalSubtypes(service_, workspace_, local_);
    BuildLocalFieldDomains(service_, workspace_, local_);
    CopyRows(area, true);
    // Switched on only after the rows are in, so that filling the copy is not itself tracked as
    // editing.
    if (tracking)
        tracking->Enable(local_);
}

// Takes every row whatever its place, and keeps GlobalIDs in the service's spelling, without
// adding braces.
void ClassCopy::CopyPlain()
{
    CreateLocalClass(CloneAs<IFields>(Get(service_, &IClass::get_Fields)));
    CopyRows(nullptr, false);
}

void ClassCopy::CreateLocalClass(IFields* fields)
{
    const auto workspace = As<IFeatureWorkspace>(workspace_);
    if (!workspace)
        Refuse(L"the workspace cannot hold tables");
    const BString name(MakeLocalClassName(member_, workspace_));
    // Both branches end with local_ set as an ITable, so the later steps need not tell tables from
    // feature classes.
    if (!member_.IsLayer())
        return ThrowIfFailed(workspace->CreateTable(name, fields, MakeUID(CLSID_Row), nullptr, nullptr, &local_));

    ComPtr<IFeatureClass> features;
    ThrowIfFailed(workspace->CreateFeatureClass(name, fields, MakeUID(CLSID_Feature), nullptr, simpleFeatureKind,
                                                BString(L"Shape"), nullptr, &features));
    local_ = Require<ITable>(features);
}

// Without an area, every row matches. With one, only its bounding box is sent: for a triangular
// area, rows in the box's empty corners are returned too.
std::vector<long> ClassCopy::RequestObjectIds(IGeometry* area) const
{
    const auto parameters = JsonParameters();
    Json::Set(parameters, L"where", L"1=1");
    Json::Set(parameters, L"returnGeometry", false);
    Json::Set(parameters, L"returnIdsOnly", true);
    if (area)
    {
        const auto reference = Get(Require<IGeoDataset>(service_), &IGeoDataset::get_SpatialReference);
        // Projecting changes the geometry in place, and the caller's area must stay as it was.
        const auto projected = CloneAs<IGeometry>(area);
        ThrowIfFailed(projected->Project(reference));
        const auto box = BoundsOf(projected);
        // An area without bounds selects nothing: no request is sent and the local class stays
        // empty.
        if (!box)
            return {};

        const auto referenceJson = Json::NewObject();
        ThrowIfFailed(Create<IJSONGeometryConverter>(CLSID_JSONGeometryConverter)
                          ->SpatialReferenceToJSON(reference, referenceJson));
        // The order is xMin, yMin, xMax, yMax, as in "0, 0, 10, 5". The numbers are written the US
        // way because a decimal comma would be read as a separator.
        const String sides[] = {ValueToUSString(box->xMin), ValueToUSString(box->yMin), ValueToUSString(box->xMax),
                                ValueToUSString(box->yMax)};
        Json::Set(parameters, L"geometry", Join(sides, L", "));
        Json::Set(parameters, L"geometryType", L"tolmGeometryEnvelope");
        Json::Set(parameters, L"spatialRel", L"tolmSpatialRelIntersects");
        // The box is in the reference of the service's class by now, not in that of the given
        // area.
        Json::Set(parameters, L"inSR", referenceJson);
    }

    // Lasts until the ids have been read from the answer; the batches of rows that follow run with
    // the usual time-out.
    const LongerTimeout timeout(state_.connection, idRequestSeconds);
    return ObjectIdsOf(AskService(state_, Concat(member_.ServiceId(), L"/query"), parameters));
}

void ClassCopy::CopyRows(IGeometry* area, bool braceGlobalIds)
{
    // The local fields are the service's, in their order.
    const auto fields = Get(service_, &IClass::get_Fields);
    const long count = Get(fields, &IFields::get_FieldCount);
    const long globalIdIndex = FieldIndex(fields, FieldType::GlobalId);

    // One buffer serves all rows. That works because the loop below sets every field for each row,
    // so no value of the previous row is left.
    const auto buffer = Get(local_, &ITable::CreateRowBuffer);
    const auto values = Require<IRowBufferValues>(buffer);
    ComPtr<IInsertCursor> inserter;
    ThrowIfFailed(local_->Insert(VARIANT_TRUE, &inserter));

    const auto copy = [&](IRow* row) {
        Variant value;
        for (long index = 0; index < count; ++index)
        {
            ThrowIfFailed(row->get_Value(index, &value));
            ThrowIfFailed(
                index == globalIdIndex
                    ? values->SetGlobalId(index, BString(braceGlobalIds ? FormatGuidValue(value) : ToText(value)))
                    : values->SetValue(index, value));
        }
        // Keeps the service's object id on the local row; CopyServiceAttachments depends on the
        // two being equal.
        ThrowIfFailed(values->SetObjectId(Get(row, &IRow::get_Id)));
        ThrowIfFailed(inserter->InsertRow(buffer));
    };
    // The batch size follows the record limit in the class's description. Rows that come back but
    // are not due are left out instead of being inserted.
    FetchInBatches(RequestObjectIds(area),
                   RecordLimitOf(Get(helper_, &IFeatureServiceDatasetHelperImpl::get_LayerJson)),
                   [&](std::span<const long> batch, const IsRowDue& isDue) {
                       const auto rows = SearchByIds(service_, batch);
                       while (const auto row = Get(rows, &ICursor::NextRow))
                           if (isDue(Get(row, &IRow::get_Id)))
                               copy(row);
                   });
}

// Gives the local attachment table, or null for a table or a class without attachments, in which
// case the local class is not touched.
ComPtr<IDataset> ClassCopy::CopyServiceAttachments()
{
    const auto serviceAttachments = As<ITableAttachments>(service_);
    if (!member_.IsLayer() || TryGet(serviceAttachments, &ITableAttachments::get_HasAttachments) != VARIANT_TRUE)
        return nullptr;
    const auto source = Get(serviceAttachments, &ITableAttachments::get_AttachmentManager);

    const auto localAttachments = Require<ITableAttachments>(local_);
    // Must precede the lines below, which use the manager, relationship and table that belong to
    // enabled attachments.
    ThrowIfFailed(localAttachments->EnableAttachments());
    const auto target = Require<IAttachmentManager2>(Get(localAttachments, &ITableAttachments::get_AttachmentManager));
    const auto relationship =
        Get(Require<IAttachmentRelationshipSource>(target), &IAttachmentRelationshipSource::get_RelationshipClass);
    auto table = Require<IDataset>(Get(relationship, &IRelationshipClass::get_DestinationClass));
    const BString tableName(DatasetNameOf(table));
    const auto records = Require<IServiceRecords>(workspace_);

    const String keyField = Get(relationship, &IRelationshipClass::get_OriginPrimaryKey);
    const long keyIndex = FieldIndex(Get(local_, &IClass::get_Fields), keyField);
    const auto filter = Create<IQueryFilter>(CLSID_QueryFilter);
    ThrowIfFailed(filter->put_SubFields(BString(keyField)));
    ComPtr<ICursor> owners;
    ThrowIfFailed(local_->Search(filter, VARIANT_FALSE, &owners));
    while (const auto owner = Get(owners, &ICursor::NextRow))
    {
        const long ownerId = Get(owner, &IRow::get_Id);
        Variant key;
        ThrowIfFailed(owner->get_Value(keyIndex, &key));
        ComPtr<IEnumAttachment> listed;
        // The local row's id is used to ask the service, one request per row. The listing supplies
        // only attachment ids; the attachments themselves are loaded one by one.
        ThrowIfFailed(source->GetAttachmentsByParentIds(MakeLongArray({&ownerId, 1}), VARIANT_TRUE, &listed));
        for (IAttachment* info : Remaining<IAttachment>(listed))
        {
            const long serviceId = Get(info, &IAttachment::get_AttachmentId);
            const auto attachment = LoadAttachment(source, serviceId);
            long localId = 0;
            // A string key, such as a GlobalID, links the attachment through the key field; any
            // other key type links it through the row's object id.
            ThrowIfFailed(key.vt == VT_BSTR ? target->AddAttachmentByKey(key.bstrVal, attachment, &localId)
                                            : target->AddAttachment(ownerId, attachment, &localId));
            // Remembers which attachment of the service the local one stands for. If attachment 40
            // of row 7 is stored locally as 1, the record for 1 holds 40 and 7.
            ThrowIfFailed(records->SetServiceId(tableName, localId, {serviceId, ownerId}));
        }
    }
    return table;
}
