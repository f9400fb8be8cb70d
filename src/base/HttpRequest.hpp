#pragma once

#include "base/HttpHeaders.hpp"

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

struct sockaddr;

namespace quarn {

// One HTTP exchange as the caller wants it. Only http and https URLs are fetched.
struct HttpRequest {
    // A redirect about to be followed.
    struct Redirect {
        int status = 0;     // 301, 302, 303, 307 or 308
        std::string from;   // URL that answered with the redirect
        std::string to;     // absolute target URL
        int hop = 1;        // 1 for the first redirect of the exchange
    };

    // Which redirects are followed. Whatever the policy, a redirect to a scheme other
    // than http or https fails with UnsupportedScheme, and Authorization, Cookie and
    // Proxy-Authorization are dropped (for good) once a redirect leaves the origin.
    struct RedirectPolicy {
        bool follow = true;
        int maxRedirects = 10;
        // Asked before each hop when set; false ends the exchange with RedirectRefused.
        // Asynchronous exchanges ask it on the transfer thread: keep it a pure check.
        std::function<bool(const Redirect&)> allow;
        // When set, every followed hop's request carries this header with its hop number
        // (1 for the first redirect); the first request carries none.
        std::string hopHeader;

        static RedirectPolicy followAll(int maxRedirects = 10) { return {true, maxRedirects, {}, {}}; }
        // The 3xx response itself is the result.
        static RedirectPolicy dontFollow() { return {false, 0, {}, {}}; }
        static RedirectPolicy followIf(std::function<bool(const Redirect&)> allow, int maxRedirects = 10) {
            return {true, maxRedirects, std::move(allow), {}};
        }
    };

    // An address the client is about to open a connection to, after name resolution.
    struct Peer {
        const sockaddr* address = nullptr;
        size_t addressLength = 0;
        int hop = 0;  // 0 for the first request, then the redirect's number
    };

    std::string method = "GET";  // any token: GET, HEAD, POST, PUT, PATCH, DELETE, …
    std::string url;
    HttpHeaders headers;
    std::string body;  // sent as is; POST, PUT and PATCH always send one (maybe empty)

    RedirectPolicy redirects;

    std::chrono::milliseconds connectTimeout{std::chrono::seconds(15)};  // DNS, TCP and TLS
    std::chrono::milliseconds idleTimeout{std::chrono::seconds(30)};     // once connected
    std::chrono::milliseconds totalTimeout{std::chrono::seconds(60)};    // all hops together

    // Largest (decoded) body accepted; the transfer is cut off as soon as it would pass.
    size_t maxBodyBytes = 16 * 1024 * 1024;

    // When set, the final response's body is handed over piece by piece instead of being
    // collected in HttpResponse::body. Asynchronous exchanges deliver the pieces on the
    // main thread, in order, before the completion.
    std::function<void(std::string_view)> onBodyChunk;

    // Asked for every address a connection is about to be opened to (on the transfer
    // thread, before the socket exists); false ends the exchange with AddressRefused and
    // sends nothing. Each hop then opens a fresh connection, so every peer is checked.
    std::function<bool(const Peer&)> allowPeer;

    // Called with the final response's status and header fields before any of its body
    // is read (on the transfer thread); false ends the exchange there, successfully,
    // with an empty body. Not called for a redirect that is being followed.
    std::function<bool(int status, const HttpHeaders& headers)> onResponseHead;

    // When non-zero, a body longer than this many (decoded) bytes is no error: the
    // transfer is cut off there and the response carries the first bytes. Replaces
    // maxBodyBytes.
    size_t keepFirstBytes = 0;

    // False: connect straight to the host, whatever proxy the environment names.
    bool useProxy = true;

    static HttpRequest get(std::string url) {
        HttpRequest r;
        r.url = std::move(url);
        return r;
    }
    static HttpRequest withBody(std::string method, std::string url, std::string body, std::string contentType) {
        HttpRequest r;
        r.method = std::move(method);
        r.url = std::move(url);
        r.body = std::move(body);
        if (!contentType.empty()) r.headers.set("Content-Type", std::move(contentType));
        return r;
    }
};

}  // namespace quarn
