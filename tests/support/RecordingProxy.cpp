/*
 * Serves clients one after another on a single background thread that starts once the socket
 * listens. That thread appends to the recorded lines while tests take copies, both under the
 * mutex. The destructor joins the thread before closing the socket, so accept never runs on a
 * closed descriptor.
 */
#include "support/RecordingProxy.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace quarn::test {

RecordingProxy::RecordingProxy() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // The port stays zero, so the kernel picks a free one, which getsockname reads back.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd_, 16) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("RecordingProxy: cannot listen on 127.0.0.1");
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
}

RecordingProxy::~RecordingProxy() {
    // Wakes the accept below with an error.
    ::shutdown(fd_, SHUT_RDWR);
    thread_.join();
    ::close(fd_);
}

std::vector<std::string> RecordingProxy::requestLines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

void RecordingProxy::serve() {
    for (;;) {
        const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) return;
        std::string received;
        char buffer[1024];
        // Searches all the bytes so far, since the line end may be split between two reads. The
        // size limit stops a client that never sends one.
        while (received.find("\r\n") == std::string::npos && received.size() < 8192) {
            const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            received.append(buffer, size_t(n));
        }
        ::close(client);
        // A client that hung up before finishing its line leaves no record.
        if (auto end = received.find("\r\n"); end != std::string::npos) {
            std::lock_guard lock(mutex_);
            lines_.push_back(received.substr(0, end));
        }
    }
}

}  // namespace quarn::test
