#include "framework/ConnectionPoints.h"

#include "framework/Enumerators.h"

#include <cfloat>

struct ConnectionRecord
{
    ComPtr<IUnknown> sink;
    DWORD cookie = 0;
    // While enumerators count on the records' places, Unadvise only marks.
    bool removed = false;
};

class ConnectionPoint final : public Object<IConnectionPoint>
{
public:
    static constexpr ClassInfo info{L"ConnectionPoint"};

    ConnectionPoint(IConnectionPointContainer* container, REFIID outgoingIid)
        : Object(info), container_(container), outgoingIid_(outgoingIid)
    {
    }

    HRESULT GetConnectionInterface(IID* iid) noexcept override { return Answer(iid, outgoingIid_); }

    HRESULT GetConnectionPointContainer(IConnectionPointContainer** container) noexcept override
    {
        RETURN_IF_FAILED(ClearOut(container));
        return container_ ? Query(container_, container) : E_UNEXPECTED;
    }

    HRESULT Advise(IUnknown* listener, DWORD* cookie) noexcept override
    try
    {
        RETURN_IF_FAILED(ClearOut(cookie));
        ComPtr<IUnknown> sink;
        if (!listener || FAILED(listener->QueryInterface(outgoingIid_, sink.PutVoid())))
            return CONNECT_E_CANNOTCONNECT;
        connections_.Add({sink, nextCookie_});
        return Answer(cookie, nextCookie_++);
    }
    CATCH_RETURN()

    HRESULT Unadvise(DWORD cookie) noexcept override
    {
        if (cookie == 0)
            return E_INVALIDARG;
        auto* record = std::ranges::find(connections_, cookie, &ConnectionRecord::cookie);
        if (record == connections_.end())
            return CONNECT_E_NOCONNECTION;
        record->removed = true;
        DropRemoved();
        return S_OK;
    }

    HRESULT EnumConnections(IEnumConnections** connections) noexcept override;

    const IID& OutgoingIid() const noexcept { return outgoingIid_; }
    void ForgetContainer() noexcept { container_ = nullptr; }

private:
    friend class CEnumConnections_;

    void DropRemoved() noexcept
    {
        for (long index = 0; liveEnumerators_ == 0 && connections_.Holds(index);)
        {
            if (connections_[index].removed)
                connections_.RemoveAt(index);
            else
                ++index;
        }
    }

    IConnectionPointContainer* container_;
    const IID outgoingIid_;
    DWORD nextCookie_ = 100;
    BaseArray<ConnectionRecord> connections_;
    long liveEnumerators_ = 0;
};

class CEnumConnections_ final : public Object<IEnumConnections>
{
public:
    static constexpr ClassInfo info{L"EnumConnections"};

    explicit CEnumConnections_(ConnectionPoint* point, long position = 0) noexcept
        : Object(info), point_(point), position_(position)
    {
        ++point_->liveEnumerators_;
    }

    HRESULT Next(ULONG count, CONNECTDATA* connections, ULONG* fetched) noexcept override
    {
        if (!connections || (!fetched && count > 1))
            return E_POINTER;
        ULONG done = 0;
        for (; done < count; ++done)
        {
            const ConnectionRecord* record = TakeNext();
            if (!record)
                break;
            Answer(&connections[done].pUnk, record->sink);
            connections[done].dwCookie = record->cookie;
        }
        Answer(fetched, done);
        return done == count ? S_OK : S_FALSE;
    }

    HRESULT Skip(ULONG count) noexcept override
    {
        while (count > 0 && TakeNext())
            --count;
        return count == 0 ? S_OK : S_FALSE;
    }

    HRESULT Reset() noexcept override { return Store(position_, 0); }

    HRESULT Clone(IEnumConnections** copy) noexcept override
    try
    {
        RETURN_IF_FAILED(ClearOut(copy));
        return Answer(copy, Make<CEnumConnections_>(point_, position_));
    }
    CATCH_RETURN()

    const ConnectionRecord* TakeNext() noexcept
    {
        while (point_->connections_.Holds(position_))
            if (const ConnectionRecord& record = point_->connections_[position_++]; !record.removed)
                return &record;
        return nullptr;
    }

private:
    ~CEnumConnections_() override
    {
        --point_->liveEnumerators_;
        point_->DropRemoved();
    }

    const ComPtr<ConnectionPoint> point_;
    long position_;
};

HRESULT ConnectionPoint::EnumConnections(IEnumConnections** connections) noexcept
try
{
    RETURN_IF_FAILED(ClearOut(connections));
    return connections_.empty() ? OLE_E_NOCONNECTION : Answer(connections, Make<CEnumConnections_>(this));
}
CATCH_RETURN()

ConnectionPointContainer::ConnectionPointContainer(const ClassInfo& info) : Object(info) {}

ConnectionPointContainer::~ConnectionPointContainer()
{
    // A listener may hold a point for longer than the container lives.
    for (const auto& point : points_)
        point->ForgetContainer();
}

void ConnectionPointContainer::AddConnectionPoint(REFIID outgoingIid)
{
    points_.Add(Make<ConnectionPoint>(this, outgoingIid));
}

HRESULT ConnectionPointContainer::EnumConnectionPoints(IEnumConnectionPoints** enumerator) noexcept
try
{
    RETURN_IF_FAILED(ClearOut(enumerator));
    if (points_.empty())
        return OLE_E_NOCONNECTION;
    BaseArray<IConnectionPoint*> points;
    for (const auto& point : points_)
        points.Add(point);
    return Answer(enumerator, Make<Enumerator<IEnumConnectionPoints, IConnectionPoint>>(this, std::move(points)));
}
CATCH_RETURN()

HRESULT ConnectionPointContainer::FindConnectionPoint(REFIID iid, IConnectionPoint** found) noexcept
{
    RETURN_IF_FAILED(ClearOut(found));
    for (const auto& point : points_)
        if (point->OutgoingIid() == iid)
            return Answer(found, point);
    return E_NOINTERFACE;
}

void ConnectionPointContainer::ForEachSink(REFIID outgoingIid, const std::function<void(IUnknown*)>& call) noexcept
{
    ComPtr<IConnectionPoint> point;
    ComPtr<IEnumConnections> connections;
    if (FAILED(FindConnectionPoint(outgoingIid, &point)) || FAILED(point->EnumConnections(&connections)))
        return;

    for (CONNECTDATA connection{}; connections->Next(1, &connection, nullptr) == S_OK;)
    {
        const auto sink = ComPtr<IUnknown>::Adopt(connection.pUnk);
        try
        {
            call(sink);
        }
        catch (...)
        {
            _fpreset();
        }
    }
}
