/*
 * Compares the median times of short GET and long POST requests over one reused connection to a
 * local server, so that a wait between a request's head and its body shows up as a difference.
 */
#include "support/HttpServer.h"
#include "support/Testing.h"

#include "platform/Json.h"
#include "platform/Net.h"

#include <chrono>

namespace
{

// A server that delays its acknowledgements would hold the body of each POST of a reused connection for some 40 ms.
TEST(Sender, PostsAsQuicklyAsItGets)
{
    HttpServer server([](const ServedRequest&) { return ServedAnswer{"{}"}; });
    const auto sender = Create<IServiceRequest>(CLSID_ServiceConnection);
    const auto medianMilliseconds = [&](const String& parameters) {
        std::vector<double> times;
        for (int run = 0; run < 7; ++run)
        {
            const auto start = std::chrono::steady_clock::now();
            ComPtr<IJSONObject> answer;
            EXPECT_OK(sender->SendJSON(BString(server.Url(L"/0/query")), Json::ParseObject(parameters), &answer));
            times.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
        // The middle one of seven runs, so up to three slow runs do not count.
        std::ranges::nth_element(times, times.begin() + 3);
        return times[3];
    };
    const String get = LR"({"f":"json"})";
    const String post = Format(LR"({"f":"json","objectIds":"%s"})", std::wstring(20'000, L'1'));
    // A discarded round opens the connection, so both measured rounds find it ready. Requests 0 to
    // 6 belong to it, 7 to 13 to the GETs and 14 to 20 to the POSTs.
    medianMilliseconds(post);
    const double getting = medianMilliseconds(get);
    const double posting = medianMilliseconds(post);

    const auto requests = server.TakeRequests();
    ASSERT_EQ(requests.size(), 21u);
    EXPECT_EQ(requests[7].method + requests[14].method, "GETPOST");
    EXPECT_EQ(requests.back().connection, 0);
    // 15 ms leave room for the larger body, yet stay well below a delay of 40 ms.
    EXPECT_LT(posting, getting + 15) << "GET " << getting << " ms";
}

} // namespace
