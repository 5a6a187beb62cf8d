/*
 * Runs a watch against real loopback connections and checks that it shuts down the one it was
 * given, but not a later one that received the same socket number. Both parts share one watch and
 * one listener, which must be listening before a connection is built.
 */
#include "net/Deadline.h"

#include "support/Testing.h"

namespace
{

// Two ends of one connection on loopback.
struct Connection
{
    SOCKET client = INVALID_SOCKET;
    SOCKET server = INVALID_SOCKET;

    explicit Connection(SOCKET listener)
    {
        // The listener is bound to port 0, so the system picks the port and only the socket can
        // tell which.
        sockaddr_in address{};
        int size = sizeof address;
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
        client = socket(AF_INET, SOCK_STREAM, 0);
        if (connect(client, reinterpret_cast<sockaddr*>(&address), size) != 0)
            throw std::runtime_error("cannot connect on loopback");
        server = accept(listener, nullptr, nullptr);
    }
    ~Connection()
    {
        closesocket(client);
        closesocket(server);
    }
    Connection(const Connection&) = delete;

    ConnectionSocket Watched() const
    {
        ConnectionSocket watched{client};
        int size = sizeof watched.local;
        getsockname(client, reinterpret_cast<sockaddr*>(&watched.local), &size);
        size = sizeof watched.remote;
        getpeername(client, reinterpret_cast<sockaddr*>(&watched.remote), &size);
        return watched;
    }

    // Whether a byte still goes from the server to the client.
    bool Carries() const
    {
        char byte = 'x';
        if (send(server, &byte, 1, 0) != 1)
            return false;
        // Waiting at most a second keeps recv from hanging. A connection that was shut down also
        // counts as readable, but recv then returns 0 and the answer is false.
        fd_set readable{1, {client}};
        timeval wait{1, 0};
        return select(0, &readable, nullptr, nullptr, &wait) == 1 && recv(client, &byte, 1, 0) == 1;
    }
};

TEST(Watch, ShutsDownItsOwnConnectionAndNoOther)
{
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    const SOCKET listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{.sin_family = AF_INET};
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, SOMAXCONN), 0);

    Deadline watch;
    {
        const Connection own(listener);
        watch.Arm(own.Watched(), 100, 1 << 16);
        Sleep(400);
        EXPECT_TRUE(watch.Passed());
        EXPECT_FALSE(own.Carries());
    }

    // The watched socket is closed, and its number handed to another connection, before the watch's time.
    auto first = std::make_unique<Connection>(listener);
    const ConnectionSocket watched = first->Watched();
    watch.Arm(watched, 200, 1 << 16);
    // Leaving INVALID_SOCKET behind keeps the destructor from closing the same number twice.
    closesocket(std::exchange(first->client, INVALID_SOCKET));
    first.reset();
    std::vector<std::unique_ptr<Connection>> others;
    // Earlier connections stay open so that each try draws new numbers.
    while (others.size() < 50 && (others.empty() || others.back()->client != watched.socket))
        others.push_back(std::make_unique<Connection>(listener));
    ASSERT_EQ(others.back()->client, watched.socket) << "the socket's number was not handed on";
    Sleep(500);
    // Passed was true after the first part, so false here shows that arming again started afresh.
    EXPECT_FALSE(watch.Passed());
    EXPECT_TRUE(others.back()->Carries());
    closesocket(listener);
}

} // namespace
