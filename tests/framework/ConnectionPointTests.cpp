/*
 * Checks the event side of the framework: a source registers one connection point, sinks are
 * advised on it and get cookies, and an event is passed to the sinks in turn. The tests pin down
 * the error codes for wrong arguments, what happens when a sink throws or unadvises others during
 * an event, and who keeps whom alive. A point does not hold its container, while an enumerator
 * does.
 */
#include "support/Testing.h"

#include "framework/ConnectionPoints.h"
#include "framework/Enumerators.h"
#include "platform/Layer.h"

namespace
{

class Source final : public ConnectionPointContainer
{
public:
    static constexpr ClassInfo info{L"Source"};
    Source() : ConnectionPointContainer(info) { AddConnectionPoint(IidOf<ILayerEvents>()); }

    void Fire()
    {
        FireEvent<ILayerEvents>([](ILayerEvents* sink) { sink->VisibilityChanged(VARIANT_TRUE); });
    }

    ComPtr<IConnectionPoint> Point()
    {
        ComPtr<IConnectionPoint> point;
        EXPECT_OK(FindConnectionPoint(IidOf<ILayerEvents>(), &point));
        return point;
    }
};

// Counts its calls and then runs react, if one is set, so that a test can act from within an
// event.
class Sink final : public Extends<ComRoot, ILayerEvents>
{
public:
    HRESULT VisibilityChanged(VARIANT_BOOL) override
    {
        ++calls;
        if (react)
            react();
        return S_OK;
    }

    int calls = 0;
    std::function<void()> react;
};

DWORD Advise(IConnectionPoint* point, IUnknown* sink)
{
    DWORD cookie = 0;
    EXPECT_OK(point->Advise(sink, &cookie));
    return cookie;
}

TEST(ConnectionPoint, CountsCookiesFrom100AndRefusesWhatItDoesNotKnow)
{
    const auto source = Make<Source>();
    const auto point = source->Point();
    ComPtr<IEnumConnections> connections;
    ComPtr<IConnectionPoint> other;
    // Starts at a value other than 0 so that the clearing by the failed Advise below can be seen.
    DWORD cookie = 1;
    EXPECT_HR(E_NOINTERFACE, source->FindConnectionPoint(IID_IStream, &other));
    EXPECT_FALSE(other);
    EXPECT_HR(E_POINTER, source->FindConnectionPoint(IidOf<ILayerEvents>(), nullptr));
    EXPECT_HR(E_POINTER, source->EnumConnectionPoints(nullptr));
    EXPECT_HR(E_POINTER, point->GetConnectionInterface(nullptr));
    EXPECT_HR(E_POINTER, point->GetConnectionPointContainer(nullptr));
    EXPECT_HR(E_POINTER, point->EnumConnections(nullptr));
    EXPECT_HR(E_POINTER, point->Advise(Make<Sink>(), nullptr));
    // With no sink advised there is no empty enumerator to get, but an error.
    EXPECT_HR(OLE_E_NOCONNECTION, point->EnumConnections(&connections));
    // The source does not implement the event interface, so the point cannot use it as a sink.
    EXPECT_HR(CONNECT_E_CANNOTCONNECT, point->Advise(source, &cookie));
    EXPECT_EQ(cookie, 0u);

    EXPECT_EQ(Advise(point, Make<Sink>()), 100u);
    EXPECT_OK(point->Unadvise(100));
    // A cookie is not given out again: 100 is free by now, yet the next sink gets 101. A stale
    // cookie therefore cannot remove somebody else's sink.
    EXPECT_EQ(Advise(point, Make<Sink>()), 101u);
    EXPECT_HR(E_INVALIDARG, point->Unadvise(0));
    EXPECT_HR(CONNECT_E_NOCONNECTION, point->Unadvise(100));
}

TEST(ConnectionPoint, SinksMayThrowOrLeaveDuringAnEvent)
{
    const auto source = Make<Source>();
    const auto point = source->Point();
    const ComPtr<Sink> sinks[] = {Make<Sink>(), Make<Sink>(), Make<Sink>()};
    for (const auto& sink : sinks)
        Advise(point, sink);
    // The first sink removes itself and the second one, and then throws. The second must not be
    // called any more, the third still must, and the exception must not leave Fire.
    sinks[0]->react = [&] {
        EXPECT_OK(point->Unadvise(100));
        EXPECT_OK(point->Unadvise(101));
        // One reference is the test's own; the other is still held for the running enumeration
        // although the cookie has gone.
        EXPECT_EQ(sinks[1]->ReferenceCount(), 2u) << "held until the enumeration ends";
        throw std::runtime_error("a careless listener");
    };

    source->Fire();
    EXPECT_EQ(std::tuple(sinks[0]->calls, sinks[1]->calls, sinks[2]->calls), std::tuple(1, 0, 1));
    EXPECT_EQ(sinks[0]->ReferenceCount() + sinks[1]->ReferenceCount(), 2u);
}

TEST(ConnectionPoint, ThatOutlivesItsContainerFails)
{
    // The source is a temporary and ends with this statement; only its point lives on.
    const auto point = Make<Source>()->Point();
    ComPtr<IConnectionPointContainer> container;
    EXPECT_HR(E_UNEXPECTED, point->GetConnectionPointContainer(&container));
}

TEST(Enumerator, KeepsItsOwnerAliveAndEndsWithFalse)
{
    ComPtr<IEnumConnectionPoints> points;
    // From here on the enumerator alone keeps the source alive.
    ASSERT_OK(Make<Source>()->EnumConnectionPoints(&points));
    IConnectionPoint* fetched[3]{};
    ULONG count = 0;
    // The count may not be left out here, even when a single point is asked for.
    EXPECT_HR(E_POINTER, points->Next(1, fetched, nullptr));
    EXPECT_HR(S_FALSE, points->Next(3, fetched, &count));
    ASSERT_EQ(count, 1u);
    ComPtr<IConnectionPointContainer> owner;
    // Next hands over a reference with the pointer; Adopt takes it without adding another, so it
    // is given back.
    EXPECT_OK(ComPtr<IConnectionPoint>::Adopt(fetched[0])->GetConnectionPointContainer(&owner));

    ComPtr<IEnumConnectionPoints> copy;
    ASSERT_OK(points->Clone(&copy));
    // The copy starts where the original stands, at the end, and there even a request for nothing
    // answers S_FALSE.
    EXPECT_HR(S_FALSE, copy->Next(0, fetched, &count));
    EXPECT_OK(copy->Reset());
    EXPECT_OK(copy->Skip(0));
    EXPECT_HR(S_FALSE, copy->Skip(1));
    // Added to a position of 1, this count would wrap to 0 in 32 bits and look like a valid place.
    EXPECT_HR(S_FALSE, copy->Skip(ULONG_MAX));
}

} // namespace
