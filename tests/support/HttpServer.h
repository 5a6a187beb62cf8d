#pragma once

#include <winsock2.h>

#include "platform/Values.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

struct ServedRequest
{
    std::string method;
    // The path and the query, as they were sent.
    std::string target;
    std::string headers;
    std::string body;
    // Counts the server's connections from 0.
    int connection = 0;

    // Empty when the request has no such header.
    std::string Header(std::string_view name) const;
};

struct ServedAnswer
{
    enum class Delivery
    {
        Whole,
        // Half the body, then the connection is closed.
        Cut,
        // Nothing, until the client goes away.
        Stalled,
        // The body alone, as the whole message, then the connection is closed.
        Raw,
        // The head at once, then the body a byte at a time, a quarter of a second apart.
        Drip,
        // The head a byte at a time, a quarter of a second apart, then the body at once.
        DripHead,
        // A status line, then header lines a byte at a time without end.
        EndlessHead,
        // The body and then as much again beyond its announced length, the connection kept open.
        Overlong,
        // The body again and again, in chunks, until the client goes away.
        EndlessChunks,
        // The body again and again without a length, until the client goes away.
        EndlessUntilClosed,
        // The body and one line end more than its length, the connection kept open, as some servers send.
        ExtraLineEnd,
        // A head of a hundred thousand lines, sent at once.
        HugeHead,
        // The body in pieces of a kilobyte, a tenth of a second apart.
        Steady,
    };

    std::string body;
    // Each line ends in "\r\n".
    std::string headers = "Content-Type: application/json\r\n";
    int status = 200;
    Delivery delivery = Delivery::Whole;
    // How long the server takes over the answer before it begins to send it, as a distant one does.
    DWORD waitMilliseconds = 0;
    // Only for the endless deliveries: where they stop even if the client does not.
    size_t endlessBytes = size_t{3} << 30;
    // How long the server thinks before it answers.
    DWORD pauseMilliseconds = 0;
};

// A server on loopback, inside the test, that answers as the test says. The handler runs on the server's threads, one
// call at a time.
class HttpServer
{
public:
    using Handler = std::function<ServedAnswer(const ServedRequest&)>;

    // On 127.0.0.1, or on [::1].
    explicit HttpServer(Handler handler, bool overIPv6 = false);
    ~HttpServer();

    // "http://127.0.0.1:PORT" or "http://[::1]:PORT", and the path.
    String Url(TextView path = {}) const;
    // The requests since the last call.
    std::vector<ServedRequest> TakeRequests();
    // The most requests that were under way at one time, from their arrival to the end of their answer.
    int MostAtOnce() const noexcept { return mostAtOnce_; }

private:
    void Accept();
    void Serve(SOCKET client, int connection);
    bool Deliver(SOCKET client, const ServedAnswer& answer, const std::function<bool()>& receive);

    const Handler handler_;
    SOCKET listener_;
    int port_ = 0;
    const bool overIPv6_;
    std::atomic<bool> stopping_ = false;
    std::atomic<int> underWay_ = 0;
    std::atomic<int> mostAtOnce_ = 0;
    std::mutex lock_;
    std::vector<ServedRequest> requests_;
    std::vector<std::jthread> clients_;
    std::jthread acceptor_;
};
