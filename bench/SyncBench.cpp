/*
 * Measures what sending edits to a feature service costs: one long POST against a short GET, then
 * the synchronisation of 1,000 edits beside as many GETs as it made requests. The site's own log
 * of requests shows which method was used, and so proves that the intended path was measured. The
 * first test has a bound on time; the second prints its times and checks only that the edits
 * arrived and that something was posted.
 */
#include "Bench.h"

#include "offline/OfflineFixtures.h"

namespace
{

constexpr long editCount = 1000;

ComPtr<IJSONObject> Ask(IServiceRequest* sender, const String& url, IJSONObject* parameters)
{
    ComPtr<IJSONObject> answer;
    ThrowIfFailed(sender->SendJSON(BString(url), parameters, &answer));
    return answer;
}

std::vector<String> MethodsAskedOf(const Site& site)
{
    std::vector<String> methods;
    for (IJSONObject* request : Json::Objects(Json::Array(site.Control(L"requests"), L"requests")))
        methods.push_back(*Json::Text(request, L"method"));
    return methods;
}

// The same answer, one feature, asked for by a short request and by one long enough to be posted. Its body costs a
// millisecond; a wait for the server to acknowledge the head before it, some 40.
TEST(Sync, OnePostAgainstOneGet)
{
    const Site site(L"Large/2000");
    const String query = site.Url() + L"/0/query";
    const auto sender = Create<IServiceRequest>(CLSID_ServiceConnection);
    std::vector<String> ids;
    // Joined with ", ", the ids 1 to 2000 come to 10,891 characters, which is what makes the
    // request long.
    for (long id = 1; id <= 2000; ++id)
        ids.push_back(std::to_wstring(id));
    const auto parameters = [&](bool posted) {
        const auto made = Json::NewObject();
        Json::Set(made, L"f", L"json");
        Json::Set(made, L"where", L"OBJECTID=1");
        if (posted)
            Json::Set(made, L"objectIds", Join(ids, L", "));
        return made;
    };
    const auto post = parameters(true);
    const auto get = parameters(false);
    // With a GET of 1 ms the bound is 10 ms, which a wait of some 40 ms would exceed.
    Compare(
        "one POST of 2,000 ids, against one GET", 10, 15,
        [&] { return Milliseconds([&] { Ask(sender, query, post); }); },
        [&] { return Milliseconds([&] { Ask(sender, query, get); }); }, "GET");
    // One POST for each of the 15 runs shows that the long request was posted every time and the
    // short one never.
    EXPECT_EQ(std::ranges::count(MethodsAskedOf(site), L"POST"), 15);
}

// A local copy with updates of its first rows, ready to synchronise.
Map EditedCopy(const Site& site)
{
    Map map(site.Url());
    ThrowIfFailed(map.TakeOffline());
    const auto table = map.Shown(0);
    const auto edit = Require<IWorkspaceEdit>(Get(Require<IDataset>(table), &IDataset::get_Workspace));
    ThrowIfFailed(edit->StartEditing());
    for (long id = 1; id <= editCount; ++id)
        UpdateRow(table, id, LR"({"attributes": {"Name": "Edited"}})");
    ThrowIfFailed(edit->StopEditing(VARIANT_TRUE));
    // Takes the requests made so far out of the way, so that the log read after synchronising
    // holds only its own.
    site.TakeRequests();
    return map;
}

TEST(Sync, ThousandEditsAgainstAsManyGets)
{
    const auto sender = Create<IServiceRequest>(CLSID_ServiceConnection);
    double synchronising = HUGE_VAL;
    double getting = HUGE_VAL;
    long posts = 0;
    long requests = 0;
    for (int run = 0; run < 3; ++run)
    {
        // Each run needs a new site and a new copy, because synchronising uses up the edits.
        const Site site(L"Large/2000");
        const Map map = EditedCopy(site);
        synchronising = std::min(synchronising, Milliseconds([&] { EXPECT_OK(map.Synchronize()); }));
        // Read before the query below, which would otherwise be counted too. The two counts are
        // those of the last run, while the times are the best of three.
        const auto methods = MethodsAskedOf(site);
        requests = static_cast<long>(methods.size());
        posts = static_cast<long>(std::ranges::count(methods, L"POST"));
        // Asks the service and not the local copy for the rows where Name='Edited', so the count
        // proves that the edits got there.
        const auto edited = site.Ask(L"0/query?where=Name%3D%27Edited%27&returnIdsOnly=true&f=json");
        EXPECT_EQ(Json::Count(Json::Array(edited, L"objectIds")), editCount);

        const String one = site.Url() + L"/0/query?where=OBJECTID%3D1&f=json";
        getting = std::min(getting, Milliseconds([&] {
                               for (long request = 0; request < requests; ++request)
                                   Ask(sender, one, nullptr);
                           }));
    }
    // The divisor is at least 1, so a run without POSTs still prints its line before the check
    // below fails.
    std::printf("%-44s %9.1f ms   requests %ld, POSTs %ld: %.1f ms a POST   as many GETs %.1f ms\n",
                "synchronise 1,000 edits", synchronising, requests, posts, synchronising / std::max(posts, 1L),
                getting);
    EXPECT_GE(posts, 1);
}

} // namespace
