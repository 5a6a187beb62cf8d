/*
 * Times two ways of getting 100,000 features out of the library: a cursor in this process, and the
 * host's rows command in a process of its own. The cursor has to keep up with a plain fetch and
 * parse and with ogrinfo, the command with ogr2ogr. Both sides of each comparison also count their
 * features, so a run that is quick because it lost some fails.
 */
#include "Bench.h"

#include "Peer.h"
#include "support/HostProcess.h"

#include "plexa/FeatureService.h"

namespace
{

constexpr long featureCount = 100'000;

String UnlimitedUrl()
{
    return Format(L"%s/rest/services/Unlimited/%ld/FeatureServer", SiteUrl(), featureCount);
}

double PeerMilliseconds(const std::string& command, const std::string& check)
{
    const PeerOutcome outcome = RunPeer(command, check);
    EXPECT_EQ(outcome.checked, std::to_string(featureCount)) << command;
    return outcome.milliseconds;
}

// Both sides fetch the same answer, which the service keeps ready.
TEST(Features, ReadAgainstFetchingAndParsing)
{
    const String url = UnlimitedUrl();
    ComPtr<IWorkspace> workspace;
    // The workspace and the class are opened once, outside the timed work, so the figure holds
    // only the search and the walk over its rows.
    ASSERT_OK(Create<IWorkspaceFactory2>(CLSID_FeatureServiceWorkspaceFactory)
                  ->OpenFromString(BString(Concat(L"DATABASE=", url)), nullptr, &workspace));
    ComPtr<IFeatureClass> points;
    ASSERT_OK(Require<IFeatureWorkspace>(workspace)->OpenFeatureClass(BString(L"0"), &points));

    const auto read = [&] {
        ComPtr<IFeatureCursor> cursor;
        ThrowIfFailed(points->Search(nullptr, VARIANT_TRUE, &cursor));
        // A feature without a geometry adds nothing, so the sum reaches featureCount only when
        // each one arrived with its shape.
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
    Compare(
        "the same", 1.0, 5, [&] { return Milliseconds(read); },
        [&] {
            // The check runs in the command's work folder, and the command's output lies one level
            // up.
            return PeerMilliseconds("ogrinfo -ro -so -al " + PeerQueryUrl(url),
                                    "sed -n 's/^Feature Count: //p' ../output.txt");
        },
        "ogrinfo -so");
}

// Both write a line of JSON for each feature into a file.
TEST(Features, RowsAgainstGdal)
{
    const String document = FileSystemPath::Append(SandboxFolder(), L"rows.plexa");
    ASSERT_EQ(RunHost({L"add", document, L"feature", UnlimitedUrl()}).exitCode, 0u);
    const auto rows = [&] {
        HostOutcome outcome;
        // Only the host's run is timed, its process start included; counting the lines comes
        // after.
        const double milliseconds = Milliseconds([&] { outcome = RunHost({L"rows", document, L"0"}); });
        EXPECT_EQ(std::ranges::count(outcome.output, L'\n'), featureCount);
        return milliseconds;
    };
    Compare(
        "rows of 100,000 features", 1.0, 5, rows,
        [] {
            return PeerMilliseconds("ogr2ogr -f GeoJSON rows.json " + PeerQueryUrl(UnlimitedUrl()),
                                    "grep -c '\"type\": \"Feature\",' rows.json");
        },
        "ogr2ogr -f GeoJSON");
}

} // namespace
