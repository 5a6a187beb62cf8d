/*
 * Checks three ways of enumerating: SimpleEnumerator, which hands out one interface at a time, the
 * enumerator of connection points and the one of connections. Common to them are a position that
 * Next moves on, S_FALSE when fewer items are left than were asked for, and references that the
 * caller has to give back. The tests therefore adopt what they fetch, or the reference counts at
 * the end would not match.
 */
#include "support/Testing.h"

#include "framework/ConnectionPoints.h"
#include "framework/Enumerators.h"
#include "platform/Layer.h"

struct COM_INTERFACE(IItem, IUnknown, "0A1B2C3D-0000-4000-8000-000000000011")
{
};
// Next has no count and no array, which is the form that SimpleEnumerator implements.
struct COM_INTERFACE(IEnumItem, IUnknown, "0A1B2C3D-0000-4000-8000-000000000012")
{
    virtual HRESULT Next(IItem** item) noexcept = 0;
    virtual HRESULT Reset() noexcept = 0;
};
struct COM_INTERFACE(IOtherEvents, IUnknown, "0A1B2C3D-0000-4000-8000-000000000013")
{
};

namespace
{

class Item final : public Extends<ComRoot, IItem>
{
};

class Sink final : public Extends<ComRoot, ILayerEvents>
{
public:
    HRESULT VisibilityChanged(VARIANT_BOOL) override { return S_OK; }
};

class TwoPoints final : public ConnectionPointContainer
{
public:
    static constexpr ClassInfo info{L"TwoPoints"};
    // The points are enumerated in the order in which they are added here, which the tests rely
    // on.
    TwoPoints() : ConnectionPointContainer(info)
    {
        AddConnectionPoint(IidOf<ILayerEvents>());
        AddConnectionPoint(IidOf<IOtherEvents>());
    }
};

TEST(SimpleEnumerator, HandsOutItsOwnCopyOneAtATimeAndGivesBackItsReferences)
{
    const ComPtr<Item> items[] = {Make<Item>(), Make<Item>()};
    // Raw pointers: the list holds no references, so the counts below show those of the
    // enumerator.
    std::vector<IItem*> list{items[0], items[1]};
    auto enumerator = Make<SimpleEnumerator<IEnumItem, IItem>>(list);
    list.clear();
    // Two references for each item, one in the array above and one in the enumerator, which has
    // copied the list before it was cleared.
    EXPECT_EQ(items[0]->ReferenceCount() + items[1]->ReferenceCount(), 4u);

    EXPECT_HR(E_POINTER, enumerator->Next(nullptr));
    EXPECT_EQ(Get(enumerator, &IEnumItem::Next), items[0]);
    EXPECT_EQ(Get(enumerator, &IEnumItem::Next), items[1]);
    // Preset to an item so that the null written at the end can be seen.
    IItem* end = items[0];
    EXPECT_HR(S_FALSE, enumerator->Next(&end));
    EXPECT_EQ(end, nullptr);
    EXPECT_OK(enumerator->Reset());
    EXPECT_EQ(Get(enumerator, &IEnumItem::Next), items[0]);

    // This Reset is the one of the smart pointer and ends the enumerator; the one called with an
    // arrow above only rewinds it.
    enumerator.Reset();
    EXPECT_EQ(items[0]->ReferenceCount() + items[1]->ReferenceCount(), 2u);
    // The list is empty by now, so the first Next already reports the end.
    EXPECT_HR(S_FALSE, Make<SimpleEnumerator<IEnumItem, IItem>>(list)->Next(&end));
}

TEST(Enumerator, FetchesSkipsAndClonesFromItsPosition)
{
    ComPtr<IEnumConnectionPoints> points;
    ASSERT_OK(Make<TwoPoints>()->EnumConnectionPoints(&points));
    IConnectionPoint* fetched[3]{};
    ULONG count = 0;
    // Takes the fetched reference out of its slot and releases it on return, so it works once for
    // each fetch.
    const auto interfaceOf = [&](ULONG index) {
        const auto point = ComPtr<IConnectionPoint>::Adopt(std::exchange(fetched[index], nullptr));
        IID iid{};
        EXPECT_OK(point->GetConnectionInterface(&iid));
        return iid;
    };

    EXPECT_HR(S_FALSE, points->Next(3, fetched, &count));
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(interfaceOf(0), IidOf<ILayerEvents>());
    EXPECT_EQ(interfaceOf(1), IidOf<IOtherEvents>());

    EXPECT_OK(points->Reset());
    EXPECT_OK(points->Skip(1));
    EXPECT_HR(S_FALSE, points->Skip(1)) << "skipped exactly what was left";
    EXPECT_OK(points->Reset());
    EXPECT_OK(points->Next(1, fetched, &count));
    // Called only to give the reference back.
    interfaceOf(0);
    ComPtr<IEnumConnectionPoints> copy;
    // The copy takes over the position after the first point, so its next one is the second.
    ASSERT_OK(points->Clone(&copy));
    EXPECT_OK(copy->Next(1, fetched, &count));
    EXPECT_EQ(interfaceOf(0), IidOf<IOtherEvents>());
    EXPECT_HR(E_POINTER, points->Clone(nullptr));
}

TEST(EnumConnections, PassesOverWhatWasUnadvisedAndHoldsItUntilTheLastEnumeratorEnds)
{
    const auto source = Make<TwoPoints>();
    ComPtr<IConnectionPoint> point;
    ASSERT_OK(source->FindConnectionPoint(IidOf<ILayerEvents>(), &point));
    const ComPtr<Sink> sinks[] = {Make<Sink>(), Make<Sink>(), Make<Sink>()};
    for (const auto& sink : sinks)
    {
        DWORD cookie = 0;
        EXPECT_OK(point->Advise(sink, &cookie));
    }
    // Of the cookies 100, 101 and 102 the middle one goes before the enumeration starts.
    EXPECT_OK(point->Unadvise(101));

    ComPtr<IEnumConnections> connections;
    ASSERT_OK(point->EnumConnections(&connections));
    CONNECTDATA fetched[2]{};
    // Preset so that the 0 written by an empty fetch can be seen.
    ULONG count = 7;
    EXPECT_HR(E_POINTER, connections->Next(2, fetched, nullptr));
    EXPECT_OK(connections->Next(0, fetched, &count));
    EXPECT_EQ(count, 0u);
    // For exactly one connection the count may be null; for two it is an error, as the caller
    // could not tell how many slots are filled.
    EXPECT_OK(connections->Next(1, fetched, nullptr));
    EXPECT_EQ(fetched[0].dwCookie, 100u);
    // The adopting temporary ends at once and so releases the sink that Next handed out.
    ComPtr<IUnknown>::Adopt(fetched[0].pUnk);

    ComPtr<IEnumConnections> copy;
    ASSERT_OK(connections->Clone(&copy));
    // Removed while two enumerators live: they pass over it from now on, but its reference is
    // released only when the last of them ends.
    EXPECT_OK(point->Unadvise(102));
    EXPECT_EQ(sinks[2]->ReferenceCount(), 2u) << "held while enumerators live";
    // The copy stands behind 100, and both 101 and 102 have been removed.
    EXPECT_HR(S_FALSE, copy->Next(2, fetched, &count));
    EXPECT_EQ(count, 0u);
    EXPECT_OK(copy->Reset());
    EXPECT_HR(S_FALSE, copy->Next(2, fetched, &count));
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(fetched[0].dwCookie, 100u);
    ComPtr<IUnknown>::Adopt(fetched[0].pUnk);
    EXPECT_HR(S_FALSE, connections->Skip(1));

    connections.Reset();
    EXPECT_EQ(sinks[2]->ReferenceCount(), 2u);
    copy.Reset();
    EXPECT_EQ(sinks[2]->ReferenceCount(), 1u);
    // The first sink is still advised, so the point keeps its reference.
    EXPECT_EQ(sinks[0]->ReferenceCount(), 2u);
}

} // namespace
