#pragma once

namespace quarn::test {

// A port on 127.0.0.1 that refuses every connection at once: the socket is
// bound (so nobody else gets the port) but never listens.
class ClosedPort {
public:
    ClosedPort();
    ~ClosedPort();
    ClosedPort(const ClosedPort&) = delete;
    ClosedPort& operator=(const ClosedPort&) = delete;

    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

}  // namespace quarn::test
