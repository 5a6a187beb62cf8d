/*
 * Answers HTTP/1.1 requests on a loopback port that the system picks, with whole, slow, cut or
 * endless replies as the handler's answer says. One thread accepts connections and starts a
 * further thread for each of them. That thread gathers bytes until a request is complete, records
 * it and calls the handler under a lock, then delivers the answer and goes on to the next request
 * if the connection stays open. The waits for input and the slow or endless sends watch one
 * stopping flag, which the destructor sets before it joins the threads.
 */
#include "support/HttpServer.h"

#include <ws2tcpip.h>

#include <charconv>

namespace
{

// Polls in steps of 10 ms, so that a waiting thread soon notices the stop. A closed connection or
// a failed select also gives true; the accept or recv that follows then reports what happened.
bool WaitForInput(SOCKET socket, const std::atomic<bool>& stopping)
{
    while (!stopping)
    {
        // select overwrites the set with its result, so each round needs a new one. Winsock's
        // fd_set starts with the number of sockets, here 1.
        fd_set sockets{1, {socket}};
        timeval pause{0, 10'000};
        if (select(0, &sockets, nullptr, nullptr, &pause) != 0)
            return true;
    }
    return false;
}

std::string HeadOf(const ServedAnswer& answer, std::string_view framing)
{
    // The lines in answer.headers bring their own line ends, so the last "\r\n" forms the blank
    // line that closes the head.
    return "HTTP/1.1 " + std::to_string(answer.status) + " Answer\r\n" + std::string(framing) + answer.headers + "\r\n";
}

bool SendAll(SOCKET client, std::string_view data)
{
    while (!data.empty())
    {
        // send may take less than it is offered, hence the loop. Pieces of at most 1 MiB keep the
        // length within an int.
        const int sent = send(client, data.data(), static_cast<int>(std::min<size_t>(data.size(), 1 << 20)), 0);
        if (sent <= 0)
            return false;
        data.remove_prefix(static_cast<size_t>(sent));
    }
    return true;
}

// A byte at a time, a quarter of a second apart, until the client goes away; an endless drip starts the data again at
// its end.
void SendSlowly(SOCKET client, std::string_view data, const std::atomic<bool>& stopping, bool endless = false)
{
    // The remainder matters only for endless data: with the 13 bytes of a filler line, step 13
    // sends byte 0 again. The flag is looked at before each byte, so a stop takes effect after one
    // pause at most.
    for (size_t next = 0; !stopping && (endless || next < data.size()); ++next)
    {
        if (!SendAll(client, data.substr(next % data.size(), 1)))
            return;
        Sleep(250);
    }
}

// Sends the body again and again, each time in the form that "frame" gives it.
void SendEndlessly(SOCKET client, const ServedAnswer& answer, const std::function<std::string()>& frame,
                   const std::atomic<bool>& stopping)
{
    const std::string piece = frame();
    // Only body bytes count towards the limit, not the framing, and the limit is checked between
    // pieces. With endlessBytes 10 and a body of 4 bytes, three pieces go out, at counts 0, 4 and
    // 8.
    for (size_t sent = 0; sent < answer.endlessBytes && !stopping && SendAll(client, piece); sent += answer.body.size())
    {
    }
}

} // namespace

std::string ServedRequest::Header(std::string_view name) const
{
    // The colon is part of the comparison, so "Content" does not match a "Content-Length" line.
    // The first matching line wins.
    for (const String& line : Split(FromUtf8(headers), L'\n'))
        if (StartsWithNoCase(line, FromUtf8(name) + L':'))
            return ToUtf8(Trim(line.substr(name.size() + 1)));
    return {};
}

HttpServer::HttpServer(Handler handler, bool overIPv6) : handler_(std::move(handler)), overIPv6_(overIPv6)
{
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    listener_ = socket(overIPv6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
    SOCKADDR_STORAGE address{};
    if (overIPv6)
    {
        auto& own = reinterpret_cast<sockaddr_in6&>(address);
        own.sin6_family = AF_INET6;
        own.sin6_addr = in6addr_loopback;
    }
    else
    {
        auto& own = reinterpret_cast<sockaddr_in&>(address);
        own.sin_family = AF_INET;
        own.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    }
    int size = sizeof address;
    // The port in the address is still 0, so bind picks a free one and getsockname reads back
    // which.
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), size) || listen(listener_, SOMAXCONN) ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size))
        throw std::runtime_error("cannot listen on loopback");
    // The port lies at the same offset in sockaddr_in and sockaddr_in6, so the IPv4 view serves
    // for both.
    port_ = ntohs(reinterpret_cast<sockaddr_in&>(address).sin_port);
    acceptor_ = std::jthread([this] { Accept(); });
}

HttpServer::~HttpServer()
{
    // The order matters. Accept adds to clients_, so its thread must have ended before the vector
    // is cleared; clearing joins each client thread; and the listener closes when nothing polls it
    // any more.
    stopping_ = true;
    acceptor_.join();
    clients_.clear();
    closesocket(listener_);
}

String HttpServer::Url(TextView path) const
{
    return Format(L"http://%s:%d%s", overIPv6_ ? L"[::1]" : L"127.0.0.1", port_, path);
}

std::vector<ServedRequest> HttpServer::TakeRequests()
{
    const std::lock_guard lock(lock_);
    // Leaves an empty list behind under the same lock that Serve records with, so no request is
    // lost or handed out twice.
    return std::exchange(requests_, {});
}

void HttpServer::Accept()
{
    for (int connection = 0; WaitForInput(listener_, stopping_); ++connection)
    {
        // The capture calls accept on this thread, before the new one starts. Otherwise the loop
        // could find the same connection still waiting and start a second thread for it.
        clients_.emplace_back([this, connection, client = accept(listener_, nullptr, nullptr)] {
            // Without Nagle's algorithm, single bytes and small pieces go out as they are sent and
            // are not gathered into larger packets.
            const BOOL on = TRUE;
            setsockopt(client, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
            Serve(client, connection);
            closesocket(client);
        });
    }
}

void HttpServer::Serve(SOCKET client, int connection)
{
    std::string input;
    // Appends what has arrived. False when the client has closed, on an error or when the server
    // stops; std::max keeps an error's -1 from turning into a huge length.
    const auto receive = [&] {
        char buffer[16384];
        const int count = WaitForInput(client, stopping_) ? recv(client, buffer, sizeof buffer, 0) : 0;
        input.append(buffer, std::max(count, 0));
        return count > 0;
    };

    for (;;)
    {
        size_t headEnd = 0;
        while ((headEnd = input.find("\r\n\r\n")) == std::string::npos)
            if (!receive())
                return;

        const size_t methodEnd = input.find(' ');
        // For "GET /a?b=1 HTTP/1.1" the spaces are at 3 and 10, so the target starts at 4 and has
        // 10 - 3 - 1 = 6 characters.
        ServedRequest request{.method = input.substr(0, methodEnd),
                              .target = input.substr(methodEnd + 1, input.find(' ', methodEnd + 1) - methodEnd - 1),
                              .headers = input.substr(0, headEnd),
                              .connection = connection};
        input.erase(0, headEnd + 4);
        // A request without a readable Content-Length counts as one without a body.
        const size_t length = ParseLong(FromUtf8(request.Header("Content-Length"))).value_or(0);
        while (input.size() < length)
            if (!receive())
                return;
        request.body = input.substr(0, length);
        // Whatever followed the body stays in the input, as the start of the next request on this
        // connection.
        input.erase(0, length);

        const int atOnce = ++underWay_;
        // Raises the maximum without a lock. A failed exchange loads the current value into
        // "most", and the loop ends once that is no smaller than this thread's count.
        for (int most = mostAtOnce_; atOnce > most && !mostAtOnce_.compare_exchange_weak(most, atOnce);)
        {
        }
        // Held during the handler too, which keeps its calls one at a time and in the order of
        // requests_. It is released before the waiting and sending, so that slow answers can
        // overlap.
        std::unique_lock lock(lock_);
        requests_.push_back(request);
        const ServedAnswer answer = handler_(request);
        lock.unlock();

        Sleep(answer.waitMilliseconds);
        const bool open = Deliver(client, answer, receive);
        --underWay_;
        if (!open)
            return;
    }
}

// Whether the connection stays open for the next request.
bool HttpServer::Deliver(SOCKET client, const ServedAnswer& answer, const std::function<bool()>& receive)
{
    using enum ServedAnswer::Delivery;
    const std::string_view body = answer.body;
    const std::string length = "Content-Length: " + std::to_string(body.size()) + "\r\n";
    Sleep(answer.pauseMilliseconds);
    switch (answer.delivery)
    {
    case Whole: return SendAll(client, HeadOf(answer, length) + answer.body);
    case Cut: SendAll(client, HeadOf(answer, length).append(body.substr(0, body.size() / 2))); return false;
    case Stalled: receive(); return false;
    case Raw: SendAll(client, body); return false;
    case Drip:
        if (SendAll(client, HeadOf(answer, length)))
            SendSlowly(client, body, stopping_);
        return false;
    case DripHead: SendSlowly(client, HeadOf(answer, length), stopping_); return SendAll(client, body);
    case EndlessHead:
        if (SendAll(client, "HTTP/1.1 200 Answer\r\n"))
            SendSlowly(client, "X-Filler: y\r\n", stopping_, true);
        return false;
    case Overlong:
        // The surplus comes apart from the answer, as it does from a server that writes its length wrongly.
        SendAll(client, HeadOf(answer, length) + answer.body);
        Sleep(50);
        return SendAll(client, body);
    case EndlessChunks:
        if (SendAll(client, HeadOf(answer, "Transfer-Encoding: chunked\r\n")))
            SendEndlessly(
                client, answer,
                [&] {
                    char size[20];
                    // A chunk starts with its size in hexadecimal without a prefix: a body of 26
                    // bytes gives "1a".
                    const auto end = std::to_chars(size, size + sizeof size, body.size(), 16).ptr;
                    return std::string(size, end) + "\r\n" + answer.body + "\r\n";
                },
                stopping_);
        return false;
    case ExtraLineEnd: return SendAll(client, HeadOf(answer, length) + answer.body + "\r\n");
    case HugeHead: {
        std::string head = "HTTP/1.1 200 Answer\r\n";
        for (int line = 0; line < 100'000; ++line)
            head += "X-Filler: y\r\n";
        SendAll(client, head + length + "\r\n" + answer.body);
        return false;
    }
    case Steady:
        if (!SendAll(client, HeadOf(answer, length)))
            return false;
        // substr shortens the last piece: 2500 bytes go out as 1024, 1024 and 452.
        for (size_t sent = 0; sent < body.size() && !stopping_; sent += 1024, Sleep(100))
            if (!SendAll(client, body.substr(sent, 1024)))
                return false;
        return true;
    case EndlessUntilClosed:
        // With neither a length nor chunks, the client can tell the end of the body only by the
        // closing of the connection.
        if (SendAll(client, HeadOf(answer, "Connection: close\r\n")))
            SendEndlessly(
                client, answer, [&] { return answer.body; }, stopping_);
        return false;
    }
    return false;
}
