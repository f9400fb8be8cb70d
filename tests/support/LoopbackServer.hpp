#pragma once

// The one place tests include cpp-httplib; the Debian build of the library is compiled
// with these, so every user must see the same.
#ifndef CPPHTTPLIB_OPENSSL_SUPPORT
#define CPPHTTPLIB_OPENSSL_SUPPORT
#endif
#include <httplib.h>

#include "base/HttpHeaders.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace quarn::test {

// What the server was sent.
struct RecordedRequest {
    std::string method;
    std::string path;    // without the query
    std::string target;  // path and query as sent
    HttpHeaders headers;
    std::string body;
    int remotePort = -1;  // tells connections apart
};

// An HTTP or HTTPS server on 127.0.0.1 (or another loopback address) and a free port, running on its own threads
// from construction to destruction. Handlers are registered per method and path at
// any time; every request is recorded, including those nobody handles (404).
// HTTPS uses a self-signed certificate for 127.0.0.1 and localhost made at start-up:
// clients must be told to trust certificatePem().
class LoopbackServer {
public:
    enum class Scheme { Http, Https };
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

    explicit LoopbackServer(Scheme scheme = Scheme::Http, std::string bindAddress = "127.0.0.1");
    // Listens on the given port, for a server that comes back where another one
    // went away. Throws when the port is taken.
    LoopbackServer(Scheme scheme, int port);
    ~LoopbackServer();

    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    int port() const { return port_; }
    const std::string& bindAddress() const { return bindAddress_; }
    std::string origin() const;                      // "http://<bind address>:<port>"
    std::string url(std::string_view target) const;  // origin() + target ("/path?query")
    const std::string& certificatePem() const { return certificatePem_; }

    // Handles requests for exactly this method and path (the query does not matter).
    // A later registration replaces an earlier one. HEAD falls back to the GET handler.
    void on(std::string method, std::string path, Handler handler);
    void get(std::string path, Handler handler) { on("GET", std::move(path), std::move(handler)); }
    void post(std::string path, Handler handler) { on("POST", std::move(path), std::move(handler)); }
    // Takes every request that no handler of on() takes, instead of the plain 404.
    void otherwise(Handler handler);

    std::vector<RecordedRequest> requests() const;
    std::vector<RecordedRequest> requestsTo(std::string_view path) const;

    // For handlers that stall: blocks until the server shuts down or `limit` passes.
    // Returns true when it is shutting down.
    bool waitForShutdown(std::chrono::milliseconds limit) const;

    // A body written piece by piece, watched from the server's side.
    struct StreamOptions {
        size_t totalBytes = 0;
        size_t chunkBytes = 16 * 1024;
        bool chunked = false;  // Transfer-Encoding: chunked instead of a Content-Length
        std::chrono::milliseconds pause{0};  // before every piece after the first
        size_t stallAfterBytes = SIZE_MAX;   // then write nothing more until shutdown
        size_t dropAfterBytes = SIZE_MAX;    // then close the connection without the rest
        std::string contentType = "application/octet-stream";
        char fill = 'x';
    };
    class StreamProbe {
    public:
        size_t bytesSent() const { return bytesSent_.load(); }
        // The client stopped taking data: a write failed.
        bool writeFailed() const { return writeFailed_.load(); }
        // Waits until the server is done with the body (all sent, failed, or shut down).
        bool waitUntilFinished(std::chrono::milliseconds limit) const;

    private:
        friend class LoopbackServer;
        void finish();
        std::atomic<size_t> bytesSent_{0};
        std::atomic<bool> writeFailed_{false};
        mutable std::mutex mutex_;
        mutable std::condition_variable finishedChanged_;
        bool finished_ = false;
    };
    std::shared_ptr<StreamProbe> streamBody(httplib::Response& response, StreamOptions options);

private:
    LoopbackServer(Scheme scheme, std::string bindAddress, int port);

    void dispatch(const httplib::Request& request, httplib::Response& response);

    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = -1;
    std::string scheme_;
    std::string bindAddress_;
    std::string certificatePem_;

    mutable std::mutex mutex_;
    std::map<std::pair<std::string, std::string>, Handler> handlers_;
    Handler fallback_;
    std::vector<RecordedRequest> requests_;

    mutable std::mutex shutdownMutex_;
    mutable std::condition_variable shutdownChanged_;
    bool shuttingDown_ = false;
};

}  // namespace quarn::test
