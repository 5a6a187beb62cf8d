/*
 * Keeps a geodatabase in a folder holding one SQLite database, with a catalogue of tables,
 * domains, replicas and changes beside the tables' own rows. The factory opens a folder once per
 * thread and finds it again through openWorkspaces, so that objects on one thread share a
 * connection and its transaction. The constructor creates or upgrades the catalogue before
 * anything else can use it. Open and Add then turn catalogue entries into FileTable objects, and
 * the interface methods build on those two.
 */
#include "FileWorkspace.h"

#include "FileTable.h"
#include "geodatabase/ListEnumerator.h"
#include "platform/Files.h"

#include <mutex>

namespace
{

constexpr TextView databaseFile = L"data.sqlite";
// The first format lacked the mark of an add that has gone out without an answer yet, the second the mark of a replica
// whose synchronisation has ended.
constexpr long formatVersion = 3;

// What a new geodatabase starts with. Upgrade has to bring older ones to the same columns, so a
// change here needs a new formatVersion and a step there. Names of tables and domains ignore case,
// so Roads and roads are one table. The key of changes allows one record for each row of a table.
constexpr const wchar_t* catalogue[] = {
    L"CREATE TABLE tables (id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE COLLATE NOCASE, owner TEXT NOT NULL,"
    L" schema BLOB NOT NULL, replica TEXT)",
    L"CREATE TABLE domains (name TEXT PRIMARY KEY COLLATE NOCASE, domain BLOB NOT NULL)",
    L"CREATE TABLE replicas (name TEXT PRIMARY KEY, guid TEXT NOT NULL, notes TEXT NOT NULL,"
    L" closed INTEGER NOT NULL DEFAULT 0)",
    L"CREATE TABLE changes (table_id INTEGER, row_id INTEGER, kind INTEGER NOT NULL, sent INTEGER NOT NULL DEFAULT 0,"
    L" PRIMARY KEY (table_id, row_id)) WITHOUT ROWID",
    L"CREATE TABLE service_ids (table_id INTEGER, row_id INTEGER, service_id INTEGER NOT NULL,"
    L" owner_id INTEGER NOT NULL, PRIMARY KEY (table_id, row_id)) WITHOUT ROWID",
};

// A thread has one connection to a geodatabase, so that all its objects see one transaction.
using OpenKey = std::pair<DWORD, std::wstring>;
std::mutex openLock;
// Plain pointers that do not keep a workspace alive; FinalRelease takes the entry out when the
// workspace goes. Guarded by openLock.
std::map<OpenKey, FileWorkspace*> openWorkspaces;

// The SQLite column type for a field. Identifiers ignore case in comparisons, as the same GUID may
// be written in either. Geometries are stored packed and fall under BLOB.
TextView ColumnType(FieldType type) noexcept
{
    switch (type)
    {
    case FieldType::ObjectId:
        // An id is never given out twice: the record of a deleted row must not be taken for a new row's.
        return L"INTEGER PRIMARY KEY AUTOINCREMENT";
    case FieldType::SmallInteger:
    case FieldType::Integer:
    case FieldType::Date: return L"INTEGER";
    case FieldType::Single:
    case FieldType::Double: return L"REAL";
    case FieldType::Guid:
    case FieldType::GlobalId: return L"TEXT COLLATE NOCASE";
    case FieldType::String:
    case FieldType::Xml: return L"TEXT";
    default: return L"BLOB";
    }
}

class FileWorkspaceFactory final : public Component<IWorkspaceFactory>
{
public:
    HRESULT Open(IPropertySet* properties, HWND, IWorkspace** workspace) noexcept override
    try
    {
        RETURN_IF_FAILED(ClearOut(workspace));
        const String folder = FileSystemPath::Full(PropertyText(properties, L"DATABASE"));
        // Opening does not create anything, so a wrong path is reported as such.
        if (!FileSystemPath::Exists(FileSystemPath::Append(folder, databaseFile)))
            return Fail(HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND), Format(L"there is no geodatabase at %s", folder));

        // The full path in lower case makes different spellings of one folder share a connection.
        const OpenKey key{GetCurrentThreadId(), ToLower(folder)};
        if (const std::scoped_lock lock(openLock); openWorkspaces.contains(key))
            return Answer(workspace, openWorkspaces[key]);
        // Opened without the lock, so that other threads need not wait for the file. No other
        // thread can add the same key meanwhile, because the thread's id is part of it.
        const auto opened = Make<FileWorkspace>(folder, false);
        // Declared after the workspace, so the lock is released first. FinalRelease takes the same
        // lock, and it is not recursive.
        const std::scoped_lock lock(openLock);
        return Answer(workspace, openWorkspaces[key] = opened);
    }
    CATCH_RETURN()

    HRESULT Create(BSTR parent, BSTR name, IPropertySet*, HWND, IWorkspaceName** workspaceName) noexcept override
    try
    {
        RETURN_IF_FAILED(ClearOut(workspaceName));
        const String folder = FileSystemPath::Full(FileSystemPath::Append(parent, Concat(name, L".gdb")));
        // This also fails when the folder exists, so an existing geodatabase is never overwritten.
        if (!CreateDirectoryW(folder.c_str(), nullptr))
        {
            // Fetched before the message is built, since other calls may change the thread's last
            // error.
            const HRESULT reason = LastErrorResult();
            return Fail(reason, Format(L"cannot make the geodatabase %s", folder));
        }
        // The new workspace is not entered in openWorkspaces. The caller gets a name and opens the
        // geodatabase through that.
        return Query(Get(Make<FileWorkspace>(folder, true), &IDataset::get_FullName), workspaceName);
    }
    CATCH_RETURN()
};

const Served<FileWorkspaceFactory> fileWorkspaceFactory(CLSID_FileGeodatabaseWorkspaceFactory);

} // namespace

FileWorkspace::FileWorkspace(TextView folder, bool create)
    : folder_(folder), database_(FileSystemPath::Append(folder, databaseFile), create)
{
    if (create)
    {
        // The tables and the version number are committed together, so an interrupted creation
        // leaves version 0 rather than half a catalogue.
        Transaction transaction(database_);
        for (const wchar_t* sql : catalogue)
            database_.Run(sql);
        database_.Run(Format(L"PRAGMA user_version = %d", formatVersion));
        transaction.Commit();
    }
    // SQLite reports 0 for a database whose version was never set. Versions 1 and 2 are upgraded,
    // 0 is refused as empty, and the check at the end refuses everything else but 3, such as a
    // later format.
    const long version = Version();
    if (version > 0 && version < formatVersion)
        Upgrade();
    else if (version == 0)
        throw ComFailure{Fail(E_FAIL, Format(L"the local copy %s is empty: it holds no tables and no edits", folder))};
    if (Version() != formatVersion)
        throw ComFailure{Fail(E_FAIL, Format(L"%s is a geodatabase of another version", folder))};
}

long FileWorkspace::Version()
{
    auto query = database_.Query(L"PRAGMA user_version");
    return query.Step() ? query.Long(0) : 0;
}

// Goes from any earlier format to the present one in a single transaction. Version 1 gains both
// columns, sent and closed, and version 2 only closed. When another process has already upgraded
// the file, the version read here is 3 and no step applies.
void FileWorkspace::Upgrade()
{
    Transaction transaction(database_);
    // Another process may have been first.
    const long version = Version();
    if (version == 1)
    {
        database_.Run(L"ALTER TABLE changes ADD COLUMN sent INTEGER NOT NULL DEFAULT 0");
        // Whether they went out is not known. A service that keeps replicas takes an add again by its local id, so
        // there it costs nothing to take them for sent: a delete of one then still reaches the service.
        database_.Run(L"UPDATE changes SET sent = 1 WHERE kind = ? AND table_id IN (SELECT id FROM tables WHERE"
                      L" replica IN (SELECT name FROM replicas WHERE notes <> ''))",
                      static_cast<long>(ChangeKind::Added));
    }
    if (version == 1 || version == 2)
        database_.Run(L"ALTER TABLE replicas ADD COLUMN closed INTEGER NOT NULL DEFAULT 0");
    if (version < formatVersion)
        database_.Run(Format(L"PRAGMA user_version = %d", formatVersion));
    transaction.Commit();
}

// Removes the workspace from the map before it is destroyed, so that the factory cannot hand out a
// dangling pointer. The search is by pointer, because the last release may come on another thread
// than the one in the key.
void FileWorkspace::FinalRelease() noexcept
{
    const std::scoped_lock lock(openLock);
    std::erase_if(openWorkspaces, [&](const auto& entry) { return entry.second == this; });
}

FileWorkspace& FileWorkspace::Of(IUnknown* workspace)
{
    if (auto* const own = Implementation<FileWorkspace>(workspace))
        return *own;
    throw ComFailure{Fail(E_INVALIDARG, L"the workspace is not a file geodatabase")};
}

// Reads the query to its end and lets it go, so callers can use the connection for other work
// while they walk through the names.
std::vector<String> FileWorkspace::NamesFrom(Statement query)
{
    std::vector<String> names;
    while (query.Step())
        names.emplace_back(query.Text(0));
    return names;
}

HRESULT FileWorkspace::GetDatasets(DatasetType type, IEnumDataset** out) noexcept
try
{
    RETURN_IF_FAILED(ClearOut(out));
    std::vector<ComPtr<IDataset>> datasets;
    for (const String& name : NamesFrom(database_.Query(L"SELECT name FROM tables ORDER BY id")))
    {
        // The type is known only from the fields, so each table is opened even when it is then
        // left out.
        const ComPtr<IDataset> table = Open(name);
        if (type == DatasetType::Any || type == Get(table, &IDataset::get_Type))
            datasets.push_back(table);
    }
    return AnswerList(out, datasets);
}
CATCH_RETURN()

HRESULT FileWorkspace::get_Name(BSTR* name) noexcept
try
{
    return Answer(name, FileSystemPath::BaseName(folder_));
}
CATCH_RETURN()

HRESULT FileWorkspace::get_FullName(IName** name) noexcept
try
{
    return Query(MakeWorkspaceName(CLSID_FileGeodatabaseWorkspaceFactory, folder_, WorkspaceType::LocalDatabase), name);
}
CATCH_RETURN()

ComPtr<FileTable> FileWorkspace::Open(TextView name)
{
    auto query = database_.Query(L"SELECT id, name, owner, schema FROM tables WHERE name = ?", name);
    if (!query.Step())
        throw ComFailure{Fail(E_INVALIDARG, Format(L"the geodatabase has no table %s", name))};
    TableSchema schema{query.Long(0), query.Text(1), query.Text(2)};
    schema.Unpack(query.Blob(3));
    return Make<FileTable>(*this, schema);
}

ComPtr<FileTable> FileWorkspace::Add(TextView name, IFields* fields, TextView owner)
{
    // The fields are cloned, so later changes to the caller's collection do not reach the table.
    TableSchema schema{0, name, owner, CloneAs<IFields>(fields)};
    const RowLayout layout(schema.fields);
    if (name.empty() || layout.objectIdIndex < 0)
        throw ComFailure{Fail(E_INVALIDARG, Format(L"the table %s needs a name and an object-id field", name))};

    Transaction transaction(database_);
    // A name already taken is ignored by the insert, which then reports 0 rows. This turns it into
    // a clear message instead of a constraint error.
    if (database_.Run(L"INSERT OR IGNORE INTO tables (name, owner, schema) VALUES (?, ?, ?)", name, owner,
                      schema.Pack()) == 0)
        throw ComFailure{Fail(E_FAIL, Format(L"the geodatabase already has a table %s", name))};
    // SaveSchema and the change records refer to the table by this id.
    schema.id = static_cast<long>(database_.LastInsertedId());

    std::vector<String> columns;
    for (long index = 0; index < layout.Count(); ++index)
    {
        // SQLite allows one primary key in a table, so a further object-id field becomes an
        // ordinary integer column.
        const bool secondId = layout.types[index] == FieldType::ObjectId && index != layout.objectIdIndex;
        columns.push_back(Concat(QuoteName(layout.names[index]), L" ",
                                 ColumnType(secondId ? FieldType::Integer : layout.types[index])));
    }
    database_.Run(Format(L"CREATE TABLE %s (%s)", schema.RowsTable(), Join(columns, L", ")));
    // The column order must match the values that FileTable binds for a box: id, xmin, xmax, ymin,
    // ymax.
    if (layout.shapeIndex >= 0)
        database_.Run(Format(L"CREATE VIRTUAL TABLE %s USING rtree(id, xmin, xmax, ymin, ymax)", schema.BoxesTable()));
    transaction.Commit();
    return Make<FileTable>(*this, schema);
}

HRESULT FileWorkspace::OpenTable(BSTR name, ITable** table) noexcept
try
{
    RETURN_IF_FAILED(ClearOut(table));
    return Answer(table, Open(name));
}
CATCH_RETURN()

HRESULT FileWorkspace::OpenFeatureClass(BSTR name, IFeatureClass** featureClass) noexcept
try
{
    RETURN_IF_FAILED(ClearOut(featureClass));
    // A table without geometry refuses this interface, so the call fails for it.
    return Query(Open(name)->ControllingUnknown(), featureClass);
}
CATCH_RETURN()

HRESULT FileWorkspace::CreateTable(BSTR name, IFields* fields, IUID*, IUID*, BSTR, ITable** table) noexcept
try
{
    RETURN_IF_FAILED(ClearOut(table));
    return Answer(table, Add(name, fields));
}
CATCH_RETURN()

HRESULT FileWorkspace::CreateFeatureClass(BSTR name, IFields* fields, IUID*, IUID*, long featureKind,
                                          BSTR shapeFieldName, BSTR, IFeatureClass** featureClass) noexcept
try
{
    RETURN_IF_FAILED(ClearOut(featureClass));
    // An attribute may have had the name first, in which case the field checker renamed the geometry field.
    if (featureKind != simpleFeatureKind || FieldIndex(fields, FieldType::Geometry) < 0)
        return Fail(E_INVALIDARG, Format(L"the feature class %s has no geometry field %s", name, shapeFieldName));
    return Answer(featureClass, Add(name, fields));
}
CATCH_RETURN()

HRESULT FileWorkspace::StartEditing() noexcept
try
{
    // Row changes made until StopEditing become part of this transaction and are kept or dropped
    // with it.
    database_.Begin();
    return S_OK;
}
CATCH_RETURN()

HRESULT FileWorkspace::StopEditing(VARIANT_BOOL save) noexcept
try
{
    // Without a transaction there is nothing to save or undo.
    if (!database_.InTransaction())
        return E_UNEXPECTED;
    save ? database_.Commit() : database_.RollBack();
    return S_OK;
}
CATCH_RETURN()

HRESULT FileWorkspace::Compact() noexcept
try
{
    // SQLite refuses this while a transaction is open, so it cannot run during an edit session.
    database_.Run(L"VACUUM");
    return S_OK;
}
CATCH_RETURN()

HRESULT FileWorkspace::AddDomain(IFieldDomain* domain) noexcept
try
{
    // The name is the primary key, so a second domain of the same name fails, also when only its
    // case differs.
    database_.Run(L"INSERT INTO domains VALUES (?, ?)", Get(domain, &IFieldDomain::get_Name), PackObject(domain));
    return S_OK;
}
CATCH_RETURN()

HRESULT FileWorkspace::FindDomain(BSTR name, IFieldDomain** domain) noexcept
try
{
    RETURN_IF_FAILED(ClearOut(domain));
    auto query = database_.Query(L"SELECT domain FROM domains WHERE name = ?", TextView(name));
    // An unknown name is not an error: the answer is S_FALSE with a null domain.
    return query.Step() ? Query(UnpackObject(query.Blob(0)), domain) : S_FALSE;
}
CATCH_RETURN()
