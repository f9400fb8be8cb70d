#include "support/LoopbackServer.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <future>

namespace quarn::test {
namespace {

using namespace std::chrono_literals;

// A plain TCP connection to the server.
int connectTo(const LoopbackServer& server) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(server.port()));
    inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Sends a GET of `path` and reads the first bytes of the answer.
std::string ask(int fd, const std::string& path) {
    const std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) return "";
    char buffer[256];
    const ssize_t received = recv(fd, buffer, sizeof buffer, 0);
    return received > 0 ? std::string(buffer, static_cast<size_t>(received)) : "";
}

// A client on a loaded machine can connect well before it sends its request;
// the connection must not be closed unanswered meanwhile.
TEST(LoopbackServerTest, ARequestComingLongAfterItsConnectionIsAnswered) {
    LoopbackServer server;
    server.get("/late", [](const httplib::Request&, httplib::Response& res) { res.set_content("late", "text/plain"); });
    const int fd = connectTo(server);
    ASSERT_GE(fd, 0);
    // Waits for the server to hang up, for longer than a second.
    pollfd hangUp{fd, POLLRDHUP, 0};
    EXPECT_EQ(poll(&hangUp, 1, 1500), 0) << "the server closed the connection before its request";
    EXPECT_EQ(ask(fd, "/late").rfind("HTTP/1.1 200", 0), 0u);
    close(fd);
}

// A client keeping its connection open after an answer does not hold up the
// server's end until the keep-alive wait passes.
TEST(LoopbackServerTest, EndingWithAnIdleConnectionOpenDoesNotWaitForIt) {
    auto server = std::make_unique<LoopbackServer>();
    server->get("/one", [](const httplib::Request&, httplib::Response& res) { res.set_content("one", "text/plain"); });
    const int fd = connectTo(*server);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ask(fd, "/one").rfind("HTTP/1.1 200", 0), 0u);

    auto ended = std::async(std::launch::async, [&] { server.reset(); });
    EXPECT_EQ(ended.wait_for(20s), std::future_status::ready);
    ended.wait();
    close(fd);
}

}  // namespace
}  // namespace quarn::test
