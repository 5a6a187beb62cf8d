/*
 * Writes and removes the registry entries by which COM finds the classes of the class map. A class
 * gets a key under CLSID, a program id with and without a version, and its component categories.
 * Registering first removes what an earlier registration left, then writes the keys and adds the
 * categories last. Unregistering goes the other way round, because the categories need the class
 * key to be there.
 */
#include "module/Registration.h"

#include "framework/RegistryPaths.h"

namespace
{

constexpr TextView progIdPrefix = L"tolmPlexa";
// Ends the versioned program id, which is why unregistering has to build the same name again.
constexpr long classVersion = 1;
constexpr GUID typeLibrary = Guid("45AC68FF-DEFF-4884-B3A9-7D882EDCAEF1");
constexpr CATID programmable = Guid("40FC6ED5-2438-11CF-A3DB-080036F12502");

HRESULT RegisterImplementedCategory(REFCLSID clsid, CATID category) noexcept
{
    ComPtr<ICatRegister> manager;
    RETURN_IF_FAILED(Create(CLSID_StdComponentCategoriesMgr, &manager));
    return manager->RegisterClassImplCategories(clsid, 1, &category);
}

HRESULT UnregisterImplementedCategory(REFCLSID clsid, CATID category) noexcept
{
    ComPtr<ICatRegister> manager;
    RETURN_IF_FAILED(Create(CLSID_StdComponentCategoriesMgr, &manager));
    return manager->UnRegisterClassImplCategories(clsid, 1, &category);
}

String ClassKey(REFCLSID clsid)
{
    return Format(L"CLSID\\%s", FormatGuid(clsid));
}

// Empty for a class that is not registered.
String RegisteredProgId(REFCLSID clsid)
{
    wchar_t* text = nullptr;
    // The temporary TaskMemory owns the text that COM allocated and frees it at the end of the
    // statement, after the String has been built from it.
    return SUCCEEDED(ProgIDFromCLSID(clsid, &text)) ? TaskMemory<wchar_t>(text).get() : nullptr;
}

// Returns true when there is nothing to remove, and false when a key could not be deleted.
bool UnregisterClass(const ClassMapEntry& entry)
{
    // The class may have been registered under another prefix.
    const String registered = RegisteredProgId(entry.clsid);
    // Only the part before the first dot is taken from the registry. "Old.MapServerREST.1" gives
    // the prefix "Old", from which "Old.MapServerREST" and its ".1" form are built again with the
    // class name of the row.
    const size_t dot = registered.find(L'.');
    if (dot == String::npos)
        return true;
    const String progId = Format(L"%s.%s", registered.substr(0, dot), entry.className);
    // The first deletion that fails ends the chain, and the keys after it stay.
    return RegDeleteKeyMapped(HKEY_CLASSES_ROOT, ClassKey(entry.clsid)) &&
           RegDeleteKeyMapped(HKEY_CLASSES_ROOT, progId) &&
           RegDeleteKeyMapped(HKEY_CLASSES_ROOT, Format(L"%s.%ld", progId, classVersion));
}

bool RegisterClass(const ClassMapEntry& entry)
{
    // The result is ignored: the keys below are written whether or not the old ones could be
    // removed.
    UnregisterClass(entry);

    wchar_t library[MAX_PATH]{};
    const DWORD length = GetModuleFileNameW(ModuleInstance, library, std::size(library));
    // Zero means failure, and a length equal to the buffer means that the path was cut off. A cut
    // path would register a library that COM cannot load.
    if (length == 0 || length == std::size(library))
        return false;

    const String clsid = FormatGuid(entry.clsid);
    const String classKey = ClassKey(entry.clsid);
    // For MapServerREST this gives "tolmPlexa.MapServerREST", and the versioned id below is
    // "tolmPlexa.MapServerREST.1".
    const String progId = Format(L"%s.%s", progIdPrefix, entry.className);
    const String versionedProgId = Format(L"%s.%ld", progId, classVersion);
    // A row without a name sets the default value of its key. InprocServer32 appears twice, once
    // for the path and once for its ThreadingModel.
    const struct
    {
        String key;
        String value;
        TextView name = {};
    } values[] = {
        {classKey, progId},
        {classKey + L"\\InprocServer32", library},
        {classKey + L"\\InprocServer32", L"Apartment", L"ThreadingModel"},
        {progId, progId},
        {progId + L"\\CLSID", clsid},
        {progId + L"\\CurVer", versionedProgId},
        {versionedProgId, progId},
        {versionedProgId + L"\\CLSID", clsid},
        {classKey + L"\\VersionIndependentProgID", progId},
        {classKey + L"\\ProgID", versionedProgId},
        {classKey + L"\\TypeLib", FormatGuid(typeLibrary)},
    };
    // A failure returns at once and leaves the keys written so far in place.
    for (const auto& [key, value, name] : values)
        if (!RegCreateKeyMapped(HKEY_CLASSES_ROOT, key).WriteText(name, value))
            return false;
    // Each class joins this category, whatever its row lists.
    return SUCCEEDED(RegisterImplementedCategory(entry.clsid, programmable));
}

} // namespace

HRESULT ClassMapRegister(std::span<const ClassMapEntry> classes) noexcept
try
{
    for (const ClassMapEntry& entry : classes)
    {
        // The class key has to exist before the categories of the row can be added.
        if (!RegisterClass(entry))
            return SELFREG_E_CLASS;
        for (const CATID& category : entry.categories)
            if (FAILED(RegisterImplementedCategory(entry.clsid, category)))
                return E_FAIL;
    }
    return S_OK;
}
CATCH_RETURN()

HRESULT ClassMapUnregister(std::span<const ClassMapEntry> classes) noexcept
try
{
    for (const ClassMapEntry& entry : classes)
    {
        // The category manager refuses a class that has no key.
        if (!RegOpenKeyMapped(HKEY_CLASSES_ROOT, ClassKey(entry.clsid)))
            continue;
        // Goes before UnregisterClass, which deletes the key that the category manager needs.
        for (const CATID& category : entry.categories)
            if (FAILED(UnregisterImplementedCategory(entry.clsid, category)))
                return E_FAIL;
        if (!UnregisterClass(entry))
            return SELFREG_E_CLASS;
    }
    return S_OK;
}
CATCH_RETURN()
