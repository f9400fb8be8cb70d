/*
 * Runs HTTP exchanges on libcurl's multi interface, on a background thread for send() and on the
 * caller's own thread for perform(). An Exchange carries one request through its redirect hops,
 * while a TransferLoop drives the exchanges, enforces their deadlines and hands out their
 * outcomes. Redirects are followed here rather than inside libcurl, so that every hop passes the
 * URL, redirect and peer checks again. Under send(), chunks and completions are posted to the
 * scheduler and dropped there if the client is gone or the call cancelled. libcurl's callbacks
 * record why they stopped a transfer, and finishHop turns that into the result.
 */
#include "base/HttpClient.hpp"

#include <curl/curl.h>

#include <sys/socket.h>

#include <algorithm>
#include <climits>
#include <csignal>
#include <mutex>
#include <thread>
#include <vector>

// One byte per part of the version: 0x07 is 7, 0x55 is 85 and 0x00 is the patch level.
static_assert(LIBCURL_VERSION_NUM >= 0x075500, "CURLOPT_PROTOCOLS_STR needs libcurl 7.85");

namespace quarn {

namespace {

using SteadyClock = std::chrono::steady_clock;
using Kind = HttpError::Kind;

// Must run before the first multi handle is made, so both send() and perform() call it first. The
// SIGPIPE setting holds for the whole process.
void ensureCurlInitialised() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Transfers run with CURLOPT_NOSIGNAL (threads), and a TLS write to a peer that
        // has gone away may raise SIGPIPE, which would kill the program.
        std::signal(SIGPIPE, SIG_IGN);
        curl_global_init(CURL_GLOBAL_DEFAULT);
    });
}

HttpError makeError(Kind kind, std::string message) { return HttpError{kind, std::move(message)}; }

// Independent of the locale, unlike std::tolower; bytes outside A-Z, including non-ASCII ones,
// pass unchanged.
char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

std::string asciiLowered(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), asciiLower);
    return out;
}

// None of these is a space, colon or control character, so a method or header name made of them
// cannot spill into another part of the request.
bool isTokenChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// The empty case needs its own test, since all_of is true for an empty range.
bool isToken(std::string_view s) { return !s.empty() && std::all_of(s.begin(), s.end(), isTokenChar); }

// The scheme as written before ':', lower-cased; empty when the text has none.
std::string schemeOf(std::string_view url) {
    size_t i = 0;
    while (i < url.size() && url[i] != ':') {
        const char c = url[i];
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'));
        if (!ok) return {};
        ++i;
    }
    // Either the text starts with the colon (or is empty), or it has no colon at all.
    if (i == 0 || i == url.size()) return {};
    return asciiLowered(url.substr(0, i));
}

// Owns a libcurl URL handle for one scope. part() answers an empty string when the part is absent
// or cannot be had, so callers cannot tell those cases apart.
struct CurlUrl {
    CURLU* handle = curl_url();
    ~CurlUrl() { curl_url_cleanup(handle); }
    std::string part(CURLUPart what, unsigned flags = 0) const {
        char* text = nullptr;
        if (curl_url_get(handle, what, &text, flags) != CURLUE_OK) return {};
        std::string out(text);
        curl_free(text);
        return out;
    }
};

// The URL as libcurl will fetch it, or why it must not be fetched. Nothing but
// http and https ever reaches libcurl.
std::expected<std::string, HttpError> checkedUrl(const std::string& text) {
    const std::string scheme = schemeOf(text);
    if (scheme.empty()) return std::unexpected(makeError(Kind::InvalidUrl, "Not an absolute URL"));
    if (scheme != "http" && scheme != "https") {
        return std::unexpected(makeError(Kind::UnsupportedScheme, "Scheme \"" + scheme + "\" is not fetched"));
    }
    CurlUrl url;
    if (const CURLUcode rc = curl_url_set(url.handle, CURLUPART_URL, text.c_str(), 0); rc != CURLUE_OK) {
        return std::unexpected(makeError(Kind::InvalidUrl, curl_url_strerror(rc)));
    }
    // Returns the text rebuilt by the parser, not the input: the redirect hook, originOf and
    // CURLOPT_URL then all work on the same string.
    return url.part(CURLUPART_URL);
}

// scheme://host:port with the default port filled in; empty if unparsable.
std::string originOf(const std::string& text) {
    CurlUrl url;
    if (curl_url_set(url.handle, CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) return {};
    return asciiLowered(url.part(CURLUPART_SCHEME)) + "://" + asciiLowered(url.part(CURLUPART_HOST)) + ":" +
           url.part(CURLUPART_PORT, CURLU_DEFAULT_PORT);
}

// Other 3xx codes, such as 304, reach the caller as ordinary responses.
bool isRedirectStatus(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool isTlsFailure(CURLcode code) {
    switch (code) {
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_USE_SSL_FAILED:
        return true;
    default:
        return false;
    }
}

// libcurl takes a connect time-out of 0 as "use the built-in default", so zero and negative
// durations become 1 ms.
long millis(std::chrono::milliseconds d) { return static_cast<long>(std::max<int64_t>(1, d.count())); }

// One request from the first hop to the final response, on one easy handle. All of
// its methods run on the thread of the transfer loop that owns it.
class Exchange {
public:
    using ChunkSink = std::function<void(std::string_view)>;

    // config is kept by reference and read at every hop, so the client that owns it must outlive
    // the exchange.
    Exchange(HttpRequest request, HttpCall call, const HttpClient::Config& config, ChunkSink chunkSink)
        : request_(std::move(request)), call_(std::move(call)), config_(config), chunkSink_(std::move(chunkSink)) {}

    // The handle goes first because it still points to both lists. By then it must have left its
    // multi handle, which take() and ~TransferLoop see to.
    ~Exchange() {
        if (easy_) curl_easy_cleanup(easy_);
        curl_slist_free_all(headerList_);
        curl_slist_free_all(resolveList_);
    }

    Exchange(const Exchange&) = delete;
    Exchange& operator=(const Exchange&) = delete;

    CURL* easy() const { return easy_; }
    const HttpCall& call() const { return call_; }

    // For send(): what to call on the main thread with the outcome.
    void setCompletion(HttpClient::Completion completion) { completion_ = std::move(completion); }
    // Moves the callback out, so call it once.
    HttpClient::Completion takeCompletion() { return std::move(completion_); }

    // Checks the request and prepares the first hop. An error ends the exchange
    // before anything is sent.
    std::optional<HttpError> begin() {
        // Set once for all hops; setUpHop leaves it alone. With a total of 30 s, a first hop that
        // takes 20 s leaves 10 s for the rest.
        deadline_ = SteadyClock::now() + request_.totalTimeout;
        if (!isToken(request_.method)) return makeError(Kind::InvalidRequest, "Bad method \"" + request_.method + "\"");
        for (const auto& [name, value] : request_.headers.fields()) {
            if (!isToken(name)) return makeError(Kind::InvalidRequest, "Bad header name \"" + name + "\"");
            // A line break would let the value start a header of its own, and a NUL would cut it
            // short in appendHeader. The explicit length 3 keeps the NUL in the search set.
            if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
                return makeError(Kind::InvalidRequest, "Bad value for header " + name);
            }
        }
        auto url = checkedUrl(request_.url);
        if (!url) return url.error();
        url_ = *url;
        // Made after the checks, so a refused request never gets a handle.
        if (!easy_) easy_ = curl_easy_init();
        if (!easy_) return makeError(Kind::Network, "Out of transfer handles");
        setUpHop();
        return std::nullopt;
    }

    // Called when libcurl has finished the current hop. Returns the outcome, or
    // nothing when the next hop of a redirect is ready to run on the same handle.
    std::optional<HttpResult> finishHop(CURLcode code) {
        // Has to come before the look at code: the callback stopped the transfer by returning 0,
        // which libcurl reports as a write error.
        if (endedEarly_) {
            // The caller's head hook or byte budget ended the transfer: what came is the result.
            long status = 0;
            curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
            return HttpResponse{static_cast<int>(status), HttpHeaders(std::move(hopFields_)), std::move(body_), url_};
        }
        // A callback's own reason beats libcurl's code. A body over the cap, for example, arrives
        // here as a plain write error, but abort_ says TooLarge.
        if (abort_) return std::unexpected(*abort_);
        if (code != CURLE_OK) return std::unexpected(errorFor(code));

        long status = 0;
        curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
        const char* location = nullptr;
        // With FOLLOWLOCATION off, libcurl reports here the absolute URL it would have gone to, so
        // a relative Location is already resolved. The text belongs to the handle; followRedirect
        // takes it as a std::string, and so holds a copy before setUpHop resets the handle.
        curl_easy_getinfo(easy_, CURLINFO_REDIRECT_URL, &location);
        if (request_.redirects.follow && isRedirectStatus(status) && location) {
            if (auto error = followRedirect(static_cast<int>(status), location)) return std::unexpected(*error);
            return std::nullopt;
        }
        return HttpResponse{static_cast<int>(status), HttpHeaders(std::move(hopFields_)), std::move(body_), url_};
    }

    // Whatever ends the exchange now, found between steps of the loop.
    std::optional<HttpError> overdue(SteadyClock::time_point now) const {
        // The order sets which reason is reported when several apply: cancellation, then the total
        // time-out, then the idle one.
        if (call_.isCancelled()) return makeError(Kind::Cancelled, "Cancelled");
        if (now >= deadline_) {
            return makeError(Kind::TotalTimeout,
                             "No complete response within " + std::to_string(request_.totalTimeout.count()) + " ms");
        }
        if (lastActivity_ && now >= *lastActivity_ + request_.idleTimeout) {
            return makeError(Kind::IdleTimeout,
                             "No data for " + std::to_string(request_.idleTimeout.count()) + " ms");
        }
        return std::nullopt;
    }

    // Must cover the same times that overdue() tests, as step() sleeps no longer than this. With
    // 30 s left in total, data just received and an idle time-out of 10 s, the answer is 10 s from
    // now.
    SteadyClock::time_point nextDeadline() const {
        return lastActivity_ ? std::min(deadline_, *lastActivity_ + request_.idleTimeout) : deadline_;
    }

private:
    std::optional<HttpError> followRedirect(int status, const std::string& target) {
        // With maxRedirects 5 the fifth redirect still passes (redirects_ is 4) and the sixth
        // fails. With 0 the first one fails.
        if (redirects_ >= request_.redirects.maxRedirects) {
            return makeError(Kind::TooManyRedirects, "More than " + std::to_string(redirects_) + " redirects");
        }
        auto next = checkedUrl(target);
        if (!next) return next.error();
        if (request_.redirects.allow &&
            !request_.redirects.allow(HttpRequest::Redirect{status, url_, *next, redirects_ + 1})) {
            return makeError(Kind::RedirectRefused, "Redirect to " + *next + " refused");
        }
        // Counted only once the redirect is approved. The peer check then sees 0 for connections
        // of the first request and 1 after the first redirect.
        ++redirects_;
        if (!request_.redirects.hopHeader.empty()) {
            request_.headers.set(request_.redirects.hopHeader, std::to_string(redirects_));
        }
        // Credentials belong to one origin, and a change of scheme or port alone is a change of
        // origin. They are removed from request_ itself, so a later redirect back to the first
        // origin does not bring them back.
        if (originOf(*next) != originOf(url_)) {
            for (const char* name : {"Authorization", "Cookie", "Proxy-Authorization"}) request_.headers.remove(name);
        }
        // What browsers do: 303 turns anything but HEAD into GET, 301/302 turn POST into GET.
        if ((status == 303 && request_.method != "HEAD") ||
            ((status == 301 || status == 302) && request_.method == "POST")) {
            request_.method = "GET";
            // The headers that describe the body go with it. 307 and 308 keep method and body, and
            // so does a PUT answered with 301; a DELETE answered with 303 becomes a GET.
            request_.body.clear();
            for (const char* name : {"Content-Type", "Content-Encoding", "Content-Language", "Content-Location"}) {
                request_.headers.remove(name);
            }
        }
        // Replaced only now, because the hook and the origin comparison need the old URL. setUpHop
        // comes last, since it reads the URL, method, headers and body settled above.
        url_ = *next;
        setUpHop();
        return std::nullopt;
    }

    // POST, PUT and PATCH announce a length of 0 even with an empty body; a DELETE without a body
    // announces none.
    bool sendsBody() const {
        return !request_.body.empty() || request_.method == "POST" || request_.method == "PUT" ||
               request_.method == "PATCH";
    }

    // Configures the handle from scratch out of request_ and url_, so nothing of the previous hop
    // lingers. The handle must be outside the multi handle here: step() takes it out before
    // finishHop, and start() adds it again. Open connections survive the reset and can serve the
    // next hop.
    void setUpHop() {
        // Per-hop state.
        lastActivity_.reset();
        lastUpload_ = 0;
        hopFields_.clear();
        discardBody_ = false;
        endedEarly_ = false;
        received_ = 0;
        body_.clear();
        errorBuffer_[0] = '\0';

        // The reset makes the handle forget the old header list, which may be freed only after
        // that.
        curl_easy_reset(easy_);
        curl_slist_free_all(headerList_);
        headerList_ = nullptr;

        CURL* h = easy_;
        curl_easy_setopt(h, CURLOPT_URL, url_.c_str());
        curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);  // hops are followed here, one by one
        curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(h, CURLOPT_PRIVATE, this);
        curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer_);
        curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, millis(request_.connectTimeout));
        // Refuses an announced Content-Length over the cap before any body arrives; the
        // write callback enforces the cap on what really comes. A HEAD has no body. Not
        // when the caller looks at the head first or keeps only the first bytes anyway.
        if (request_.method != "HEAD" && request_.keepFirstBytes == 0 && !request_.onResponseHead) {
            curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request_.maxBodyBytes));
        }
        if (request_.allowPeer) {
            curl_easy_setopt(h, CURLOPT_OPENSOCKETFUNCTION, &Exchange::openSocketCallback);
            curl_easy_setopt(h, CURLOPT_OPENSOCKETDATA, this);
            // A pooled connection was checked for whoever opened it, not for this hop.
            curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L);
        }
        // Left unset, libcurl would take a proxy from environment variables such as https_proxy.
        if (!request_.useProxy) curl_easy_setopt(h, CURLOPT_PROXY, "");
        if (!config_.resolveOverrides.empty()) {
            // Built at the first hop and kept for later ones. The reset drops only the option, and
            // libcurl does not copy the list, so it lives as long as the exchange.
            if (!resolveList_) {
                for (const auto& entry : config_.resolveOverrides) {
                    resolveList_ = curl_slist_append(resolveList_, entry.c_str());
                }
            }
            curl_easy_setopt(h, CURLOPT_RESOLVE, resolveList_);
        }
        curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");  // all codings libcurl can decode
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
        // The default certificate file and folder are cleared, so that the configured certificates
        // replace the default ones instead of adding to them.
        if (config_.trustedCertificatesPem) {
            curl_blob blob{const_cast<char*>(config_.trustedCertificatesPem->data()),
                           config_.trustedCertificatesPem->size(), CURL_BLOB_COPY};
            curl_easy_setopt(h, CURLOPT_CAINFO, nullptr);
            curl_easy_setopt(h, CURLOPT_CAPATH, nullptr);
            curl_easy_setopt(h, CURLOPT_CAINFO_BLOB, &blob);
        }

        curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &Exchange::headerCallback);
        curl_easy_setopt(h, CURLOPT_HEADERDATA, this);
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Exchange::writeCallback);
        curl_easy_setopt(h, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &Exchange::progressCallback);
        curl_easy_setopt(h, CURLOPT_XFERINFODATA, this);
        // libcurl calls the progress callback only when this is 0, and progressCallback is what
        // notices a cancel while no data flows.
        curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(h, CURLOPT_PREREQFUNCTION, &Exchange::connectedCallback);
        curl_easy_setopt(h, CURLOPT_PREREQDATA, this);

        // HEAD needs NOBODY: with a mere custom method name libcurl would wait for a body that
        // never comes. For PUT, PATCH and the like, POSTFIELDS sets up a POST and CUSTOMREQUEST
        // changes only the word sent.
        const std::string& method = request_.method;
        if (method == "GET") {
            curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
        } else if (method == "HEAD") {
            curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
        } else {
            if (sendsBody()) {
                // The explicit size lets the body contain NUL bytes. POSTFIELDS keeps only the
                // pointer, so request_.body must not change until the hop is over.
                curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request_.body.size()));
                curl_easy_setopt(h, CURLOPT_POSTFIELDS, request_.body.data());
            }
            if (method != "POST") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());
        }

        for (const auto& [name, value] : request_.headers.fields()) {
            // "Name;" is libcurl's way to send a header with an empty value.
            appendHeader(value.empty() ? name + ";" : name + ": " + value);
        }
        // No header the caller did not ask for: libcurl would add a form Content-Type to
        // bodies and "Expect: 100-continue" to large ones.
        if (sendsBody() && !request_.headers.contains("Content-Type")) appendHeader("Content-Type:");
        // "Name:" with nothing after the colon takes out the header libcurl would add by itself,
        // unlike the "Name;" form above, which sends an empty one.
        if (!request_.headers.contains("Expect")) appendHeader("Expect:");
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, headerList_);
    }

    // libcurl copies the text, so a temporary string is fine.
    void appendHeader(const std::string& line) { headerList_ = curl_slist_append(headerList_, line.c_str()); }

    HttpError errorFor(CURLcode code) const {
        // The buffer holds the more specific text when libcurl wrote one. setUpHop empties it, so
        // a message never stems from an earlier hop.
        std::string message = errorBuffer_[0] ? errorBuffer_ : curl_easy_strerror(code);
        switch (code) {
        // Comes from the announced Content-Length; an overrun found while reading is reported
        // through abort_ instead.
        case CURLE_FILESIZE_EXCEEDED:
            return makeError(Kind::TooLarge, "Body larger than " + std::to_string(request_.maxBodyBytes) + " bytes");
        case CURLE_ABORTED_BY_CALLBACK:
            return makeError(Kind::Cancelled, "Cancelled");
        case CURLE_OPERATION_TIMEDOUT:  // the only libcurl timer set is the connect one
            return makeError(Kind::ConnectTimeout, std::move(message));
        case CURLE_UNSUPPORTED_PROTOCOL:
            return makeError(Kind::UnsupportedScheme, std::move(message));
        case CURLE_URL_MALFORMAT:
            return makeError(Kind::InvalidUrl, std::move(message));
        default:
            return makeError(isTlsFailure(code) ? Kind::Tls : Kind::Network, std::move(message));
        }
    }

    // libcurl passes one complete line per call, including the status line and the blank line that
    // ends the block. The data has no terminating NUL, and returning anything but n ends the
    // transfer.
    static size_t headerCallback(char* data, size_t size, size_t count, void* self) {
        auto* ex = static_cast<Exchange*>(self);
        const size_t n = size * count;
        ex->lastActivity_ = SteadyClock::now();
        std::string_view line(data, n);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);

        auto& fields = ex->hopFields_;
        if (line.starts_with("HTTP/")) {
            fields.clear();  // a new header block (after 100 Continue, say)
        } else if (line.empty()) {
            // At the blank line all fields of the block are known, so this is the place to decide
            // about the body.
            long status = 0;
            curl_easy_getinfo(ex->easy_, CURLINFO_RESPONSE_CODE, &status);
            const bool hasLocation = std::any_of(fields.begin(), fields.end(), [](const auto& f) {
                return HttpHeaders::namesEqual(f.first, "Location");
            });
            // The body of a redirect about to be followed is nobody's business.
            ex->discardBody_ = ex->request_.redirects.follow && isRedirectStatus(status) && hasLocation;
            // Interim 1xx answers do not reach the hook, nor do redirects about to be followed.
            // The hook gets a copy of the fields, because finishHop still needs them for the
            // response.
            if (!ex->discardBody_ && status >= 200 && ex->request_.onResponseHead &&
                !ex->request_.onResponseHead(static_cast<int>(status), HttpHeaders(fields))) {
                ex->endedEarly_ = true;
                return 0;  // ends the transfer before any of the body is read
            }
        } else if (line.front() == ' ' || line.front() == '\t') {
            // Obsolete line folding: part of the previous value.
            if (!fields.empty()) fields.back().second += " " + std::string(trim(line));
        } else if (const size_t colon = line.find(':'); colon != std::string_view::npos) {
            fields.emplace_back(std::string(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1))));
        }
        return n;
    }

    static std::string_view trim(std::string_view s) {
        while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
        while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
        return s;
    }

    // Returning n goes on, returning 0 stops the transfer; endedEarly_ and abort_ tell finishHop
    // which kind of stop it was. The data is already decoded, so received_ counts decoded bytes
    // and a small compressed body cannot grow past the cap unnoticed.
    static size_t writeCallback(char* data, size_t size, size_t count, void* self) {
        auto* ex = static_cast<Exchange*>(self);
        const size_t n = size * count;
        ex->lastActivity_ = SteadyClock::now();
        if (ex->call_.isCancelled()) {
            ex->abort_ = makeError(Kind::Cancelled, "Cancelled");
            return 0;
        }
        if (const size_t keep = ex->request_.keepFirstBytes; keep > 0 && !ex->discardBody_) {
            // With keep 100, 80 bytes received and a piece of 50, 20 bytes are taken and the
            // transfer ends. received_ never exceeds keep, so the subtraction cannot wrap.
            const size_t taken = std::min(n, keep - ex->received_);
            ex->received_ += taken;
            if (ex->chunkSink_) {
                ex->chunkSink_(std::string_view(data, taken));
            } else {
                ex->body_.append(data, taken);
            }
            if (ex->received_ < keep) return n;
            ex->endedEarly_ = true;
            return 0;  // enough: the rest is never read
        }
        // Written as a subtraction because received_ + n could overflow; received_ never exceeds
        // the cap here. With a cap of 1000 and 900 received, a piece of 100 passes and one of 101
        // aborts.
        if (n > ex->request_.maxBodyBytes - ex->received_) {
            ex->abort_ = makeError(Kind::TooLarge,
                                   "Body larger than " + std::to_string(ex->request_.maxBodyBytes) + " bytes");
            return 0;  // aborts the transfer right here
        }
        ex->received_ += n;
        // Dropped only after counting, so that an endless redirect body still runs into the cap.
        if (ex->discardBody_) return n;
        if (ex->chunkSink_) {
            ex->chunkSink_(std::string_view(data, n));
        } else {
            ex->body_.append(data, n);
        }
        return n;
    }

    // libcurl calls this also while nothing moves, and a non-zero answer aborts the transfer.
    static int progressCallback(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded) {
        auto* ex = static_cast<Exchange*>(self);
        if (ex->call_.isCancelled()) {
            ex->abort_ = makeError(Kind::Cancelled, "Cancelled");
            return 1;
        }
        // Header and body callbacks see only incoming data; without this a long upload would look
        // idle.
        if (uploaded != ex->lastUpload_) {
            ex->lastUpload_ = uploaded;
            ex->lastActivity_ = SteadyClock::now();
        }
        return 0;
    }

    // Runs after name resolution, for the address about to be connected, so the check judges the
    // real address rather than the host name. The refusal goes into abort_ because libcurl itself
    // would report just a failed connection.
    static curl_socket_t openSocketCallback(void* self, curlsocktype purpose, curl_sockaddr* address) {
        auto* ex = static_cast<Exchange*>(self);
        if (purpose == CURLSOCKTYPE_IPCXN &&
            !ex->request_.allowPeer(HttpRequest::Peer{&address->addr, address->addrlen, ex->redirects_})) {
            ex->abort_ = makeError(Kind::AddressRefused, "Connection to " + ex->url_ + " refused by the address check");
            return CURL_SOCKET_BAD;
        }
        // SOCK_CLOEXEC keeps the descriptor out of programs started with exec.
        return socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    }

    static int connectedCallback(void* self, char*, char*, int, int) {
        // The idle clock starts once there is a connection; before, the connect time-out rules.
        static_cast<Exchange*>(self)->lastActivity_ = SteadyClock::now();
        return CURL_PREREQFUNC_OK;
    }

    HttpRequest request_;
    HttpCall call_;
    const HttpClient::Config& config_;
    ChunkSink chunkSink_;
    HttpClient::Completion completion_;

    CURL* easy_ = nullptr;
    curl_slist* headerList_ = nullptr;
    curl_slist* resolveList_ = nullptr;
    char errorBuffer_[CURL_ERROR_SIZE] = {};
    // The checked URL of the current hop; the response reports it as the final one.
    std::string url_;
    int redirects_ = 0;
    SteadyClock::time_point deadline_;

    // The current hop.
    std::optional<SteadyClock::time_point> lastActivity_;
    curl_off_t lastUpload_ = 0;
    std::vector<HttpHeaders::Field> hopFields_;
    bool discardBody_ = false;
    bool endedEarly_ = false;  // by onResponseHead or keepFirstBytes: a success
    size_t received_ = 0;
    std::string body_;
    // Not reset between hops: once set, it ends the exchange.
    std::optional<HttpError> abort_;
};

// A libcurl multi handle and the exchanges it runs. Used by one thread at a time.
class TransferLoop {
public:
    using Done = std::function<void(std::unique_ptr<Exchange>, HttpResult)>;

    TransferLoop() : multi_(curl_multi_init()) {}

    // Handles leave the multi handle before they are cleaned up, and the multi handle goes last.
    // The wakers hold a bare pointer to it while copies of an HttpCall may live on, so they must
    // be detached first. Exchanges still active are dropped without an outcome.
    ~TransferLoop() {
        for (auto& ex : active_) {
            curl_multi_remove_handle(multi_, ex->easy());
            detachWaker(*ex);
        }
        active_.clear();
        curl_multi_cleanup(multi_);
    }

    TransferLoop(const TransferLoop&) = delete;
    TransferLoop& operator=(const TransferLoop&) = delete;

    // Callable from any thread: makes a waiting step() return.
    void wake() { curl_multi_wakeup(multi_); }

    bool idle() const { return active_.empty() && finished_.empty(); }

    void add(std::unique_ptr<Exchange> ex) {
        {
            // The waker is installed before the flag is read. cancel() sets the flag first and
            // then looks for a waker, so a cancel at any moment is either seen below or wakes the
            // loop.
            auto& state = *ex->call().state();
            std::lock_guard lock(state.mutex);
            state.wake = [multi = multi_] { curl_multi_wakeup(multi); };
        }
        if (ex->call().isCancelled()) return finish(std::move(ex), std::unexpected(makeError(Kind::Cancelled, "Cancelled")));
        // Failures take the same way as results: they wait in finished_ until step() hands them to
        // done, so add() itself never calls back.
        if (auto error = ex->begin()) return finish(std::move(ex), std::unexpected(*error));
        start(std::move(ex));
    }

    // Moves the transfers on, hands finished exchanges to done, then waits for
    // network activity, the next deadline, a wake() or maxWait.
    void step(const Done& done, std::chrono::milliseconds maxWait = std::chrono::seconds(60)) {
        int running = 0;
        curl_multi_perform(multi_, &running);

        // Collected first and handled afterwards, because removing a handle from the multi handle
        // can invalidate the messages that libcurl returned.
        std::vector<std::pair<CURL*, CURLcode>> completed;
        int queued = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi_, &queued)) {
            if (msg->msg == CURLMSG_DONE) completed.emplace_back(msg->easy_handle, msg->data.result);
        }
        for (auto [easy, code] : completed) {
            auto ex = take(easy);
            if (!ex) continue;
            if (auto outcome = ex->finishHop(code)) {
                finish(std::move(ex), std::move(*outcome));
            } else {
                start(std::move(ex));  // next hop of a redirect
            }
        }

        // Checked after the completions, so a transfer that finished in this pass counts as
        // finished even if its deadline has just passed.
        const auto now = SteadyClock::now();
        for (size_t i = 0; i < active_.size();) {
            if (auto error = active_[i]->overdue(now)) {
                // take() erases the element and the next one slides into place i, hence no
                // increment on this branch.
                finish(take(active_[i]->easy()), std::unexpected(*error));
            } else {
                ++i;
            }
        }

        // done must not call add() on this loop: that could append to finished_ while it is being
        // walked.
        for (auto& [ex, outcome] : finished_) done(std::move(ex), std::move(outcome));
        const bool delivered = !finished_.empty();
        finished_.clear();
        if (delivered) return;  // let the caller look at its queue before sleeping

        auto wait = maxWait;
        // Stays -1 when libcurl has no timer of its own pending; only then is it ignored.
        long curlWait = -1;
        curl_multi_timeout(multi_, &curlWait);
        if (curlWait >= 0) wait = std::min(wait, std::chrono::milliseconds(curlWait));
        for (const auto& ex : active_) {
            // Rounded up: 0.4 ms becomes 1 ms. Rounding down to 0 would make the loop spin until
            // the deadline. One already past gives a negative span, which the next line raises to
            // 0.
            const auto untilDeadline =
                std::chrono::ceil<std::chrono::milliseconds>(ex->nextDeadline() - SteadyClock::now());
            wait = std::min(wait, std::max(untilDeadline, std::chrono::milliseconds(0)));
        }
        // A wakeup sent before the poll starts makes it return at once, so none is lost between
        // looking at the queue and sleeping.
        curl_multi_poll(multi_, nullptr, 0, static_cast<int>(std::min<int64_t>(wait.count(), INT_MAX)), nullptr);
    }

private:
    // Used for the first hop and for each later one. The exchange joins active_ only once libcurl
    // has accepted its handle, so active_ lists exactly the handles inside the multi handle.
    void start(std::unique_ptr<Exchange> ex) {
        if (const CURLMcode rc = curl_multi_add_handle(multi_, ex->easy()); rc != CURLM_OK) {
            return finish(std::move(ex), std::unexpected(makeError(Kind::Network, curl_multi_strerror(rc))));
        }
        active_.push_back(std::move(ex));
    }

    // Hands ownership to the caller, which either finishes the exchange or starts its next hop.
    // Null when no active exchange has this handle.
    std::unique_ptr<Exchange> take(CURL* easy) {
        auto it = std::find_if(active_.begin(), active_.end(), [&](const auto& ex) { return ex->easy() == easy; });
        if (it == active_.end()) return nullptr;
        auto ex = std::move(*it);
        active_.erase(it);
        curl_multi_remove_handle(multi_, easy);  // drops the connection if mid-transfer
        return ex;
    }

    void finish(std::unique_ptr<Exchange> ex, HttpResult outcome) {
        detachWaker(*ex);
        finished_.emplace_back(std::move(ex), std::move(outcome));
    }

    // cancel() calls the waker under the same mutex, so once this returns no wakeup through it is
    // running or can follow, and the multi handle may be destroyed.
    static void detachWaker(Exchange& ex) {
        auto& state = *ex.call().state();
        std::lock_guard lock(state.mutex);
        state.wake = nullptr;
    }

    CURLM* multi_;
    std::vector<std::unique_ptr<Exchange>> active_;
    std::vector<std::pair<std::unique_ptr<Exchange>, HttpResult>> finished_;
};

}  // namespace

// Runs the exchanges started with send().
class HttpClient::TransferThread {
public:
    // The thread starts in the body, when all members exist, because run() uses them at once.
    explicit TransferThread(TransferLoop::Done done) : done_(std::move(done)) {
        thread_ = std::thread([this] { run(); });
    }

    // Flag, wake, join: without the wake the thread could sleep on for up to a minute. Exchanges
    // still queued or running are then destroyed without calling done.
    ~TransferThread() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        loop_.wake();
        thread_.join();
    }

    // Queued before the wake; the other way round the loop could find the queue empty and go back
    // to sleep.
    void submit(std::unique_ptr<Exchange> ex) {
        {
            std::lock_guard lock(mutex_);
            incoming_.push_back(std::move(ex));
        }
        loop_.wake();
    }

private:
    // The lock is held only for the swap, so submit() never waits for a transfer. Apart from
    // wake(), this thread alone uses loop_ while it runs.
    void run() {
        for (;;) {
            std::vector<std::unique_ptr<Exchange>> incoming;
            {
                std::lock_guard lock(mutex_);
                if (stopping_) return;
                incoming.swap(incoming_);
            }
            for (auto& ex : incoming) loop_.add(std::move(ex));
            loop_.step(done_);
        }
    }

    TransferLoop::Done done_;
    TransferLoop loop_;
    std::mutex mutex_;
    std::vector<std::unique_ptr<Exchange>> incoming_;
    bool stopping_ = false;
    std::thread thread_;
};

// Idle loops kept for perform(), so that consecutive calls reuse connections.
struct HttpClient::PerformLoops {
    // Guards the list only. A loop taken out belongs to one perform() call until it is put back.
    std::mutex mutex;
    std::vector<std::unique_ptr<TransferLoop>> idle;
};

// alive_ is shared with the posted tasks, which may still be queued when the client is gone.
HttpClient::HttpClient(Scheduler& mainThread, Config config)
    : scheduler_(mainThread),
      config_(std::move(config)),
      alive_(std::make_shared<std::atomic<bool>>(true)),
      performLoops_(std::make_unique<PerformLoops>()) {}

// The flag falls first, so tasks already posted, or posted while the thread stops, call nothing.
// That holds when the client is destroyed on the thread that runs those tasks. The thread is
// stopped here, while config_, which its exchanges refer to, still exists.
HttpClient::~HttpClient() {
    alive_->store(false);
    thread_.reset();  // aborts and drops whatever still runs
}

HttpCall HttpClient::send(HttpRequest request, Completion completion) {
    HttpCall call;
    send(std::move(request), call, std::move(completion));
    return call;
}

void HttpClient::send(HttpRequest request, const HttpCall& call, Completion completion) {
    // The thread starts with the first send(); a client that only uses perform() has none.
    std::call_once(threadStarted_, [this] {
        ensureCurlInitialised();
        thread_ = std::make_unique<TransferThread>(
            [scheduler = &scheduler_, alive = alive_](std::unique_ptr<Exchange> ex, HttpResult outcome) {
                // Runs on the transfer thread and only posts. The flags are read when the task
                // runs, so a cancel() made after posting still suppresses the completion, and a
                // Cancelled outcome never reaches it.
                scheduler->post([alive, state = ex->call().state(), completion = ex->takeCompletion(),
                                 outcome = std::move(outcome)]() mutable {
                    if (alive->load() && !state->cancelled.load() && completion) completion(std::move(outcome));
                });
            });
    });
    // Left empty without a chunk hook; writeCallback then gathers the body in the response. With a
    // hook, the response body stays empty.
    Exchange::ChunkSink sink;
    if (request.onBodyChunk) {
        sink = [scheduler = &scheduler_, alive = alive_, state = call.state(),
                deliver = request.onBodyChunk](std::string_view piece) {
            // The piece is copied because libcurl's buffer is valid only during the callback.
            scheduler->post([alive, state, deliver, piece = std::string(piece)] {
                if (alive->load() && !state->cancelled.load()) deliver(piece);
            });
        };
    }
    // The request is moved away here, so its chunk hook had to be read before.
    auto ex = std::make_unique<Exchange>(std::move(request), call, config_, std::move(sink));
    ex->setCompletion(std::move(completion));
    thread_->submit(std::move(ex));
}

// Blocks until the exchange has ended. Concurrent calls get separate loops, as a loop serves one
// thread at a time.
HttpResult HttpClient::perform(HttpRequest request, const HttpCall& call) {
    ensureCurlInitialised();
    std::unique_ptr<TransferLoop> loop;
    {
        std::lock_guard lock(performLoops_->mutex);
        if (!performLoops_->idle.empty()) {
            loop = std::move(performLoops_->idle.back());
            performLoops_->idle.pop_back();
        }
    }
    if (!loop) loop = std::make_unique<TransferLoop>();

    // Chunks go straight to the hook on the calling thread, from inside step().
    Exchange::ChunkSink sink = request.onBodyChunk;
    std::optional<HttpResult> result;
    loop->add(std::make_unique<Exchange>(std::move(request), call, config_, std::move(sink)));
    // Each pass may end a hop, a wait or the exchange. A cancel() from another thread wakes the
    // loop, and overdue() then supplies the Cancelled result.
    while (!result) {
        loop->step([&](std::unique_ptr<Exchange>, HttpResult outcome) { result = std::move(outcome); });
    }

    // The loop has no exchange left but keeps its open connections. A loop is made only when none
    // is idle, so the list never outgrows the largest number of simultaneous calls.
    std::lock_guard lock(performLoops_->mutex);
    performLoops_->idle.push_back(std::move(loop));
    return std::move(*result);
}

}  // namespace quarn
