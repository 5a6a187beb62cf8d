#include "support/Costs.h"
#include "support/HttpServer.h"
#include "support/Testing.h"

#include "platform/Json.h"
#include "platform/Net.h"

namespace
{

// Millions of small features within the bound of an answer's size, from a server that ignores its own record limit:
// the tree of such an answer would take many times the answer, so it is refused before it is built.
TEST(HugeAnswers, ManySmallFeaturesAreRefusedBeforeMemoryGrows)
{
    constexpr int features = 4'000'000;
    std::string answer = R"({"fields":[{"name":"OBJECTID","type":"tolmFieldTypeOID"}],"features":[)";
    for (int feature = 1; feature <= features; ++feature)
        answer += R"({"attributes":{"OBJECTID":)" + std::to_string(feature) + R"(},"geometry":{"x":1,"y":2}},)";
    answer.back() = ']';
    answer += '}';
    const size_t answerBytes = answer.size();
    HttpServer server([&](const ServedRequest&) { return ServedAnswer{std::exchange(answer, {})}; });

    const auto sender = Create<IServiceRequest>(CLSID_ServiceConnection);
    HRESULT result = S_OK;
    const size_t peak = PeakMemoryDuring([&] {
        ComPtr<IJSONObject> parsed;
        result = sender->SendJSON(BString(server.Url(L"/rest/services/Many/FeatureServer/0/query")),
                                  Json::ParseObject(L"{}"), &parsed);
    });
    EXPECT_TRUE(FAILED(result));
    EXPECT_PRED2(Contains, CurrentErrorText(), L"is too large to be read at once");
    EXPECT_LT(peak, 3 * answerBytes);
}

} // namespace
