#include "support/Testing.h"

#include "framework/Module.h"
#include "platform/Settings.h"

#include <filesystem>

namespace
{

using FileSystemPath::Append;

String sandboxName;
String sandboxFolder;

String TestsFolder()
{
    return Append(FileSystemPath::Parent(InstallFolder()), L"sandboxes");
}

class Sandbox final : public testing::EmptyTestEventListener
{
    void OnTestStart(const testing::TestInfo&) override
    {
        sandboxName = ToLower(NewUniqueText().substr(0, 12));
        sandboxFolder = Append(TestsFolder(), sandboxName);
        const String temporary = Append(sandboxFolder, L"temp");
        ThrowIfFailed(File::CreateDirectories(temporary));
        SetEnvironmentVariableW(L"PLEXA_HOME", sandboxFolder.c_str());
        SetEnvironmentVariableW(L"TMP", temporary.c_str());
        RegOverridePredefKey(HKEY_CURRENT_USER,
                             RegistryKey::Create(HKEY_CURRENT_USER, KeyPath(), KEY_ALL_ACCESS).Get());
        libraryWasIdle_ = LibraryIsIdle();
        platformObjects_ = KvObjectCount();
        ownObjects_ = ModuleObjectCount;
    }

    void OnTestEnd(const testing::TestInfo& test) override
    {
        SetErrorInfo(0, nullptr);
        EXPECT_TRUE(LibraryIsIdle() || !libraryWasIdle_) << "an object of the library is still alive";
        EXPECT_EQ(KvObjectCount(), platformObjects_) << "objects of the platform are still alive";
        EXPECT_EQ(ModuleObjectCount, ownObjects_) << "objects of the test are still alive";

        RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
        RegDeleteTreeW(HKEY_CURRENT_USER, KeyPath().c_str());
        std::error_code ignored;
        if (test.result()->Failed())
            std::cout << "Its files are in " << ToUtf8(sandboxFolder) << std::endl;
        else
            std::filesystem::remove_all(sandboxFolder.c_str(), ignored);
    }

    static String KeyPath() { return Append(L"Software\\tolmPlexa tests", sandboxName); }

    bool libraryWasIdle_ = true;
    long platformObjects_ = 0;
    long ownObjects_ = 0;
};

} // namespace

int main(int count, char** arguments)
{
    testing::InitGoogleTest(&count, arguments);
    ThrowIfFailed(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    ThrowIfFailed(KvLoadServer(Append(InstallFolder(), L"tolmPlexa.dll")));
    ResourceModule = GetModuleHandleW(L"tolmPlexa.dll");
    testing::UnitTest::GetInstance()->listeners().Append(new Sandbox);
    return RUN_ALL_TESTS();
}

testing::AssertionResult IsResult(const char* expectedText, const char* callText, HRESULT expected, HRESULT result)
{
    if (result == expected)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << callText << " gave " << ToUtf8(Format(L"0x%08X", result)) << ", not "
                                       << expectedText << ". " << ToUtf8(CurrentErrorText());
}

void PrintTo(const TextView& text, std::ostream* out)
{
    *out << '"' << ToUtf8(text) << '"';
}

void PrintTo(const String& text, std::ostream* out)
{
    PrintTo(TextView(text), out);
}

HRESULT CallLibrary(const char* name)
{
    return reinterpret_cast<HRESULT (*)()>(reinterpret_cast<void*>(GetProcAddress(ResourceModule, name)))();
}

String SandboxFolder()
{
    return sandboxFolder;
}

std::vector<String> FilesUnder(TextView folder)
{
    std::vector<String> files;
    for (const String& name : File::List(folder))
    {
        const String path = Append(folder, name);
        std::ranges::copy(FileSystemPath::IsDirectory(path) ? FilesUnder(path) : std::vector{path},
                          std::back_inserter(files));
    }
    return files;
}

String SiteUrl()
{
    const String services = EnvironmentVariable(L"PLEXA_SERVICES");
    if (services.empty())
        throw std::runtime_error("the sample services are not running: use ./plexa test");
    return Concat(services, L'/', sandboxName);
}

Bytes SaveToBytes(IUnknown* object, long documentVersion)
{
    const auto stream = CreateMemoryStream();
    ThrowIfFailed(SaveObject(object, CreateObjectStream(stream, documentVersion), TRUE));
    const ByteView bytes = BytesOf(stream);
    return {bytes.begin(), bytes.end()};
}

ComPtr<IUnknown> LoadFromBytes(ByteView bytes, long documentVersion)
{
    const auto document = CreateObjectStream(CreateMemoryStream({bytes.begin(), bytes.end()}), documentVersion);
    ComPtr<IUnknown> object;
    ThrowIfFailed(LoadObject(object.PutVoid(), IidOf<IUnknown>(), document));
    return object;
}

testing::AssertionResult LoadsOlderStream(IUnknown* object, const std::function<void(StreamWriter&)>& write)
{
    const auto stream = CreateMemoryStream();
    const auto position = [&] {
        ULARGE_INTEGER at{};
        ThrowIfFailed(stream->Seek({}, STREAM_SEEK_CUR, &at));
        return at.QuadPart;
    };
    StreamWriter out(stream);
    write(out);
    const ULONGLONG end = position();
    out << L"a field of a later version";
    ThrowIfFailed(out.Result());
    ThrowIfFailed(Rewind(stream));

    if (const HRESULT result = Require<IPersistStream>(object)->Load(stream); FAILED(result))
        return testing::AssertionFailure() << "the load failed with " << std::hex << result;
    if (const ULONGLONG read = position(); read != end)
        return testing::AssertionFailure() << "the load read " << read << " bytes of " << end;
    return testing::AssertionSuccess();
}

bool IsReadableIn(ByteView bytes, TextView text)
{
    const std::string_view wide(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
    return AsChars(bytes).find(ToUtf8(text)) != std::string::npos || AsChars(bytes).find(wide) != std::string::npos;
}
