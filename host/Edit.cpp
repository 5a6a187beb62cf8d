// The verb that edits a local copy.
#include "FeatureServices.h"

#include "platform/FileGeodatabase.h"
#include "platform/Files.h"

#include <set>

namespace
{

constexpr TextView what = L"cannot edit";

// Fails with a HostFailure that names the path; ForItem lets that pass as it is.
Bytes ReadFile(TextView path)
{
    Bytes bytes;
    Check(File::Read(path, bytes), Format(L"cannot read %s", path));
    return bytes;
}

// Throws a ComFailure, the kind that ForItem catches to put the item's name in front.
[[noreturn]] void Refuse(TextView reason)
{
    throw ComFailure{Fail(E_INVALIDARG, reason)};
}

// Runs the work of one item of the file, and names the item in its failure.
template <class Work>
void ForItem(TextView item, Work work)
{
    try
    {
        work();
    }
    catch (const ComFailure& failure)
    {
        // Check throws a HostFailure with the item and the current error text, for example: cannot
        // edit: add 2: "name" is given twice.
        Check(failure.code, Format(L"%s: %s", what, item));
    }
}

// The reader takes one of them and drops the other without a word. Field names count without regard to case.
void RequireUniqueNames(const VARIANT& value, bool nested)
{
    if (const auto array = As<IJSONArray>(ObjectOf(value)); array && nested)
        for (const Variant& element : Json::Values(array))
            RequireUniqueNames(element, nested);
    // "Name" and "NAME" in one object count as the same.
    std::set<String, LessNoCase> seen;
    for (const Property& member : Json::Members(As<IJSONObject>(ObjectOf(value))))
    {
        if (!seen.insert(member.name).second)
            Refuse(Format(L"\"%s\" is given twice", member.name));
        if (nested)
            RequireUniqueNames(member.value, nested);
    }
}

// An edit that is passed over in silence would be a lost one.
void RequireOnly(IJSONObject* object, std::initializer_list<TextView> known)
{
    for (const Property& member : Json::Members(object))
        if (std::ranges::find(known, TextView(member.name)) == known.end())
            Refuse(Format(L"\"%s\" is not known", member.name));
}

// The items of a list, each with its name for messages: "add 1", "add 2".
template <class Read>
auto ListIn(IJSONObject* edits, TextView name, Read read)
{
    const auto array = Json::Array(edits, name);
    auto items = read(array);
    // The reader must yield one item per element: [1, "x"] read as longs gives one for two and is
    // refused. A missing or null list is an empty one; any other value that is not an array is
    // refused.
    if (array ? std::ssize(items) != Json::Count(array) : !IsEmptyOrNull(Json::Value(edits, name)))
        Refuse(Format(L"\"%s\" is not a list of the right kind", name));
    return items;
}

// Drops the plural's last letter and counts from 1: "updates" with index 0 gives "update 1".
String ItemName(TextView list, size_t index)
{
    return Format(L"%s %d", list.substr(0, list.size() - 1), static_cast<long>(index + 1));
}

long ObjectIdIn(IJSONObject* object, TextView name)
{
    for (const Property& member : Json::Members(object))
        if (EqualsNoCase(member.name, name) && member.value.vt == VT_I4)
            return member.value.lVal;
    Refuse(Format(L"it lacks its %s", name));
}

// A row without attributes would be stored empty, and sent.
ComPtr<IJSONObject> AttributesOf(IJSONObject* row)
{
    // Runs before the attributes are taken, since reading would already have dropped one of two
    // equal names.
    RequireUniqueNames(Variant(row), true);
    RequireOnly(row, {L"attributes", L"geometry"});
    auto attributes = Json::Object(row, L"attributes");
    if (!attributes)
        Refuse(L"it has no \"attributes\" object");
    return attributes;
}

// Returns the object ids of the added rows.
std::vector<long> EditRows(ITable* table, ITableEdit* editor, IJSONObject* edits)
{
    std::vector<long> added;
    const auto adds = ListIn(edits, L"adds", Json::Objects);
    for (size_t index = 0; index < adds.size(); ++index)
        ForItem(ItemName(L"adds", index), [&] {
            // Empty attributes are fine when the row has a geometry; with neither there is nothing
            // to store.
            if (Json::Members(AttributesOf(adds[index])).empty() &&
                IsEmptyOrNull(Json::Value(adds[index], L"geometry")))
                Refuse(L"it sets no attribute and no geometry");
            const auto buffer = Get(table, &ITable::CreateRowBuffer);
            ApplyJsonRow(adds[index], buffer);
            // emplace_back makes the slot that AddRow writes the new id into, so added keeps the
            // order of the file.
            ThrowIfFailed(editor->AddRow(buffer, &added.emplace_back()));
        });

    const auto updates = ListIn(edits, L"updates", Json::Objects);
    for (size_t index = 0; index < updates.size(); ++index)
        ForItem(ItemName(L"updates", index), [&] {
            // The id is looked for among the attributes, under the table's own object id field.
            const long id = ObjectIdIn(AttributesOf(updates[index]), Get(table, &IClass::get_OIDFieldName));
            ComPtr<IRow> row;
            // An id without a row should fail here, under the name of its item, before anything is
            // applied.
            ThrowIfFailed(editor->GetRow(id, &row));
            ApplyJsonRow(updates[index], row);
            ThrowIfFailed(editor->UpdateRow(id, row));
        });

    const auto deletes = ListIn(edits, L"deletes", Json::Longs);
    for (size_t index = 0; index < deletes.size(); ++index)
        ForItem(ItemName(L"deletes", index), [&] { ThrowIfFailed(editor->DeleteRow(deletes[index])); });
    return added;
}

// Falls back to the last part of "file": pics/a.jpg without a "name" is called a.jpg.
// FindAttachment and Filled both use this, so an update finds and writes the same name, and cannot
// rename.
String NameIn(IJSONObject* json)
{
    return Json::Text(json, L"name").value_or(FileSystemPath::FileName(Json::Text(json, L"file").value_or(L"")));
}

ComPtr<IAttachment> FindAttachment(IAttachmentManager* manager, IJSONObject* json)
{
    const long ownerId = ObjectIdIn(json, L"objectId");
    ComPtr<IEnumAttachment> attachments;
    ThrowIfFailed(manager->GetAttachmentsByParentIds(MakeLongArray({&ownerId, 1}), VARIANT_TRUE, &attachments));
    // Names need not be unique within a row: the first equal one is taken.
    for (const auto& attachment : Remaining<IAttachment>(attachments))
        if (Get(attachment, &IAttachment::get_Name) == NameIn(json))
            return attachment;
    Refuse(Format(L"row %d has no attachment named %s", ownerId, NameIn(json)));
}

ComPtr<IAttachment> Filled(ComPtr<IAttachment> attachment, IJSONObject* json)
{
    const String oldType = Get(attachment, &IAttachment::get_ContentType);
    // The type given in the item wins, then the one the attachment already has, then the general
    // binary type.
    const String type =
        Json::Text(json, L"contentType").value_or(oldType.empty() ? L"application/octet-stream" : oldType);
    // The file is read before the first put, so an unreadable one leaves the attachment object
    // unchanged.
    const auto data = CreateMemoryStream(ReadFile(Json::Text(json, L"file").value_or(L"")));
    ThrowIfFailed(attachment->put_Name(BString(NameIn(json))));
    ThrowIfFailed(attachment->put_ContentType(BString(type)));
    ThrowIfFailed(attachment->putref_Data(As<IMemoryBlobStream>(data)));
    return attachment;
}

void EditAttachments(ITable* table, IJSONObject* edits)
{
    ForItem(L"\"attachments\"", [&] {
        RequireUniqueNames(Variant(edits), false);
        RequireOnly(edits, {L"adds", L"updates", L"deletes"});
    });
    const auto manager = Get(Require<ITableAttachments>(table), &ITableAttachments::get_AttachmentManager);
    // Reached only when the file has an "attachments" object, so a table without attachments can
    // still have its rows edited.
    if (!manager)
        throw HostFailure{Format(L"%s: the layer or table has no attachments", what)};

    // Reads a whole list first, blaming "attachments" if it is malformed, then runs edit for each
    // item under a name such as "attachment add 1".
    const auto each = [&](TextView list, auto edit) {
        std::vector<ComPtr<IJSONObject>> items;
        ForItem(L"\"attachments\"", [&] { items = ListIn(edits, list, Json::Objects); });
        for (size_t index = 0; index < items.size(); ++index)
            ForItem(Concat(L"attachment ", ItemName(list, index)), [&] {
                RequireUniqueNames(Variant(items[index].Get()), true);
                edit(items[index].Get());
            });
    };
    each(L"adds", [&](IJSONObject* json) {
        long id = 0;
        ThrowIfFailed(manager->AddAttachment(ObjectIdIn(json, L"objectId"),
                                             Filled(Create<IAttachment>(CLSID_Attachment), json), &id));
    });
    each(L"updates", [&](IJSONObject* json) {
        ThrowIfFailed(manager->UpdateAttachment(Filled(FindAttachment(manager, json), json)));
    });
    // Unlike the deletes of rows, these are objects: "objectId" with "name" or "file" picks the
    // attachment, and its own id is then used to delete it.
    each(L"deletes", [&](IJSONObject* json) {
        ThrowIfFailed(manager->DeleteAttachment(Get(FindAttachment(manager, json), &IAttachment::get_AttachmentId)));
    });
}

// Checks the shape of the file before it loads the document, and opens the edit session only when
// the table proves editable.
void Edit(const Arguments& arguments)
{
    const auto edits = Json::ParseObject(ReadFile(arguments.operands[2]));
    ForItem(L"the file", [&] {
        RequireUniqueNames(Variant(edits.Get()), false);
        RequireOnly(edits, {L"adds", L"updates", L"deletes", L"attachments"});
    });
    const Variant attachments = Json::Value(edits, L"attachments");
    // Absent or null means no attachment edits; a list or a plain value is refused here, before
    // any row is touched.
    if (!IsEmptyOrNull(attachments) && !As<IJSONObject>(ObjectOf(attachments)))
        throw HostFailure{
            Format(L"%s: \"attachments\" is not an object of \"adds\", \"updates\" and \"deletes\"", what)};

    const Document document = Document::Load(arguments.operands[0]);
    const auto table = FindServiceTable(document, arguments.operands[1]);
    // Null when the table offers no editing, which is taken to mean that there is no local copy.
    const auto editor = As<ITableEdit>(table);
    if (!editor)
        throw HostFailure{Format(L"%s: the service is not offline", what)};

    EditSession session(Get(Require<IDataset>(table), &IDataset::get_Workspace));
    const auto added = EditRows(table, editor, edits);
    if (!IsEmptyOrNull(attachments))
        EditAttachments(table, As<IJSONObject>(ObjectOf(attachments)));
    // Reached only when all rows and attachments went through, since any failure throws past it;
    // this is what makes the edit whole or nothing.
    session.Save();
    // Printed after Save, so an id is never reported for a row that was not kept.
    for (const long id : added)
        Print(Format(L"added %d", id));
}

const Verb edit(
    L"edit DOC ID EDITS.json",
    L"Edits the local copy of a layer or table, wholly or not at all. The file holds \"adds\" and \"updates\" "
    L"(rows with \"attributes\"), \"deletes\" (object ids), and \"attachments\" with the same three lists of "
    L"{\"objectId\", \"name\", \"file\", \"contentType\"}.",
    Edit);

} // namespace
