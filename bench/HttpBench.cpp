#include "Bench.h"

#include "support/HttpServer.h"

#include "platform/Files.h"
#include "platform/Net.h"

namespace
{

constexpr int rounds = 20;
constexpr long timeoutSeconds = 1;
// A head that trickles in is ended at one and a half time-outs.
constexpr double trickleFloor = timeoutSeconds * 1500.0;

// The handles that a desktop host holds open beside the library, in whose process it runs.
class OtherHandles
{
public:
    explicit OtherHandles(size_t count)
    {
        for (size_t made = 0; made < count; ++made)
            handles_.push_back(OwnHandle(CreateEventW(nullptr, TRUE, FALSE, nullptr)));
    }

private:
    std::vector<UniqueHandle> handles_;
};

ComPtr<IServiceRequest> NewSender()
{
    const auto sender = Create<IServiceRequest>(CLSID_ServiceConnection);
    ThrowIfFailed(Require<IServiceRequestTimeout>(sender)->put_Timeout(timeoutSeconds));
    return sender;
}

void Fetch(IServiceRequest* sender, const String& url)
{
    ComPtr<IUnknown> body;
    ThrowIfFailed(sender->Download(BString(url), &body));
}

// The mean cost of a request, the first of each connection among them, with a sender and a server for each layer of a
// map, as the layers keep one connection each.
double RequestMilliseconds(size_t otherHandles, size_t connections)
{
    const OtherHandles handles(otherHandles);
    std::vector<std::unique_ptr<HttpServer>> servers;
    std::vector<ComPtr<IServiceRequest>> senders;
    for (size_t layer = 0; layer < connections; ++layer)
    {
        servers.push_back(std::make_unique<HttpServer>([](const ServedRequest&) { return ServedAnswer{"{}"}; }));
        senders.push_back(NewSender());
    }
    return Milliseconds([&] {
               for (int round = 0; round < rounds; ++round)
                   for (size_t layer = 0; layer < connections; ++layer)
                       Fetch(senders[layer], servers[layer]->Url(L"/MapServer/tile/1/0/0"));
           }) /
           static_cast<double>(rounds * connections);
}

double TrickleMilliseconds(size_t otherHandles, bool closedBefore)
{
    HttpServer trickling(
        [](const ServedRequest&) { return ServedAnswer{.body = "{}", .delivery = ServedAnswer::Delivery::DripHead}; });
    HttpServer plain([](const ServedRequest&) { return ServedAnswer{"{}"}; });
    auto handles = std::make_unique<OtherHandles>(otherHandles);
    // A connection made among them has a socket beyond them all.
    Fetch(NewSender(), plain.Url(L"/MapServer"));
    if (closedBefore)
        handles.reset();
    const auto sender = NewSender();
    return Milliseconds([&] {
        ComPtr<IUnknown> body;
        if (sender->Download(BString(trickling.Url(L"/MapServer")), &body) != E_SERVICE_TIMEOUT)
            ADD_FAILURE() << "the trickling head was not ended";
    });
}

// Prints the figure beside its floor, and fails when it is more than "margin" milliseconds above it.
template <class Figure, class Floor>
void CompareWithin(const char* name, double margin, int runs, Figure&& measureFigure, Floor&& measureFloor,
                   const char* floorName)
{
    const auto [figure, floor] = BestRuns(runs, measureFigure, measureFloor);
    std::printf("%-44s %9.2f ms   %-18s %9.2f ms   ratio %5.2f   bound +%.1f ms\n", name, figure, floorName, floor,
                figure / floor, margin);
    std::fflush(stdout);
    EXPECT_LE(figure, floor + margin) << name;
}

TEST(Http, ARequestCostsTheSameAmongThousandsOfHandles)
{
    for (const size_t handles : {4'000, 20'000})
        for (const size_t connections : {9, 12})
        {
            const std::string name =
                "request, " + std::to_string(handles) + " handles, " + std::to_string(connections) + " kept";
            CompareWithin(
                name.c_str(), 1, 3, [&] { return RequestMilliseconds(handles, connections); },
                [&] { return RequestMilliseconds(0, connections); }, "few handles");
        }
}

TEST(Http, ATricklingHeadEndsInOneAndAHalfTimeoutsAmongThousandsOfHandles)
{
    Compare(
        "trickling head, 20000 handles", 1.3, 1, [] { return TrickleMilliseconds(20'000, false); },
        [] { return trickleFloor; }, "1.5 time-outs");
    Compare(
        "trickling head, after 20000 handles closed", 1.3, 1, [] { return TrickleMilliseconds(20'000, true); },
        [] { return trickleFloor; }, "1.5 time-outs");
}

} // namespace
