// The library's exports, called as COM calls them, without the registry.
#include "support/Testing.h"

#include "framework/Module.h"
#include "platform/Layer.h"
#include "plexa/Framework.h"

#include <thread>

namespace
{

HRESULT GetClassObject(REFCLSID clsid, REFIID iid, void** object)
{
    using Export = HRESULT (*)(REFCLSID, REFIID, void**);
    const auto entry =
        reinterpret_cast<Export>(reinterpret_cast<void*>(GetProcAddress(ResourceModule, "DllGetClassObject")));
    return entry(clsid, iid, object);
}

template <class Interface>
ComPtr<Interface> FactoryOf(REFCLSID clsid, HRESULT expected = S_OK)
{
    // Preset, to show that a refusal writes null.
    void* factory = &factory;
    EXPECT_HR(expected, GetClassObject(clsid, IidOf<Interface>(), &factory));
    if (FAILED(expected))
    {
        EXPECT_EQ(factory, nullptr);
    }
    return ComPtr<Interface>::Adopt(static_cast<Interface*>(factory));
}

ComPtr<IUnknown> CreateWith(IClassFactory* factory)
{
    ComPtr<IUnknown> object;
    EXPECT_OK(factory->CreateInstance(nullptr, IID_IUnknown, object.PutVoid()));
    return object;
}

TEST(DllGetClassObject, HandsOutEachRowsOneFactoryAndNothingElse)
{
    const auto factory = FactoryOf<IClassFactory>(CLSID_Quorvel);
    ASSERT_TRUE(factory);
    EXPECT_EQ(factory, FactoryOf<IClassFactory>(CLSID_Quorvel));
    EXPECT_TRUE(IsSameObject(factory, FactoryOf<IUnknown>(CLSID_Quorvel)));
    EXPECT_TRUE(As<ILayer>(CreateWith(factory)));

    FactoryOf<IStream>(CLSID_Quorvel, E_NOINTERFACE);
    FactoryOf<ISingleton>(CLSID_MapServerRESTSubLayer, E_NOINTERFACE);
    EXPECT_TRUE(FactoryOf<ISingleton>(CLSID_FeatureServiceWorkspaceFactory));
    FactoryOf<IClassFactory>(IID_IStream, CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_HR(E_POINTER, GetClassObject(CLSID_Quorvel, IidOf<IClassFactory>(), nullptr));
}

TEST(DllCanUnloadNow, WaitsForEveryServerLock)
{
    const auto factory = FactoryOf<IClassFactory>(CLSID_MapServerREST);
    ASSERT_TRUE(LibraryIsIdle());
    EXPECT_OK(factory->LockServer(TRUE));
    EXPECT_OK(factory->LockServer(TRUE));
    EXPECT_OK(factory->LockServer(FALSE));
    EXPECT_FALSE(LibraryIsIdle());
    EXPECT_OK(factory->LockServer(FALSE));
    EXPECT_TRUE(LibraryIsIdle());
}

TEST(DllCanUnloadNow, DropsThisThreadsWorkspaceFactoryOnceNobodyHoldsIt)
{
    const auto factory = FactoryOf<IClassFactory>(CLSID_FeatureServiceWorkspaceFactory);
    ComPtr<IUnknown> aggregated;
    EXPECT_HR(CLASS_E_NOAGGREGATION, factory->CreateInstance(factory, IID_IUnknown, aggregated.PutVoid()));
    EXPECT_FALSE(aggregated);

    auto mine = CreateWith(factory);
    EXPECT_TRUE(IsSameObject(mine, CreateWith(factory)));
    std::jthread([&] {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        EXPECT_FALSE(IsSameObject(mine, CreateWith(factory)));
        // Drops this thread's instance, not the one that the other thread still holds.
        EXPECT_FALSE(LibraryIsIdle());
        CoUninitialize();
    }).join();

    EXPECT_FALSE(LibraryIsIdle());
    EXPECT_TRUE(IsSameObject(mine, CreateWith(factory))) << "kept while its caller holds it";
    mine.Reset();
    EXPECT_TRUE(LibraryIsIdle());
}

} // namespace
