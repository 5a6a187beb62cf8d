#include "support/HttpServer.h"

#include <ws2tcpip.h>

namespace
{

bool WaitForInput(SOCKET socket, const std::atomic<bool>& stopping)
{
    while (!stopping)
    {
        fd_set sockets{1, {socket}};
        timeval pause{0, 10'000};
        if (select(0, &sockets, nullptr, nullptr, &pause) != 0)
            return true;
    }
    return false;
}

std::string MessageOf(const ServedAnswer& answer)
{
    if (answer.delivery == ServedAnswer::Delivery::Raw)
        return answer.body;
    const size_t sent = answer.delivery == ServedAnswer::Delivery::Cut ? answer.body.size() / 2 : answer.body.size();
    return "HTTP/1.1 " + std::to_string(answer.status) +
           " Answer\r\nContent-Length: " + std::to_string(answer.body.size()) + "\r\n" + answer.headers + "\r\n" +
           answer.body.substr(0, sent);
}

} // namespace

std::string ServedRequest::Header(std::string_view name) const
{
    for (const String& line : Split(FromUtf8(headers), L'\n'))
        if (StartsWithNoCase(line, FromUtf8(name) + L':'))
            return ToUtf8(Trim(line.substr(name.size() + 1)));
    return {};
}

HttpServer::HttpServer(Handler handler) : handler_(std::move(handler))
{
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{.sin_family = AF_INET};
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int size = sizeof address;
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), size) || listen(listener_, SOMAXCONN) ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size))
        throw std::runtime_error("cannot listen on loopback");
    port_ = ntohs(address.sin_port);
    acceptor_ = std::jthread([this] { Accept(); });
}

HttpServer::~HttpServer()
{
    stopping_ = true;
    acceptor_.join();
    clients_.clear();
    closesocket(listener_);
}

String HttpServer::Url(TextView path) const
{
    return Format(L"http://127.0.0.1:%d%s", port_, path);
}

std::vector<ServedRequest> HttpServer::TakeRequests()
{
    const std::lock_guard lock(lock_);
    return std::exchange(requests_, {});
}

void HttpServer::Accept()
{
    for (int connection = 0; WaitForInput(listener_, stopping_); ++connection)
    {
        clients_.emplace_back([this, connection, client = accept(listener_, nullptr, nullptr)] {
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
    const auto receive = [&] {
        char buffer[16384];
        const int count = WaitForInput(client, stopping_) ? recv(client, buffer, sizeof buffer, 0) : 0;
        input.append(buffer, std::max(count, 0));
        return count > 0;
    };

    for (auto delivery = ServedAnswer::Delivery::Whole; delivery == ServedAnswer::Delivery::Whole;)
    {
        size_t headEnd = 0;
        while ((headEnd = input.find("\r\n\r\n")) == std::string::npos)
            if (!receive())
                return;

        const size_t methodEnd = input.find(' ');
        ServedRequest request{.method = input.substr(0, methodEnd),
                              .target = input.substr(methodEnd + 1, input.find(' ', methodEnd + 1) - methodEnd - 1),
                              .headers = input.substr(0, headEnd),
                              .connection = connection};
        input.erase(0, headEnd + 4);
        const size_t length = ParseLong(FromUtf8(request.Header("Content-Length"))).value_or(0);
        while (input.size() < length)
            if (!receive())
                return;
        request.body = input.substr(0, length);
        input.erase(0, length);

        std::unique_lock lock(lock_);
        requests_.push_back(request);
        const ServedAnswer answer = handler_(request);
        lock.unlock();

        delivery = answer.delivery;
        const std::string message = MessageOf(answer);
        if (delivery == ServedAnswer::Delivery::Stalled)
            receive();
        else
            send(client, message.data(), static_cast<int>(message.size()), 0);
    }
}
