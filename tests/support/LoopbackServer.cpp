#include "support/LoopbackServer.hpp"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>

namespace quarn::test {

namespace {

struct X509Deleter {
    void operator()(X509* x) const { X509_free(x); }
};
struct KeyDeleter {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};

struct SelfSigned {
    std::unique_ptr<X509, X509Deleter> certificate;
    std::unique_ptr<EVP_PKEY, KeyDeleter> key;
    std::string pem;
};

void check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("test certificate: ") + what);
}

void addExtension(X509* cert, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    check(ext != nullptr, "extension");
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

// A P-256 key and a one-day certificate for 127.0.0.1, localhost and remote.test (a
// name tests resolve to 127.0.0.1 to stand for a remote host), signed by itself.
SelfSigned makeSelfSigned() {
    SelfSigned out;
    out.key.reset(EVP_EC_gen("P-256"));
    check(out.key != nullptr, "key");
    out.certificate.reset(X509_new());
    X509* cert = out.certificate.get();
    check(X509_set_version(cert, 2) == 1, "version");
    unsigned char serial[8];
    check(RAND_bytes(serial, sizeof serial) == 1, "serial");
    serial[0] &= 0x7f;
    BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert));
    BN_free(bn);
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 3600);
    X509_set_pubkey(cert, out.key.get());
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1,
                               0);
    X509_set_issuer_name(cert, name);
    addExtension(cert, NID_basic_constraints, "critical,CA:TRUE");
    addExtension(cert, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost,DNS:remote.test");
    check(X509_sign(cert, out.key.get(), EVP_sha256()) > 0, "signature");

    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, cert);
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    out.pem.assign(data, static_cast<size_t>(length));
    BIO_free(bio);
    return out;
}

// httplib adds these to the request's headers; they never came over the wire.
bool isHttplibAddedHeader(const std::string& name) {
    return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT";
}

// Shuts down this process's TCP connections whose local port is `port`: the
// connections the server accepted. A connection waiting for its next request
// then ends at once instead of at the end of the keep-alive wait.
void shutDownConnectionsOnPort(int port) {
    std::set<std::string> inodes;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream in(table);
        std::string line;
        std::getline(in, line);  // the heading
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
            if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode))
                continue;
            const auto colon = local.rfind(':');
            if (colon != std::string::npos && std::stoi(local.substr(colon + 1), nullptr, 16) == port && state != "0A")
                inodes.insert(inode);  // 0A: the listening socket
        }
    }
    if (inodes.empty()) return;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        const auto target = std::filesystem::read_symlink(entry.path(), error).string();
        if (error || target.rfind("socket:[", 0) != 0) continue;
        if (inodes.count(target.substr(8, target.size() - 9)))
            shutdown(std::stoi(entry.path().filename().string()), SHUT_RDWR);
    }
}

}  // namespace

LoopbackServer::LoopbackServer(Scheme scheme, std::string bindAddress)
    : LoopbackServer(scheme, std::move(bindAddress), 0) {}

LoopbackServer::LoopbackServer(Scheme scheme, int port) : LoopbackServer(scheme, "127.0.0.1", port) {}

LoopbackServer::LoopbackServer(Scheme scheme, std::string bindAddress, int port) : bindAddress_(std::move(bindAddress)) {
    // A client that hangs up mid-body must fail the server's write, not kill the process.
    std::signal(SIGPIPE, SIG_IGN);

    if (scheme == Scheme::Https) {
        SelfSigned credentials = makeSelfSigned();
        server_ = std::make_unique<httplib::SSLServer>(credentials.certificate.get(), credentials.key.get());
        certificatePem_ = std::move(credentials.pem);
        scheme_ = "https";
    } else {
        server_ = std::make_unique<httplib::Server>();
        scheme_ = "http";
    }
    if (!server_->is_valid()) throw std::runtime_error("loopback server: invalid set-up");

    // A connection's first request, too, must come within the keep-alive wait, or
    // the server closes it unanswered: a client on a loaded machine can take more
    // than a second between connecting and asking. Each connection holds a
    // thread while it waits, so there are threads for many more connections
    // than clients here open at once. The destructor ends idle connections itself.
    server_->set_keep_alive_timeout(10);
    server_->new_task_queue = [] { return new httplib::ThreadPool(64); };
    server_->set_tcp_nodelay(true);  // small responses go out at once, not after a delayed ACK
    auto route = [this](const httplib::Request& request, httplib::Response& response) { dispatch(request, response); };
    server_->Get(".*", route);
    server_->Post(".*", route);
    server_->Put(".*", route);
    server_->Patch(".*", route);
    server_->Delete(".*", route);
    server_->Options(".*", route);

    port_ = port > 0 ? (server_->bind_to_port(bindAddress_, port) ? port : -1) : server_->bind_to_any_port(bindAddress_);
    if (port_ <= 0) throw std::runtime_error("loopback server: cannot bind");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // stop() only works once the accept loop runs. The socket already listens, so
    // this wait is only about the destructor.
    while (!server_->is_running()) std::this_thread::yield();
}

LoopbackServer::~LoopbackServer() {
    {
        std::lock_guard lock(shutdownMutex_);
        shuttingDown_ = true;
    }
    shutdownChanged_.notify_all();
    server_->stop();
    shutDownConnectionsOnPort(port_);
    thread_.join();
}

std::string LoopbackServer::origin() const { return scheme_ + "://" + bindAddress_ + ":" + std::to_string(port_); }

std::string LoopbackServer::url(std::string_view target) const { return origin() + std::string(target); }

void LoopbackServer::on(std::string method, std::string path, Handler handler) {
    std::lock_guard lock(mutex_);
    handlers_[{std::move(method), std::move(path)}] = std::move(handler);
}

void LoopbackServer::otherwise(Handler handler) {
    std::lock_guard lock(mutex_);
    fallback_ = std::move(handler);
}

std::vector<RecordedRequest> LoopbackServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::vector<RecordedRequest> LoopbackServer::requestsTo(std::string_view path) const {
    std::vector<RecordedRequest> out;
    for (auto& r : requests()) {
        if (r.path == path) out.push_back(std::move(r));
    }
    return out;
}

bool LoopbackServer::waitForShutdown(std::chrono::milliseconds limit) const {
    std::unique_lock lock(shutdownMutex_);
    return shutdownChanged_.wait_for(lock, limit, [&] { return shuttingDown_; });
}

void LoopbackServer::dispatch(const httplib::Request& request, httplib::Response& response) {
    RecordedRequest record{request.method, request.path, request.target, {}, request.body, request.remote_port};
    for (const auto& [name, value] : request.headers) {
        if (!isHttplibAddedHeader(name)) record.headers.add(name, value);
    }
    Handler handler;
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(std::move(record));
        auto it = handlers_.find({request.method, request.path});
        if (it == handlers_.end() && request.method == "HEAD") it = handlers_.find({"GET", request.path});
        handler = it != handlers_.end() ? it->second : fallback_;
    }
    if (handler) {
        handler(request, response);
    } else {
        response.status = 404;
        response.set_content("Not Found", "text/plain");
    }
}

bool LoopbackServer::StreamProbe::waitUntilFinished(std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    return finishedChanged_.wait_for(lock, limit, [&] { return finished_; });
}

void LoopbackServer::StreamProbe::finish() {
    {
        std::lock_guard lock(mutex_);
        finished_ = true;
    }
    finishedChanged_.notify_all();
}

std::shared_ptr<LoopbackServer::StreamProbe> LoopbackServer::streamBody(httplib::Response& response,
                                                                        StreamOptions options) {
    auto probe = std::make_shared<StreamProbe>();
    // Writes the piece starting at offset; false ends the response (and the connection).
    auto writePiece = [this, probe, options](size_t offset, httplib::DataSink& sink) -> bool {
        if (offset >= options.stallAfterBytes) {
            waitForShutdown(std::chrono::minutes(1));
            return false;
        }
        if (offset >= options.dropAfterBytes) return false;
        if (offset > 0 && options.pause.count() > 0 && waitForShutdown(options.pause)) return false;
        const size_t n = std::min({options.chunkBytes, options.totalBytes - offset, options.stallAfterBytes - offset,
                                   options.dropAfterBytes - offset});
        const std::string piece(n, options.fill);
        if (!sink.write(piece.data(), piece.size())) {
            probe->writeFailed_ = true;
            return false;
        }
        probe->bytesSent_ += n;
        if (options.chunked && offset + n == options.totalBytes) sink.done();
        return true;
    };
    // Runs when httplib is done with the response, however it ended.
    auto released = [probe](bool) { probe->finish(); };
    if (options.chunked) {
        response.set_chunked_content_provider(options.contentType, writePiece, released);
    } else {
        response.set_content_provider(
            options.totalBytes, options.contentType,
            [writePiece](size_t offset, size_t, httplib::DataSink& sink) { return writePiece(offset, sink); },
            released);
    }
    return probe;
}

}  // namespace quarn::test
