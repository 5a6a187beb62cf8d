#include "core/Component.h"

#include "platform/Files.h"

#include <mutex>
#include <shared_mutex>

namespace
{

// Not an interface: asking for it gives the CountedRoot itself, without a reference.
constexpr IID rootRequest = Guid("FB9555F1-18BC-411A-810E-E16DA4F45C56");

constinit std::atomic<long> objectCount = 0;
constinit const ServedClass* servedClasses = nullptr;

std::shared_mutex serversLock;
std::vector<LPFNGETCLASSOBJECT> servers;

ComPtr<IClassFactory> FindInLoadedServers(REFCLSID clsid) noexcept
{
    const std::shared_lock lock(serversLock);
    ComPtr<IClassFactory> factory;
    for (const LPFNGETCLASSOBJECT getClassObject : servers)
        if (SUCCEEDED(getClassObject(clsid, IidOf<IClassFactory>(), factory.PutVoid())))
            break;
    return factory;
}

} // namespace

// COM unloads an idle library without knowing of the platform's objects that its client still holds.
extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, void*)
{
    if (reason == DLL_PROCESS_ATTACH)
        GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                           reinterpret_cast<const wchar_t*>(module), &module);
    return TRUE;
}

CountedRoot::CountedRoot(const CLSID& clsid) noexcept : ComRoot(clsid)
{
    ++objectCount;
}

CountedRoot::~CountedRoot()
{
    --objectCount;
}

HRESULT CountedRoot::InternalQueryInterface(REFIID iid, void** object) noexcept
{
    if (iid != rootRequest)
        return ComRoot::InternalQueryInterface(iid, object);
    *object = this;
    return S_OK;
}

CountedRoot* PlatformRootOf(IUnknown* object) noexcept
{
    void* root = nullptr;
    return object && SUCCEEDED(object->QueryInterface(rootRequest, &root)) ? static_cast<CountedRoot*>(root) : nullptr;
}

long KvObjectCount() noexcept
{
    return objectCount;
}

ServedClass::ServedClass(const CLSID& clsid, Creator creator) noexcept
    : clsid_(clsid), creator_(creator), next_(std::exchange(servedClasses, this))
{
}

ServedClass::Creator ServedClass::Find(REFCLSID clsid) noexcept
{
    for (const ServedClass* served = servedClasses; served; served = served->next_)
        if (served->clsid_ == clsid)
            return served->creator_;
    return nullptr;
}

HRESULT KvCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** object) noexcept
{
    RETURN_IF_FAILED(ClearOut(object));
    if (const auto create = ServedClass::Find(clsid))
        return create(outer, iid, object);
    if (const auto factory = FindInLoadedServers(clsid))
        return factory->CreateInstance(outer, iid, object);
    return CoCreateInstance(clsid, outer, context, iid, object);
}

HRESULT KvLoadServer(TextView path) noexcept
try
{
    const HMODULE module = LoadLibraryW(FileSystemPath::Full(path).c_str());
    if (!module)
        return LastErrorResult();
    const FARPROC entry = GetProcAddress(module, "DllGetClassObject");
    if (!entry)
        return LastErrorResult();

    const std::unique_lock lock(serversLock);
    servers.push_back(reinterpret_cast<LPFNGETCLASSOBJECT>(reinterpret_cast<void*>(entry)));
    return S_OK;
}
CATCH_RETURN()

HRESULT CloneThroughStream(IPersistStream* source, IClone** copy) noexcept
try
{
    RETURN_IF_FAILED(ClearOut(copy));
    const auto stream = CreateMemoryStream();
    RETURN_IF_FAILED(SaveObject(source, stream, FALSE));
    RETURN_IF_FAILED(Rewind(stream));
    return LoadObject(reinterpret_cast<void**>(copy), IidOf<IClone>(), stream);
}
CATCH_RETURN()

HRESULT AssignThroughStream(IPersistStream* target, IClone* source) noexcept
try
{
    const auto saved = As<IPersistStream>(source);
    CLSID sourceClass{};
    CLSID targetClass{};
    if (!saved || FAILED(saved->GetClassID(&sourceClass)) || FAILED(target->GetClassID(&targetClass)) ||
        sourceClass != targetClass)
        return E_INVALIDARG;

    const auto stream = CreateMemoryStream();
    RETURN_IF_FAILED(saved->Save(stream, FALSE));
    RETURN_IF_FAILED(Rewind(stream));
    return target->Load(stream);
}
CATCH_RETURN()
