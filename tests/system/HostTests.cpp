#include "support/HostProcess.h"
#include "system/Samples.h"

#include "Host.h"
#include "plexa/Tiled.h"

namespace
{

TEST(Host, AFailureIsOneLineAndLeavesTheDocumentAsItWas)
{
    ASSERT_EQ(RunHost(Samples().front().AddCommand(L"map")).exitCode, 0u);
    const Bytes saved = ContentOf(InSandbox(L"map"));
    const std::pair<std::vector<String>, TextView> cases[] = {
        {{L"paint", L"map"}, L"unknown verb"},
        {{L"draw", L"map"}, L"too few operands"},
        {{L"draw", L"missing", L"out.png"}, L"cannot read missing"},
        {{L"draw", L"map", L"out.png", L"--size", L"big"}, L"--size needs WxH"},
        {{L"add", L"map", L"xyz", L"http://me:secret@127.0.0.1/"}, L"PLEXA_PASSWORD"},
        {{L"add", L"map", L"map", L"http://127.0.0.1:1/rest/services/A/MapServer"}, L"cannot be reached"},
    };
    for (const auto& [command, reason] : cases)
    {
        const HostOutcome outcome = RunHost(command);
        EXPECT_NE(outcome.exitCode, 0u);
        EXPECT_PRED2(Contains, outcome.errors, reason);
        EXPECT_EQ(std::ranges::count(outcome.errors, L'\n'), 1);
    }
    EXPECT_TRUE(ContentOf(InSandbox(L"map")) == saved);
}

TEST(Host, ATemporaryCacheGoesWhenItsProcessEnds)
{
    const String path = InSandbox(L"map");
    ASSERT_EQ(RunInProcess(Samples().front().AddCommand(path)), L"");
    const Document document = Document::Load(path);
    ASSERT_OK(Require<IInternetTiledLayerImpl>(document.layers.at(0))->put_CacheMode(CacheMode::Temporary));
    document.Save(path);
    ASSERT_FALSE(FilesUnder(CacheRoot()).empty());

    EXPECT_EQ(RunHost(Samples().front().UseCommand(path)).exitCode, 0u);
    EXPECT_EQ(FilesUnder(CacheRoot()), std::vector<String>());
}

} // namespace
