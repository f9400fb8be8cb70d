/*
 * Checks how certificates and load failures from GLib and WebKitGTK are turned into the program's
 * own values. One test builds a three-part chain and reads it back without a web view. The other
 * loads failing addresses in a RecordingView, whose signal handler collects converted errors, and
 * passes them on to makePageError(). It ends with a view that ignores TLS errors, and that step
 * must stay last because the accepted certificate would affect later loads.
 */
#include "platform/webkit/PageStatus.hpp"

#include "platform/gtk/GObjectPtr.hpp"
#include "support/LoopbackServer.hpp"
#include "support/TestCertificates.hpp"
#include "support/gui/GuiTest.hpp"
#include "support/gui/WebViewTesting.hpp"
#include "tabs/PageError.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

using namespace quarn;
using namespace std::chrono_literals;

namespace {

// A port on 127.0.0.1 that nobody listens on.
int closedPort() {
    // Binding to port 0 lets the system pick a free port, which getsockname() then reads back. The
    // socket never listens and is closed again, so a connection there is refused as long as no
    // other program takes the port.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    close(fd);
    return ntohs(addr.sin_port);
}

// A web view over its own ephemeral session that records its load failures.
struct RecordingView {
    // The signal handler holds this object's address, so a RecordingView must not be copied or
    // moved while its view lives.
    explicit RecordingView(bool ignoreTLSErrors) {
        session = GObjectPtr<WebKitNetworkSession>::adopt(webkit_network_session_new_ephemeral());
        if (ignoreTLSErrors) webkit_network_session_set_tls_errors_policy(session.get(), WEBKIT_TLS_ERRORS_POLICY_IGNORE);
        view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "network-session", session.get(), nullptr));
        // A new widget starts with a floating reference. Sinking it makes this object an owner,
        // matched by the unref in the destructor.
        g_object_ref_sink(view);
        g_signal_connect(view, "load-failed",
                         G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, char* uri, GError* error, gpointer data) {
                             static_cast<RecordingView*>(data)->failures.push_back(PageStatus::engineError(error, uri));
                             // FALSE lets WebKit go on with its default handling of the failure.
                             return FALSE;
                         }),
                         this);
    }
    ~RecordingView() { g_object_unref(view); }

    // Clearing first keeps an earlier load's error from being taken for this one's. No value means
    // that no failure was reported, and with several the last one counts.
    std::optional<EngineError> failureLoading(const std::string& uri) {
        failures.clear();
        test::loadAndWait(view, uri);
        if (failures.empty()) return std::nullopt;
        return failures.back();
    }

    GObjectPtr<WebKitNetworkSession> session;
    WebKitWebView* view;
    std::vector<EngineError> failures;
};

}  // namespace

TEST(PageStatus, CertificateChainOfAGLibCertificate) {
    auto chain = test::makeCertificateChain({
        {"leaf.example", "Leaf Org", "20300101000000Z"},
        {"Intermediate CA", "Trust Org", "20310101000000Z"},
        {"Root CA", "Trust Org", "20320101000000Z"},
    });
    // Order matters: the leaf comes first and each issuer follows, which is how GLib links the
    // certificates into a chain.
    std::string pem = chain[0].pem + chain[1].pem + chain[2].pem;
    GError* error = nullptr;
    auto leaf = GObjectPtr<GTlsCertificate>::adopt(g_tls_certificate_new_from_pem(pem.c_str(), -1, &error));
    ASSERT_TRUE(leaf) << error->message;

    auto der = PageStatus::certificateChain(leaf.get());
    ASSERT_EQ(der.size(), 3u);
    EXPECT_EQ(der[0], chain[0].der);
    EXPECT_EQ(der[2], chain[2].der);
    // Name and expiry come from the leaf, so 20300101000000Z appears as 2030-01-01, not the later
    // dates of its issuers. The final 3 counts the leaf too.
    EXPECT_EQ(PageStatus::certificateSummary(leaf.get()),
              (CertificateSummary{"leaf.example", "Intermediate CA", parseISO8601("2030-01-01T00:00:00Z"), 3}));
    EXPECT_EQ(PageStatus::certificateSummary(nullptr), std::nullopt);
}

// What the engine reports for a page and for failed loads, in the program's terms.
TEST(PageStatus, ServerCertificateAndLoadFailuresFromTheEngine) {
    test::LoopbackServer https(test::LoopbackServer::Scheme::Https);
    https.get("/", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<!doctype html><title>tls</title>", "text/html");
    });

    // This view keeps the session's default TLS policy, under which the server's self-signed
    // certificate makes the load fail.
    RecordingView view(false);
    // Names under .invalid are reserved and do not resolve, so the last row needs no outside host.
    struct Case {
        std::string address;
        PageError::Kind kind;
    } cases[] = {
        {https.url("/"), PageError::Kind::tls},
        {"http://127.0.0.1:" + std::to_string(closedPort()) + "/", PageError::Kind::connection},
        {"http://no-such-host.invalid/", PageError::Kind::hostNotFound},
    };
    for (const auto& c : cases) {
        auto failure = view.failureLoading(c.address);
        ASSERT_TRUE(failure) << c.address;
        // These failures must be shown to the user, in contrast to the stopped load further down.
        EXPECT_FALSE(isIgnorableNavigationError(*failure)) << c.address;
        PageError page = makePageError(*failure, std::nullopt);
        EXPECT_EQ(page.kind, c.kind) << c.address << ": " << failure->domain << " " << failure->code;
        EXPECT_EQ(page.url, Url::parse(c.address));
        EXPECT_FALSE(page.detail.empty());
    }

    // A load the user stops is no failure to show.
    test::LoopbackServer slow;
    slow.get("/", [&](const httplib::Request&, httplib::Response& res) {
        // Holds the answer back, for up to ten seconds, so the load is still under way when it is
        // stopped.
        slow.waitForShutdown(10s);
        res.set_content("late", "text/plain");
    });
    view.failures.clear();
    webkit_web_view_load_uri(view.view, slow.url("/").c_str());
    // Stopping before the request has reached the server would test a load that had hardly begun.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !slow.requestsTo("/").empty(); }, 10s));
    webkit_web_view_stop_loading(view.view);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !view.failures.empty(); }, 10s));
    EXPECT_TRUE(isIgnorableNavigationError(view.failures.back()))
        << view.failures.back().domain << " " << view.failures.back().code;

    // Last: WebKitGTK keeps a certificate once accepted for the host, across sessions.
    {
        RecordingView trusting(true);
        EXPECT_EQ(trusting.failureLoading(https.url("/")), std::nullopt);
        // WebKit lends the certificate and the view keeps it, so the test does not release it.
        GTlsCertificate* certificate = nullptr;
        GTlsCertificateFlags flags{};
        ASSERT_TRUE(webkit_web_view_get_tls_info(trusting.view, &certificate, &flags));
        auto summary = PageStatus::certificateSummary(certificate);
        ASSERT_TRUE(summary);
        EXPECT_EQ(summary->subject, "127.0.0.1");
        // A self-signed certificate has no issuer in its chain, hence the fixed text and a length
        // of 1.
        EXPECT_EQ(summary->issuer, "Self-signed or unknown");
        EXPECT_EQ(summary->chainLength, 1);
        EXPECT_TRUE(summary->expires);
    }
}
