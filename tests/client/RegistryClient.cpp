// A client that knows nothing of the project but the library's file name and what it writes to the registry.
#include <windows.h>

#include <comcat.h>

#include <gtest/gtest.h>

#include <set>

namespace
{

// A bare name, so the system's search order decides which copy is loaded.
constexpr const wchar_t* libraryName = L"tolmPlexa.dll";

HRESULT CallExport(HMODULE library, const char* name)
{
    // A missing export becomes E_NOTIMPL, so the test reports a failure instead of calling a null
    // pointer. The detour through void* keeps compilers from warning about the cast between
    // function types.
    const FARPROC entry = GetProcAddress(library, name);
    return entry ? reinterpret_cast<HRESULT (*)()>(reinterpret_cast<void*>(entry))() : E_NOTIMPL;
}

HRESULT LoadAndCall(const char* name)
{
    const HMODULE library = LoadLibraryW(libraryName);
    const HRESULT result = CallExport(library, name);
    // Gives back the reference taken above, so each call leaves the library unloaded unless
    // something else holds it.
    FreeLibrary(library);
    return result;
}

// "-" for a value that is missing.
std::wstring Registered(const std::wstring& key, const wchar_t* name = nullptr)
{
    wchar_t value[MAX_PATH]{};
    DWORD size = sizeof value;
    // RegGetValueW returns zero for success, so any error code selects "-". That includes a value
    // of another type and one too long for the buffer. Without a name the key's default value is
    // read.
    return RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), name, RRF_RT_REG_SZ, nullptr, value, &size) ? L"-" : value;
}

bool HasKey(const std::wstring& path)
{
    HKEY key = nullptr;
    // Both functions return zero for success. The second runs only if the first opened the key, so
    // nothing is closed that was not opened.
    return !RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) && !RegCloseKey(key);
}

TEST(Client, RegistersCreatesUnregistersAndUnloads)
{
    const std::wstring factory = L"CLSID\\{5DBCE76C-0A71-4CE1-9E2E-2E030A55050D}";
    // S_OK, not S_FALSE, shows that COM was not yet initialised on this thread. The
    // single-threaded apartment suits the Apartment model checked below, so objects are made in it
    // directly.
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    // Removes what an earlier run may have left, and must succeed on a clean registry too.
    EXPECT_EQ(LoadAndCall("tolmDllUnregisterServer"), S_OK);
    // The standard export reports success but registers nothing: the factory's key is still
    // missing after it. The prefixed one does the work.
    EXPECT_EQ(LoadAndCall("DllRegisterServer"), S_OK);
    EXPECT_FALSE(HasKey(factory));

    ASSERT_EQ(LoadAndCall("tolmDllRegisterServer"), S_OK);
    // Registering again over existing keys must succeed as well.
    ASSERT_EQ(LoadAndCall("tolmDllRegisterServer"), S_OK);
    ASSERT_EQ(GetModuleHandleW(libraryName), nullptr);
    const std::wstring classId = L"{5DBCE76C-0A71-4CE1-9E2E-2E030A55050D}";
    const std::pair<std::wstring, std::wstring> values[] = {
        {factory, L"tolmPlexa.QuorvelFactory"},
        {factory + L"\\ProgID", L"tolmPlexa.QuorvelFactory.1"},
        {factory + L"\\VersionIndependentProgID", L"tolmPlexa.QuorvelFactory"},
        {factory + L"\\TypeLib", L"{45AC68FF-DEFF-4884-B3A9-7D882EDCAEF1}"},
        {L"tolmPlexa.QuorvelFactory", L"tolmPlexa.QuorvelFactory"},
        {L"tolmPlexa.QuorvelFactory\\CLSID", classId},
        {L"tolmPlexa.QuorvelFactory\\CurVer", L"tolmPlexa.QuorvelFactory.1"},
        {L"tolmPlexa.QuorvelFactory.1", L"tolmPlexa.QuorvelFactory"},
        {L"tolmPlexa.QuorvelFactory.1\\CLSID", classId},
    };
    // These are the default values of the keys. They lead from class id to program id and back,
    // with and without the version number.
    for (const auto& [key, value] : values)
        EXPECT_EQ(Registered(key), value) << key.c_str();
    EXPECT_EQ(Registered(factory + L"\\InprocServer32", L"ThreadingModel"), L"Apartment");
    // The backslash before the file name shows that a path was registered and not the bare name,
    // and the file must exist there.
    const std::wstring server = Registered(factory + L"\\InprocServer32");
    EXPECT_TRUE(server.ends_with(std::wstring(L"\\") + libraryName) &&
                GetFileAttributesW(server.c_str()) != INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(HasKey(factory + L"\\Implemented Categories\\{34C20001-4D3C-11D0-92D8-00805F7C28B0}"));
    EXPECT_TRUE(HasKey(factory + L"\\Implemented Categories\\{40FC6ED5-2438-11CF-A3DB-080036F12502}"));

    // This class makes objects of the platform and of the library as it is built.
    CLSID clsid{};
    IUnknown* layer = nullptr;
    ASSERT_EQ(CLSIDFromProgID(L"tolmPlexa.WMTSLayer", &clsid), S_OK);
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&layer)), S_OK);
    // GetModuleHandleW adds no reference, so this handle is not freed; COM keeps the library
    // loaded.
    const HMODULE library = GetModuleHandleW(libraryName);
    // One living object must keep the library in memory. After its release the answer turns to
    // S_OK, which also shows that making the layer left no other object behind.
    EXPECT_EQ(CallExport(library, "DllCanUnloadNow"), S_FALSE);
    layer->Release();
    EXPECT_EQ(CallExport(library, "DllCanUnloadNow"), S_OK);

    EXPECT_EQ(CallExport(library, "tolmDllUnregisterServer"), S_OK);
    for (const std::wstring& key : {factory, {L"tolmPlexa.QuorvelFactory"}, {L"tolmPlexa.QuorvelFactory.1"}})
        EXPECT_FALSE(HasKey(key));
    // A delay of zero lets COM unload the library at once instead of after its usual wait. The
    // next line fails if a reference to the library has leaked.
    CoFreeUnusedLibrariesEx(0, 0);
    EXPECT_EQ(GetModuleHandleW(libraryName), nullptr);
    CoUninitialize();
}

TEST(Client, FindsSixExportsAndNoImportButWindowsAndThePlatform)
{
    const HMODULE library = LoadLibraryW(libraryName);
    // Raised before each use, so the names are compared with ordinals 1 to 7. For the seventh both
    // lookups must give null: no such name, and no export after the sixth.
    WORD ordinal = 0;
    for (const char* name : {"DllCanUnloadNow", "DllGetClassObject", "DllRegisterServer", "DllUnregisterServer",
                             "tolmDllRegisterServer", "tolmDllUnregisterServer", "nothing more"})
        EXPECT_EQ(GetProcAddress(library, name), GetProcAddress(library, MAKEINTRESOURCEA(++ordinal))) << name;

    // Written in lower case, because the imported names are lowered before the lookup.
    const std::set<std::string> allowed{"advapi32.dll", "bcrypt.dll",   "gdi32.dll",  "kernel32.dll",    "msvcrt.dll",
                                        "ole32.dll",    "oleaut32.dll", "user32.dll", "tolmplatform.dll"};
    // A module handle is the address at which the image is mapped, so the relative addresses in
    // its headers can simply be added to it.
    const auto* image = reinterpret_cast<const char*>(library);
    const auto* headers =
        reinterpret_cast<const IMAGE_NT_HEADERS*>(image + reinterpret_cast<const IMAGE_DOS_HEADER*>(image)->e_lfanew);
    const DWORD imports = headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT].VirtualAddress;
    // The import table has no count; a descriptor filled with zeros ends it.
    for (const auto* import = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(image + imports); import->Name; ++import)
    {
        // A copy, since CharLowerA changes the text in place and the image is not to be written
        // to.
        std::string name = image + import->Name;
        EXPECT_TRUE(allowed.contains(CharLowerA(name.data()))) << name;
    }
    FreeLibrary(library);
}

} // namespace

int main(int count, char** arguments)
{
    testing::InitGoogleTest(&count, arguments);
    return RUN_ALL_TESTS();
}
