#include "support/HostProcess.h"
#include "support/HttpServer.h"
#include "support/Picture.h"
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

// The first draw's line must not wait for the second draw, however long that takes.
TEST(Host, ALineComesOutAtOnceThoughNoOtherFollows)
{
    std::atomic<int> answered = 0;
    HttpServer server([&](const ServedRequest&) {
        if (answered++ == 4)
            Sleep(2500);
        return ServedAnswer{MakePng(256, 256, RGB(0, 160, 0)),
                            "Content-Type: image/png\r\nCache-Control: max-age=0\r\n"};
    });
    ASSERT_EQ(RunHost({L"add", L"map", L"xyz", server.Url()}).exitCode, 0u);
    HostProcess host({L"draw", L"map", L"map.png", L"--size", L"512x512", L"--repeat", L"2"});
    Sleep(1500);
    EXPECT_PRED2(Contains, host.OutputSoFar(), L"draw ");
    EXPECT_EQ(host.Wait().exitCode, 0u);
}

TEST(Host, ADamagedDocumentIsToldAsSuchWithItsLayer)
{
    const String path = InSandbox(L"map");
    for (int layer = 0; layer < 2; ++layer)
        ASSERT_EQ(RunInProcess(Samples().front().AddCommand(path)), L"");
    const Bytes saved = ContentOf(path);
    const auto bytes = reinterpret_cast<const BYTE*>(&CLSID_InternetTiledLayer);
    const size_t firstLayer = std::search(saved.begin(), saved.end(), bytes, bytes + sizeof(CLSID)) - saved.begin();
    ASSERT_LT(firstLayer, saved.size());

    const std::pair<std::function<void(Bytes&)>, TextView> cases[] = {
        {[](Bytes& document) { document.resize(document.size() - 40); }, L"its layer 2 of 2 is damaged"},
        {[&](Bytes& document) { document[firstLayer] ^= 1; },
         L"its layer 1 of 2 is damaged, or was written by a newer version: it holds an object of a kind"},
        {[&](Bytes& document) { ++document[firstLayer + sizeof(CLSID)]; },
         L"its layer 1 of 2 is damaged, or was written by a newer version"},
        {[](Bytes& document) { ++document[4]; }, L"it was written by a newer version"},
        {[](Bytes& document) { document[0] = 'X'; }, L"is not a map document"},
    };
    for (const auto& [damage, reason] : cases)
    {
        Bytes document = saved;
        damage(document);
        ASSERT_OK(File::Write(path, document));
        const String failure = RunInProcess(Samples().front().UseCommand(path));
        EXPECT_PRED2(Contains, failure, reason);
        EXPECT_FALSE(Contains(failure, L"(0x")) << ToUtf8(failure);
    }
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
