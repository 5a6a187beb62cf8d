#pragma once

#include "framework/BaseArray.h"
#include "framework/Unknown.h"

#include <functional>

class ConnectionPoint;

// The base of the classes that raise events.
class ConnectionPointContainer : public Object<IConnectionPointContainer>
{
public:
    explicit ConnectionPointContainer(const ClassInfo& info);

    HRESULT EnumConnectionPoints(IEnumConnectionPoints** points) noexcept override;
    HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** point) noexcept override;

protected:
    ~ConnectionPointContainer() override;

    void AddConnectionPoint(REFIID outgoingIid);

    // Calls every connected sink in turn; one that throws does not keep the event from the others.
    template <class Sink, class Call>
    void FireEvent(Call call) noexcept
    {
        ForEachSink(IidOf<Sink>(), [&](IUnknown* sink) { call(static_cast<Sink*>(sink)); });
    }

private:
    void ForEachSink(REFIID outgoingIid, const std::function<void(IUnknown*)>& call) noexcept;

    BaseArray<ComPtr<ConnectionPoint>> points_;
};
