#pragma once

#include "net/Address.h"
#include "net/Sockets.h"

#include "platform/Values.h"

#include <map>
#include <memory>
#include <set>

class Deadline;

struct HttpRequest
{
    Address address;
    // Each line ends in "\r\n".
    String headers;
    // A request with content is a POST.
    String contentType;
    std::string content;
    long timeoutSeconds = 0;
    // The most bytes that the body may have, announced or not.
    size_t largestAnswer = 0;
    // How long the earlier requests of a chain of redirects kept the client waiting, in milliseconds: the chain shares
    // one bound.
    ULONGLONG waitedBefore = 0;
};

struct HttpResponse
{
    DWORD status = 0;
    String headers;
    Bytes body;
    // Milliseconds from the request's going out to the end of its answer.
    ULONGLONG waited = 0;

    // Empty when the answer has no such header.
    String Header(TextView name) const;
};

// One exchange at a time over WinHTTP, which keeps the connections open between them. It follows no redirect.
class HttpClient
{
public:
    // Throws when no whole answer comes, with the reason as the thread's error text.
    HttpResponse Exchange(const HttpRequest& request);

    HttpClient();
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    struct HandleCloser
    {
        void operator()(void* handle) const noexcept;
    };
    using Handle = std::unique_ptr<void, HandleCloser>;

private:
    Handle session_;
    // Under Wine alone: the watch of a head that trickles in, and the socket of each server's kept connection.
    std::unique_ptr<Deadline> deadline_;
    std::map<String, ClaimedSocket> sockets_;
    // The servers whose last answer may have left a connection open, and those whose connections are never kept.
    std::set<String> keptOpen_;
    std::set<String> distrusted_;
};
