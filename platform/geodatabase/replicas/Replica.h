#pragma once

#include "geodatabase/file/FileTable.h"

class Replica final : public Component<IReplica, IReplicaGuid, IReplicaData>
{
public:
    Replica(FileWorkspace& workspace, TextView name) : geodatabase(&workspace), name(name) {}
    // The replica behind an interface; throws for any other object.
    static Replica& Of(IUnknown* replica);

    HRESULT get_Name(BSTR* out) noexcept override { return Answer(out, name); }
    HRESULT put_Guid(BSTR text) noexcept override { return Store(guid, text); }
    HRESULT get_Workspace(IWorkspace** out) noexcept override { return Answer(out, geodatabase); }

    void Register();
    void SaveNotes();

    const ComPtr<FileWorkspace> geodatabase;
    const String name;
    String guid;
    // Until it is registered: the tables that it is to cover.
    std::vector<String> tables;
    // What the replica client needs to know again, as JSON.
    String notes;
};
