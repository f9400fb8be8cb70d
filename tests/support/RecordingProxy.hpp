#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quarn::test {

// An HTTP proxy on 127.0.0.1 that forwards nothing: it reads each request's
// first line ("CONNECT www.example.com:443 HTTP/1.1"), records it and hangs up.
// A client pointed at it reaches no other host, and the test sees what it asked for.
class RecordingProxy {
public:
    RecordingProxy();
    ~RecordingProxy();
    RecordingProxy(const RecordingProxy&) = delete;
    RecordingProxy& operator=(const RecordingProxy&) = delete;

    int port() const { return port_; }
    std::vector<std::string> requestLines() const;

private:
    void serve();

    int fd_ = -1;
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

}  // namespace quarn::test
