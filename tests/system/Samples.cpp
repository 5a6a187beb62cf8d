#include "system/Samples.h"

#include "Host.h"

namespace
{

std::vector<String> Command(TextView verb, TextView document, std::span<const String> rest)
{
    std::vector<String> command{verb, document};
    for (const String& word : rest)
    {
        const String withServers =
            ReplaceAll(ReplaceAll(word, L"{site}", SiteUrl()), L"{mapproxy}", EnvironmentVariable(L"PLEXA_MAPPROXY"));
        command.push_back(
            ReplaceAll(ReplaceAll(withServers, L"{document}", document), L"{edits}", Concat(document, L".edits")));
    }
    return command;
}

} // namespace

const std::vector<Sample>& Samples()
{
    const std::vector<String> draw{L"draw", L"{document}.png", L"--size", L"160x120"};
    static const std::vector<Sample> samples{
        {"Xyz", {L"xyz", L"{site}/tiles/world"}, draw},
        {"Wms", {L"wms", L"{mapproxy}/service", L"--layer", L"world"}, draw},
        {"Wmts", {L"wmts", L"{mapproxy}/service", L"--layer", L"world"}, draw},
        {"Map", {L"map", L"{site}/rest/services/SecureCounty/MapServer", L"--user", L"demo"}, draw},
        {"CachedMap", {L"map", L"{site}/rest/services/CachedCounty/MapServer"}, draw},
        {"Server", {L"server", L"{site}/rest/services/SecureCounty/MapServer", L"--user", L"demo"}, draw},
        {"CachedServer", {L"server", L"{site}/rest/services/CachedCounty/MapServer"}, draw},
        {"Image", {L"image", L"{site}/rest/services/Terrain/ImageServer"}, draw},
        {"Feature",
         {L"feature", L"{site}/rest/services/Secure/Park/FeatureServer", L"--user", L"demo"},
         {L"rows", L"0"}},
        // The local copy of a layer of a sync-enabled service, with edits that are not on the service yet. Each run of
        // them succeeds on the service that the last one changed.
        {"Offline",
         {L"feature", L"{site}/rest/services/Sync/Park/FeatureServer", L"--layer", L"0"},
         {L"sync"},
         {{L"offline"}, {L"edit", L"0", L"{edits}"}},
         R"({"adds": [{"attributes": {"Name": "Sapling"}, "geometry": {"x": 11.5, "y": 51}}],
             "updates": [{"attributes": {"OBJECTID": 1, "Name": "Old oak"}}]})"},
    };
    return samples;
}

std::vector<String> Sample::AddCommand(TextView document) const
{
    SetEnvironmentVariableW(L"PLEXA_PASSWORD", L"open sesame");
    return Command(L"add", document, source);
}

std::vector<String> Sample::UseCommand(TextView document) const
{
    return Command(use.front(), document, std::span(use).subspan(1));
}

String Sample::Make(TextView document) const
{
    if (!edits.empty() && FAILED(File::Write(Concat(document, L".edits"), AsBytes(edits))))
        return L"cannot write the edits";
    String failure = RunInProcess(AddCommand(document));
    for (auto verb = setUp.begin(); failure.empty() && verb != setUp.end(); ++verb)
        failure = RunInProcess(Command(verb->front(), document, std::span(*verb).subspan(1)));
    return failure;
}

void PrintTo(const Sample& sample, std::ostream* out)
{
    *out << sample.name;
}

String RunInProcess(const std::vector<String>& command)
try
{
    // The test's own output goes through the C runtime, which keeps the handles that it started with.
    static const UniqueHandle nowhere = [] {
        auto handle = OwnHandle(CreateFileW(L"NUL", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        SetStdHandle(STD_OUTPUT_HANDLE, handle.get());
        SetStdHandle(STD_ERROR_HANDLE, handle.get());
        return handle;
    }();
    SetErrorInfo(0, nullptr);
    RunVerb(command);
    return {};
}
catch (const HostFailure& failure)
{
    return failure.message;
}

String InSandbox(TextView name)
{
    return FileSystemPath::Append(SandboxFolder(), name);
}

Bytes ContentOf(TextView path)
{
    Bytes bytes;
    EXPECT_OK(File::Read(path, bytes));
    return bytes;
}

long RunLength(TextView variable, long usual)
{
    return ParseLong(EnvironmentVariable(variable)).value_or(usual);
}
