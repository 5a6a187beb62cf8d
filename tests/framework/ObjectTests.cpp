/*
 * Checks the life of framework objects: how they answer for their interfaces, count references
 * alone or inside an outer object, and end. Objects are made directly or through a class factory,
 * and ModuleObjectCount shows whether one was left behind. A failed creation must leave that count
 * at 0, so the tests also depend on one another giving back what they made.
 */
#include "support/Testing.h"

#include "framework/ClassFactory.h"
#include "platform/Layer.h"

#include <thread>

struct COM_INTERFACE(IFirst, IUnknown, "0A1B2C3D-0000-4000-8000-000000000001")
{
};
struct COM_INTERFACE(IFirst2, IFirst, "0A1B2C3D-0000-4000-8000-000000000002")
{
};
struct COM_INTERFACE(ISecond, IUnknown, "0A1B2C3D-0000-4000-8000-000000000003")
{
};

namespace
{

class Inner final : public Object<IFirst2>
{
public:
    // The full set of details, with a class id and texts for source and help; Outer below has
    // nothing but a name, which changes what its objects can answer.
    static constexpr ClassInfo info{L"Inner", Guid("0A1B2C3D-0000-4000-8000-0000000000AA"), L"source", L"help"};
    Inner() : Object(info) {}
};

class Outer final : public Object<ISecond>
{
public:
    static constexpr ClassInfo info{L"Outer"};
    Outer() : Object(info) {}
};

// Lives outside the object it counts for, so it can be read after that object has gone.
struct Ends
{
    int finalReleases = 0;
    int destructions = 0;
};

// Takes and gives back a reference of its own while it ends, as an object that tells its listeners may.
class Ending final : public Object<IFirst>
{
public:
    static constexpr ClassInfo info{L"Ending"};
    explicit Ending(Ends& ends) : Object(info), ends_(ends) {}
    ~Ending() override { ++ends_.destructions; }

private:
    void FinalRelease() noexcept override
    {
        ++ends_.finalReleases;
        // Raises the count of an object that is already ending and lowers it to zero again. This
        // second fall must not end the object once more.
        const ComPtr<IFirst> self(this);
    }

    Ends& ends_;
};

// The pointer stays null when the factory refuses, so callers can check both the expected code and
// that nothing was made.
template <class Interface>
ComPtr<Interface> CreateWith(IClassFactory* factory, IUnknown* outer = nullptr, HRESULT expected = S_OK)
{
    ComPtr<Interface> object;
    EXPECT_HR(expected, factory->CreateInstance(outer, IidOf<Interface>(), object.PutVoid()));
    return object;
}

TEST(Object, AnswersItsInterfacesAndTheirBasesWithOneIdentity)
{
    const auto factory = Make<ClassFactory<Inner>>();
    EXPECT_FALSE(CreateWith<ISecond>(factory, nullptr, E_NOINTERFACE));
    // The object made for the refused interface has gone again, and the factory itself is not
    // counted.
    EXPECT_EQ(ModuleObjectCount, 0);

    const auto object = CreateWith<IFirst>(factory);
    EXPECT_EQ(ModuleObjectCount, 1);
    EXPECT_TRUE(IsSameObject(object, Require<IFirst2>(object)));
    EXPECT_TRUE(IsSameObject(object, Require<IClassID>(object)));
    EXPECT_HR(E_POINTER, object->QueryInterface(IidOf<IFirst>(), nullptr));
}

TEST(Object, AggregatedCountsInTheOuterObjectAndReachesItsInterfaces)
{
    const auto factory = Make<ClassFactory<Inner>>();
    const auto outer = Make<Outer>();
    // An inner object may only be created through IUnknown, since the outer object needs the one
    // interface that does not delegate to it.
    CreateWith<IFirst>(factory, outer, CLASS_E_NOAGGREGATION);

    const auto inner = CreateWith<IUnknown>(factory, outer);
    const auto first = Require<IFirst>(inner);
    // The interface got from the inner object counts in the outer one; the inner IUnknown does
    // not. That makes two with the test's own reference.
    EXPECT_EQ(outer->ReferenceCount(), 2u);
    EXPECT_TRUE(As<ISecond>(first));
    // The inner IUnknown answers for the inner object alone, while the interface above it leads on
    // to the outer one.
    EXPECT_FALSE(As<ISecond>(inner));
}

TEST(Object, TearOffsKeepTheirOwnerAliveAndDescribeIt)
{
    // The Inner object is a temporary, so the tear-off is the only thing that keeps it alive.
    const auto id = Require<IClassID>(Make<Inner>());
    EXPECT_EQ(ModuleObjectCount, 1);
    // Each query makes a new tear-off, so pointers to it cannot be compared; IsSameObject is
    // needed for that.
    EXPECT_NE(As<IClassID>(id).Get(), id.Get());
    EXPECT_EQ(Get(id, &IClassID::get_CLSID), Inner::info.clsid);
    EXPECT_OK(Require<ISupportErrorInfo>(id)->InterfaceSupportsErrorInfo(IID_IStream));

    const auto nameless = Require<IClassID>(Make<Outer>());
    // Preset to a real id so that the clearing can be seen: an object without a class id succeeds
    // with an empty one.
    CLSID clsid = Inner::info.clsid;
    BString progId;
    EXPECT_OK(nameless->get_CLSID(&clsid));
    EXPECT_EQ(clsid, CLSID{});
    EXPECT_HR(E_FAIL, nameless->get_ProgID(&progId));
    EXPECT_FALSE(As<ISupportErrorInfo>(nameless));
}

TEST(Object, EndsOnceOnItsLastRelease)
{
    Ends ends;
    auto object = Make<Ending>(ends);
    auto second = Require<IFirst>(object);
    object.Reset();
    EXPECT_EQ(ends.finalReleases + ends.destructions, 0);
    // Detach gives up the pointer without releasing it, so that the result of the last Release can
    // be read.
    EXPECT_EQ(second.Detach()->Release(), 0u);
    EXPECT_EQ(std::tuple(ends.finalReleases, ends.destructions), std::tuple(1, 1));
    EXPECT_EQ(ModuleObjectCount, 0);
}

TEST(Object, CreatesAnAggregatedInnerObjectOrNothing)
{
    const auto outer = Make<Outer>();
    ComPtr<IUnknown> inner;
    ASSERT_OK(ComPtrCreateAggregated(inner, CLSID_InternetTiledLayer, outer->NonDelegatingUnknown()));
    EXPECT_TRUE(IsSameObject(Require<ILayer>(inner), outer));
    // The inner object does not keep the outer one alive, which would be a circle that never ends.
    EXPECT_EQ(outer->ReferenceCount(), 1u);

    // The class is not registered. The pointer still holds the first inner object and must be null
    // after the failure.
    EXPECT_HR(REGDB_E_CLASSNOTREG, ComPtrCreateAggregated(inner, Inner::info.clsid, outer->NonDelegatingUnknown()));
    EXPECT_FALSE(inner);
}

TEST(SingletonClassFactory, KeepsOneInstanceForEachThreadUntilItIsIdle)
{
    const auto factory = Make<SingletonClassFactory<Inner>>();
    CreateWith<IUnknown>(factory, Make<Outer>(), CLASS_E_NOAGGREGATION);
    CreateWith<ISecond>(factory, nullptr, E_NOINTERFACE);
    // An instance that was made for a refused interface is not kept for the thread.
    EXPECT_EQ(ModuleObjectCount, 0);

    auto mine = CreateWith<IFirst>(factory);
    std::jthread([&] {
        EXPECT_FALSE(IsSameObject(mine, CreateWith<IFirst>(factory)));
        // Must run on the thread whose instance it is to free. By now nobody else holds that
        // instance, so it goes; the count of 1 below depends on it.
        factory->ReleaseThreadInstance();
    }).join();
    // While the instance is in use elsewhere this leaves it in place, and the next request gets
    // the same one.
    factory->ReleaseThreadInstance();
    EXPECT_TRUE(IsSameObject(mine, CreateWith<IFirst>(factory)));

    mine.Reset();
    // The factory still holds the instance; only the call below lets it go.
    EXPECT_EQ(ModuleObjectCount, 1);
    factory->ReleaseThreadInstance();
    EXPECT_EQ(ModuleObjectCount, 0);
}

} // namespace
