#include "Bench.h"

#include "plexa/FeatureService.h"

namespace
{

constexpr long featureCount = 100'000;

// Both sides fetch the same answer, which the service keeps ready.
TEST(Features, ReadAgainstFetchingAndParsing)
{
    const String url = Format(L"%s/rest/services/Unlimited/%ld/FeatureServer", SiteUrl(), featureCount);
    ComPtr<IWorkspace> workspace;
    ASSERT_OK(Create<IWorkspaceFactory2>(CLSID_FeatureServiceWorkspaceFactory)
                  ->OpenFromString(BString(Concat(L"DATABASE=", url)), nullptr, &workspace));
    ComPtr<IFeatureClass> points;
    ASSERT_OK(Require<IFeatureWorkspace>(workspace)->OpenFeatureClass(BString(L"0"), &points));

    const auto read = [&] {
        ComPtr<IFeatureCursor> cursor;
        ThrowIfFailed(points->Search(nullptr, VARIANT_TRUE, &cursor));
        long located = 0;
        while (const auto feature = Get(cursor, &IFeatureCursor::NextFeature))
            located += Get(feature, &IFeature::get_Geometry) != nullptr;
        EXPECT_EQ(located, featureCount);
    };
    const auto sender = Create<IServiceRequest>(CLSID_ServiceConnection);
    const auto fetchAndParse = [&] {
        ComPtr<IJSONObject> answer;
        ThrowIfFailed(sender->SendJSON(BString(url + L"/0/query?f=json"), nullptr, &answer));
        EXPECT_EQ(Json::Count(Json::Array(answer, L"features")), featureCount);
    };

    Compare(
        "read 100,000 features", 2, 6, [&] { return Milliseconds(read); }, [&] { return Milliseconds(fetchAndParse); });
}

} // namespace
