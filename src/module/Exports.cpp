/*
 * Holds the entry points that Windows, COM and the host's installer call. DllMain records the
 * module and its resource module, and the COM exports work on the class map, to which they add no
 * state of their own.
 */
#include "module/Registration.h"
#include "platform/Settings.h"
#include "plexa/Framework.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, void*)
{
    if (reason == DLL_PROCESS_ATTACH)
    {
        // DllMain does nothing for threads, so their notifications are switched off.
        DisableThreadLibraryCalls(module);
        ModuleInstance = module;
        const HMODULE localized = TOLMLocale::LoadLocalizedRes(module);
        // Without localized resources the library's own are used. The detach branch compares the
        // two handles so that it frees a separately loaded module and never the library itself.
        ResourceModule = localized ? localized : module;
    }
    else if (reason == DLL_PROCESS_DETACH && ResourceModule != ModuleInstance)
        FreeLibrary(ResourceModule);
    return TRUE;
}

STDAPI DllCanUnloadNow()
{
    // Runs before the count is read, as instances still held by singleton factories could
    // otherwise keep the library loaded.
    for (const ClassMapEntry& entry : ClassMap())
        if (const auto singleton = As<ISingleton>(entry.factory))
            singleton->ReleaseThreadInstance();
    return ModuleObjectCount > 0 ? S_FALSE : S_OK;
}

STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void** object)
{
    RETURN_IF_FAILED(ClearOut(object));
    for (const ClassMapEntry& entry : ClassMap())
        if (entry.clsid == clsid)
            return entry.factory->QueryInterface(iid, object);
    return CLASS_E_CLASSNOTAVAILABLE;
}

// The host's installer registers the library, through the two exports that follow these.
STDAPI DllRegisterServer()
{
    return S_OK;
}

STDAPI DllUnregisterServer()
{
    return S_OK;
}

STDAPI tolmDllRegisterServer()
{
    return ClassMapRegister(ClassMap());
}

STDAPI tolmDllUnregisterServer()
{
    return ClassMapUnregister(ClassMap());
}
