/*
 * Gives the offline tests two views of one sample service: Site asks it directly for what it
 * holds, and Map works on it through the library. The usual course is a Map from a URL,
 * TakeOffline, edits to the tables that Shown gives, Save, a new Map from those bytes, then
 * Synchronize, after which Site tells what arrived. Shown has to be asked again after a change
 * between online and offline, as the table behind a layer is then another one. Helpers throw when
 * a call fails, but Synchronize and TakeOffline return the result, so that a test can expect a
 * refusal.
 */
#pragma once

#include "featureservice/ServiceFixtures.h"
#include "platform/ReplicaClient.h"

// One sample service on a site of its own, asked without the library.
class Site
{
public:
    explicit Site(TextView service) : site_(Format(L"%s-%s", SiteUrl(), NewUniqueText())), service_(service) {}

    String Url() const { return Format(L"%s/rest/services/%s/FeatureServer", site_, service_); }
    // The resource goes into the URL as it is, so the caller escapes it, as in where=1%3D1.
    ComPtr<IJSONObject> Ask(TextView resource) const { return Send(Concat(Url(), L"/", resource)); }
    // Addressed to the site and not to the service, unlike Ask.
    ComPtr<IJSONObject> Control(TextView what) const { return Send(Concat(site_, L"/control/", what)); }
    long ReplicaCount() const { return Json::Count(Json::Array(Control(L"replicas"), L"replicas")); }

    // The paths asked for since the last call.
    std::vector<String> TakeRequests() const
    {
        std::vector<String> paths;
        for (IJSONObject* request : Json::Objects(Json::Array(Control(L"requests"), L"requests")))
            paths.push_back(*Json::Text(request, L"path"));
        return paths;
    }

    void Spoil(TextView kind, size_t skip, TextView match = {}) const
    {
        // Forgets the earlier requests, so that a test which waits for the spoiled one to show up
        // in TakeRequests isn't stopped by an older request with the same path.
        TakeRequests();
        Control(Format(L"fault?kind=%s&skip=%d&match=%s", kind, skip, match));
    }

    String Download(TextView resource) const
    {
        ComPtr<IUnknown> body;
        ThrowIfFailed(sender_->Download(BString(Concat(Url(), L"/", resource)), &body));
        return FromUtf8(AsChars(BytesOf(body)));
    }

private:
    ComPtr<IJSONObject> Send(TextView url) const
    {
        ComPtr<IJSONObject> answer;
        ThrowIfFailed(sender_->SendJSON(BString(url), nullptr, &answer));
        return answer;
    }

    const String site_;
    const String service_;
    const ComPtr<IServiceRequest> sender_ = Create<IServiceRequest>(CLSID_ServiceConnection);
};

// A service's layers and tables in this process.
struct Map
{
    explicit Map(TextView url, TextView user = {}, TextView password = {})
    {
        const ServiceLayers made = MakeServiceLayers(MakeServerObjectName(url, user, password));
        group = made.group;
        tables.assign(made.tables.begin(), made.tables.end());
    }

    explicit Map(const Bytes& document)
    {
        const auto stream = CreateObjectStream(CreateMemoryStream(document));
        // Reads in the order in which Save writes: the group, then the tables. Change both
        // together.
        ThrowIfFailed((StreamReader(stream) >> group >> tables).Result());
    }

    Bytes Save() const
    {
        const auto memory = CreateMemoryStream();
        const auto stream = CreateObjectStream(memory);
        ThrowIfFailed((StreamWriter(stream) << group << tables).Result());
        // The two calls make one range only as long as BytesOf gives a view of the stream's memory
        // and not a copy.
        return {BytesOf(memory).begin(), BytesOf(memory).end()};
    }

    ComPtr<IFeatureServiceEditExtension> Extension() const
    {
        return FindExtension<IFeatureServiceEditExtension>(group);
    }
    bool IsOffline() const { return Get(Extension(), &IFeatureServiceEditExtension::get_IsOffline); }
    HRESULT Synchronize() const { return Extension()->SynchronizeEdits(group); }
    // Without a workspace, the library finds a place for the copy itself.
    HRESULT TakeOffline(IWorkspace* workspace = nullptr, IGeometry* area = nullptr) const
    {
        return Extension()->TakeOffline(group, workspace, area, nullptr, 0);
    }

    // The layers, then the tables: in the samples, by their ids.
    ComPtr<ITable> Shown(size_t index) const
    {
        // The index runs on from the layers into the tables: with three layers, 2 is the last
        // layer and 4 is the second table. An index past the last table throws from at().
        const auto layers = ChildrenOf(group);
        if (index < layers.size())
            return Require<ITable>(Get(Require<IFeatureLayer>(layers[index]), &IFeatureLayer::get_FeatureClass));
        return Get(Require<IStandaloneTable>(tables.at(index - layers.size())), &IStandaloneTable::get_Table);
    }

    ComPtr<ILayer> group;
    std::vector<ComPtr<IUnknown>> tables;
};

// Also tells where a layer's data comes from: the trees are Trees0 in the local copy and 0 on the
// service.
inline String NameOf(IUnknown* dataset)
{
    return Get(Require<IDataset>(dataset), &IDataset::get_Name);
}

// A new name on each call keeps the geodatabases of one sandbox apart. Create gives only a name
// object, which has to be opened to get the workspace.
inline ComPtr<IWorkspace> NewGeodatabase()
{
    ComPtr<IWorkspaceName> name;
    ThrowIfFailed(Create<IWorkspaceFactory>(CLSID_FileGeodatabaseWorkspaceFactory)
                      ->Create(BString(SandboxFolder()), BString(NewUniqueText()), nullptr, nullptr, &name));
    return Require<IWorkspace>(Get(Require<IName>(name), &IName::Open));
}

// Offline, the id returned is the copy's own. The service may number the row differently once it
// is sent, as when row 1 becomes row 70.
inline long AddRow(ITable* table, TextView json)
{
    const auto buffer = Get(table, &ITable::CreateRowBuffer);
    ApplyJsonRow(Json::ParseObject(json), buffer);
    long id = 0;
    ThrowIfFailed(Require<ITableEdit>(table)->AddRow(buffer, &id));
    return id;
}

inline void UpdateRow(ITable* table, long id, TextView json)
{
    ComPtr<IRow> row;
    // Starts from the stored row and not from an empty buffer as AddRow does, so the JSON can name
    // just the fields that change.
    ThrowIfFailed(Require<ITableEdit>(table)->GetRow(id, &row));
    ApplyJsonRow(Json::ParseObject(json), row);
    ThrowIfFailed(Require<ITableEdit>(table)->UpdateRow(id, row));
}

inline void DeleteRow(ITable* table, long id)
{
    ThrowIfFailed(Require<ITableEdit>(table)->DeleteRow(id));
}

// The id stays 0 for an attachment that is still to be added, since AddAttachment hands back the
// id it gets.
inline ComPtr<IAttachment> NewAttachment(TextView name, std::string_view text, long id = 0)
{
    auto attachment = Create<IAttachment>(CLSID_Attachment);
    attachment->put_Name(BString(name));
    attachment->put_ContentType(BString(L"text/plain"));
    attachment->putref_Data(As<IMemoryBlobStream>(CreateMemoryStream({text.begin(), text.end()})));
    Require<IAttachmentSetup>(attachment)->put_AttachmentId(id);
    return attachment;
}

inline ComPtr<IAttachmentManager> AttachmentsOf(ITable* table)
{
    return Get(Require<ITableAttachments>(table), &ITableAttachments::get_AttachmentManager);
}

// Both roads: the parameter is the name of the sample service.
class OnBothRoads : public testing::TestWithParam<const wchar_t*>
{
protected:
    // Goes by the service's name: Sync/Park has replicas, Park and Limited/Park do not. GetParam
    // works only inside a running parameterised test.
    static bool HasServerReplica() { return TextView(GetParam()).starts_with(L"Sync"); }
};

inline const auto bothRoads = testing::Values(L"Limited/Park", L"Sync/Park");
inline std::string RoadName(const testing::TestParamInfo<const wchar_t*>& road)
{
    // Goes by position and not by name, so the service without replicas has to be the first value.
    // A third value would repeat ServerReplica, and GoogleTest does not accept duplicate names.
    return road.index == 0 ? "LocalReplica" : "ServerReplica";
}
