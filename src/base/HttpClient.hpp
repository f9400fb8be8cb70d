#pragma once

#include "base/HttpCall.hpp"
#include "base/HttpRequest.hpp"
#include "base/HttpResponse.hpp"
#include "base/Scheduler.hpp"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace quarn {

// The program's one HTTP client (libcurl). http and https only, redirects included;
// no cookie engine, no cache; time-outs, a byte cap enforced while receiving, and
// per-request redirect rules (see HttpRequest).
//
// send() runs exchanges concurrently on one transfer thread owned by the client and
// delivers results on the main thread through the scheduler. perform() runs one
// exchange on the calling thread, for code that already lives on a background
// SerialQueue; never call it on the main thread.
class HttpClient {
public:
    struct Config {
        // PEM certificates trusted instead of the system store. For tests against a
        // loopback server with a self-signed certificate; the program leaves it unset.
        std::optional<std::string> trustedCertificatesPem;
        // Entries "host:port:address" for libcurl's resolver, taking the place of name
        // resolution for those hosts. For tests; the program leaves it empty.
        std::vector<std::string> resolveOverrides;
    };

    explicit HttpClient(Scheduler& mainThread, Config config = {});
    // Aborts every exchange still running; their completions are never called.
    ~HttpClient();

    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    using Completion = std::function<void(HttpResult)>;

    // Starts the exchange; completion runs once on the main thread (never from inside
    // send), unless the call is cancelled on the main thread first.
    HttpCall send(HttpRequest request, Completion completion);
    // The same under a handle the caller made beforehand (and may have handed out and
    // cancelled already: then the exchange never starts).
    void send(HttpRequest request, const HttpCall& call, Completion completion);

    // Blocking variant; onBodyChunk is called on the calling thread. Safe to call from
    // several threads at once.
    HttpResult perform(HttpRequest request, const HttpCall& call = HttpCall());

private:
    class TransferThread;
    struct PerformLoops;
    Scheduler& scheduler_;
    const Config config_;
    std::shared_ptr<std::atomic<bool>> alive_;  // cleared first thing in the destructor
    std::unique_ptr<PerformLoops> performLoops_;
    // Started by the first send(): most clients of a session never send, and
    // each thread costs a stack and an arena of the allocator.
    std::once_flag threadStarted_;
    std::unique_ptr<TransferThread> thread_;
};

}  // namespace quarn
