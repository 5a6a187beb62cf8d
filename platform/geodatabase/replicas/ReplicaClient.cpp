/*
 * Implements the COM entry points of the replica client, and the helpers that the download and the
 * upload share. CreateReplica and SynchronizeReplica check what they were given and pass it to
 * DownloadReplica or UploadReplica, which report by throwing; CATCH_RETURN turns that into an
 * HRESULT. The shared helpers build a request, send it, and read ids, limits and texts from the
 * answer, and RefuseAnswer throws for an answer that cannot be used. LayerFile reads back what
 * WriteLayerFile has written.
 */
#include "ReplicaExchange.h"

#include "platform/Files.h"

#include <set>

namespace
{

constexpr long defaultRecordLimit = 500;

class ReplicaClient final : public Component<IReplicaClient>
{
public:
    HRESULT CreateReplica(IServiceReplicas* service, IWorkspace* workspace, BSTR name, IReplicaParameters* parameters,
                          IReplicaServerDescription* server, BSTR outputFolder) noexcept override
    try
    {
        const auto* const wanted = Implementation<ReplicaParameters>(parameters);
        const auto* const source = Implementation<ReplicaServerDescription>(server);
        // The download dereferences the parameters, their layers and the description without a
        // further check, so a null one has to stop here.
        if (!service || !wanted || !wanted->layers || !source)
            return E_INVALIDARG;
        // The replica starts with a workspace and a name; the download fills in its tables and
        // notes and registers it. The temporary lives until the call returns.
        DownloadReplica(service, *Make<Replica>(FileWorkspace::Of(workspace), name), *wanted, source->connectionString,
                        outputFolder);
        return S_OK;
    }
    CATCH_RETURN()

    HRESULT SynchronizeReplica(IServiceReplicas* service, IWorkspace* workspace, BSTR name,
                               SyncMode mode) noexcept override
    try
    {
        ComPtr<IReplica> replica;
        // With a null service the lookup is not evaluated at all, and E_INVALIDARG is returned.
        RETURN_IF_FAILED(service ? FileWorkspace::Of(workspace).get_ReplicaByName(name, &replica) : E_INVALIDARG);
        UploadReplica(service, Replica::Of(replica), mode);
        return S_OK;
    }
    CATCH_RETURN()
};

class LayerFile final : public Component<ILayerFile>
{
public:
    HRESULT get_Layer(ILayer** layer) noexcept override { return layer_ ? Answer(layer, layer_) : E_FAIL; }

    HRESULT Open(BSTR path) noexcept override
    try
    {
        Bytes bytes;
        RETURN_IF_FAILED(File::Read(path, bytes));
        const auto content = CreateObjectStream(CreateMemoryStream(std::move(bytes)));
        return (StreamReader(content) >> layer_).Result();
    }
    CATCH_RETURN()

private:
    ComPtr<ILayer> layer_;
};

class NameParser final : public Component<INameParser>
{
public:
    HRESULT ParseTableName(BSTR name, BSTR* database, BSTR* owner, BSTR* table) noexcept override
    try
    {
        // A name such as "Inspections, misc." is no qualified one.
        std::vector<String> parts = Split(name, L'.');
        if (parts.size() > 3 || std::ranges::any_of(parts, &String::empty))
            parts = {name};
        // Missing parts are filled in from the left, so the table is the last one: "gis.Roads"
        // becomes "", "gis", "Roads". The check above leaves at most three parts, so the count
        // cannot wrap below zero.
        parts.insert(parts.begin(), 3 - parts.size(), String());
        RETURN_IF_FAILED(Answer(database, parts[0]));
        RETURN_IF_FAILED(Answer(owner, parts[1]));
        return Answer(table, parts[2]);
    }
    CATCH_RETURN()
};

const Served<ReplicaLayerOption> replicaLayerOption(CLSID_ReplicaLayerOption);
const Served<ReplicaLayerOptions> replicaLayerOptions(CLSID_ReplicaLayerOptions);
const Served<ReplicaParameters> replicaParameters(CLSID_ReplicaParameters);
const Served<ReplicaServerDescription> replicaServerDescription(CLSID_ReplicaServerDescription);
const Served<ReplicaClient> replicaClient(CLSID_ReplicaClient);
const Served<LayerFile> layerFile(CLSID_LayerFile);
const Served<NameParser> nameParser(CLSID_NameParser);

} // namespace

void WriteLayerFile(TextView path, ILayer* layer)
{
    // The layer is written to memory first, so one that fails to serialize throws before the file
    // is touched.
    const auto memory = CreateMemoryStream();
    const auto content = CreateObjectStream(memory);
    ThrowIfFailed((StreamWriter(content) << layer).Result());
    ThrowIfFailed(File::Write(path, BytesOf(memory)));
}

ComPtr<IJSONObject> NewReplicaRequest(const Replica& replica)
{
    auto parameters = Json::NewObject();
    Json::Set(parameters, L"f", L"json");
    Json::Set(parameters, L"replicaName", replica.name);
    return parameters;
}

// A failed Send is thrown with its code, by which the upload decides whether to register again, go
// on with other layers or stop.
JsonValue Ask(IServiceReplicas* service, TextView resource, IJSONObject* parameters)
{
    ComPtr<IJSONObject> answer;
    ThrowIfFailed(service->Send(BString(resource), parameters, &answer));
    return JsonValueOf(answer);
}

void RefuseAnswer(TextView reason)
{
    throw ComFailure{Fail(E_SERVICE_BAD_ANSWER, Concat(L"the service's answer ", reason))};
}

String TextIn(const JsonValue& json)
{
    return json.Text() ? FromUtf8(*json.Text()) : String();
}

// Gives a positive number in any case, which FetchInBatches needs to advance: a missing, zero or
// negative maxRecordCount becomes 500.
long RecordLimitOf(IJSONObject* layerDescription)
{
    const long limit = Json::Long(layerDescription, L"maxRecordCount").value_or(0);
    return limit > 0 ? limit : defaultRecordLimit;
}

std::vector<long> ObjectIdsOf(IJSONObject* answer)
{
    const JsonValue tree = JsonValueOf(answer);
    const JsonValue* const list = tree.Find("objectIds");
    // An explicit null passes as a list without ids, while a missing list or a value of another
    // type is refused.
    if (!list || (!list->IsNull() && !list->Elements()))
        RefuseAnswer(L"has no list of object ids");

    std::vector<long> ids;
    for (const JsonValue& element : list->Items())
    {
        // Ids may come as numbers or as text, so 12 and "12" give the same id.
        const auto id = element.Text() ? ParseLong(TextIn(element)) : element.Long();
        if (!id)
            RefuseAnswer(L"lists an object id that is no integer");
        ids.push_back(*id);
    }
    // Unique drops just neighbouring duplicates, hence the sort: 7, 3, 7 becomes 3, 7.
    std::ranges::sort(ids);
    ids.erase(std::ranges::unique(ids).begin(), ids.end());
    return ids;
}

// Cuts the ids into batches of at most the limit, so 1200 ids with a limit of 500 go as 500, 500
// and 200. Within a batch it asks again for what did not come: if 200 of 500 rows arrive, the next
// request names the other 300.
void FetchInBatches(std::span<const long> ids, long limit,
                    const std::function<void(std::span<const long>, const IsRowDue&)>& fetch)
{
    while (!ids.empty())
    {
        const auto batch = ids.first(std::min<size_t>(ids.size(), limit));
        ids = ids.subspan(batch.size());
        for (std::set<long> due(batch.begin(), batch.end()); !due.empty();)
        {
            const std::vector<long> asked(due.begin(), due.end());
            bool answered = false;
            // True just the first time that an id of the batch arrives, so a repeated or unasked
            // row is not stored. The ids asked for are a copy, since this erases from the set
            // during the fetch.
            fetch(asked, [&](long id) { return answered = true, due.erase(id) > 0; });
            // An answer without rows ends the batch without an error, and the ids still due are
            // passed over.
            if (!answered)
                break;
            // Rows came but none was due. Asking again would repeat the same request, so this
            // check keeps the loop finite.
            if (due.size() == asked.size())
                RefuseAnswer(L"holds other rows than were asked for");
        }
    }
}
