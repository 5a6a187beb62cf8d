// The verb that edits a local copy.
#include "FeatureServices.h"

#include "platform/FileGeodatabase.h"
#include "platform/Files.h"

namespace
{

constexpr TextView what = L"cannot edit";

Bytes ReadFile(TextView path)
{
    Bytes bytes;
    Check(File::Read(path, bytes), Format(L"cannot read %s", path));
    return bytes;
}

// An edit that is passed over in silence would be a lost one.
void RequireOnly(IJSONObject* object, std::initializer_list<TextView> known)
{
    for (const Property& member : Json::Members(object))
        if (std::ranges::find(known, TextView(member.name)) == known.end())
            throw HostFailure{Format(L"%s: \"%s\" is not known", what, member.name)};
}

template <class Read>
auto ListIn(IJSONObject* edits, TextView name, Read read)
{
    const auto array = Json::Array(edits, name);
    auto items = read(array);
    if (array ? std::ssize(items) != Json::Count(array) : !IsEmptyOrNull(Json::Value(edits, name)))
        throw HostFailure{Format(L"%s: \"%s\" is not a list of the right kind", what, name)};
    return items;
}

long ObjectIdIn(IJSONObject* object, TextView name)
{
    for (const Property& member : Json::Members(object))
        if (EqualsNoCase(member.name, name) && member.value.vt == VT_I4)
            return member.value.lVal;
    throw HostFailure{Format(L"%s: an edit lacks its %s", what, name)};
}

// Returns the object ids of the added rows.
std::vector<long> EditRows(ITable* table, ITableEdit* editor, IJSONObject* edits)
{
    std::vector<long> added;
    for (IJSONObject* json : ListIn(edits, L"adds", Json::Objects))
    {
        RequireOnly(json, {L"attributes", L"geometry"});
        const auto buffer = Get(table, &ITable::CreateRowBuffer);
        ApplyJsonRow(json, buffer);
        Check(editor->AddRow(buffer, &added.emplace_back()), what);
    }
    for (IJSONObject* json : ListIn(edits, L"updates", Json::Objects))
    {
        RequireOnly(json, {L"attributes", L"geometry"});
        const long id = ObjectIdIn(Json::Object(json, L"attributes"), Get(table, &IClass::get_OIDFieldName));
        ComPtr<IRow> row;
        Check(editor->GetRow(id, &row), what);
        ApplyJsonRow(json, row);
        Check(editor->UpdateRow(id, row), what);
    }
    for (const long id : ListIn(edits, L"deletes", Json::Longs))
        Check(editor->DeleteRow(id), what);
    return added;
}

String NameIn(IJSONObject* json)
{
    return Json::Text(json, L"name").value_or(FileSystemPath::FileName(Json::Text(json, L"file").value_or(L"")));
}

ComPtr<IAttachment> FindAttachment(IAttachmentManager* manager, IJSONObject* json)
{
    const long ownerId = ObjectIdIn(json, L"objectId");
    ComPtr<IEnumAttachment> attachments;
    Check(manager->GetAttachmentsByParentIds(MakeLongArray({&ownerId, 1}), VARIANT_TRUE, &attachments), what);
    for (const auto& attachment : Remaining<IAttachment>(attachments))
        if (Get(attachment, &IAttachment::get_Name) == NameIn(json))
            return attachment;
    throw HostFailure{Format(L"%s: row %d has no attachment named %s", what, ownerId, NameIn(json))};
}

ComPtr<IAttachment> Filled(ComPtr<IAttachment> attachment, IJSONObject* json)
{
    const String oldType = Get(attachment, &IAttachment::get_ContentType);
    const String type =
        Json::Text(json, L"contentType").value_or(oldType.empty() ? L"application/octet-stream" : oldType);
    const auto data = CreateMemoryStream(ReadFile(Json::Text(json, L"file").value_or(L"")));
    Check(attachment->put_Name(BString(NameIn(json))), what);
    Check(attachment->put_ContentType(BString(type)), what);
    Check(attachment->putref_Data(As<IMemoryBlobStream>(data)), what);
    return attachment;
}

void EditAttachments(ITable* table, IJSONObject* edits)
{
    RequireOnly(edits, {L"adds", L"updates", L"deletes"});
    const auto manager = Get(Require<ITableAttachments>(table), &ITableAttachments::get_AttachmentManager);
    if (!manager)
        throw HostFailure{Format(L"%s: the layer or table has no attachments", what)};

    long id = 0;
    for (IJSONObject* json : ListIn(edits, L"adds", Json::Objects))
        Check(manager->AddAttachment(ObjectIdIn(json, L"objectId"), Filled(Create<IAttachment>(CLSID_Attachment), json),
                                     &id),
              what);
    for (IJSONObject* json : ListIn(edits, L"updates", Json::Objects))
        Check(manager->UpdateAttachment(Filled(FindAttachment(manager, json), json)), what);
    for (IJSONObject* json : ListIn(edits, L"deletes", Json::Objects))
        Check(manager->DeleteAttachment(Get(FindAttachment(manager, json), &IAttachment::get_AttachmentId)), what);
}

void Edit(const Arguments& arguments)
{
    const auto edits = Json::ParseObject(ReadFile(arguments.operands[2]));
    RequireOnly(edits, {L"adds", L"updates", L"deletes", L"attachments"});
    const Document document = Document::Load(arguments.operands[0]);
    const auto table = FindServiceTable(document, arguments.operands[1]);
    const auto editor = As<ITableEdit>(table);
    if (!editor)
        throw HostFailure{Format(L"%s: the service is not offline", what)};

    EditSession session(Get(Require<IDataset>(table), &IDataset::get_Workspace));
    const auto added = EditRows(table, editor, edits);
    if (!IsEmptyOrNull(Json::Value(edits, L"attachments")))
        EditAttachments(table, Require<IJSONObject>(Json::Object(edits, L"attachments")));
    session.Save();
    for (const long id : added)
        Print(Format(L"added %d", id));
}

const Verb edit(
    L"edit DOC ID EDITS.json",
    L"Edits the local copy of a layer or table, wholly or not at all. The file holds \"adds\" and \"updates\" "
    L"(rows), \"deletes\" (object ids), and \"attachments\" with the same three lists of {\"objectId\", "
    L"\"name\", \"file\", \"contentType\"}.",
    Edit);

} // namespace
