#pragma once

#include "tabs/WebPage.hpp"

#include <sigc++/signal.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace quarn {
class Image;
}

namespace quarn::test {

// A scripted web view: tests set what the engine reports, fire its change
// notifications, and answer the asynchronous requests the tab made. Calls
// that change the page are written to `calls` ("load https://a/",
// "loadFile file:///x read file:///x", "reload", "stop", ...).
class FakeWebPage : public WebPage {
public:
    explicit FakeWebPage(std::shared_ptr<std::vector<std::string>> log = nullptr);

    // ---- What the engine reports; set*() changes the value and notifies like the engine.
    std::optional<Url> currentURL;
    std::string currentTitle;
    bool loading = false;
    double progressValue = 0;
    bool back = false;
    bool forward = false;
    bool onlySecureContent = true;
    std::optional<Bytes> state;  // interactionState()
    double zoom = 1.0;
    bool inWindow = true;
    double viewWidth = 1024;

    void notify(Observed value);
    void setURL(std::optional<Url> address);
    void setTitle(std::string title);
    void setLoading(bool value);
    void setProgress(double value);
    size_t observerCount() const;

    // ---- What the tab asked for
    std::vector<std::string> calls;
    std::shared_ptr<TabCoordinator> coordinator;
    std::optional<std::string> customUserAgent;
    bool gestures = false, magnification = false, linkPreview = false;

    struct FindRequest {
        std::string text;
        bool backwards;
        std::function<void(bool)> done;
    };
    std::vector<FindRequest> finds;
    struct ScriptRequest {
        std::string source;
        PageScript::World world;
        std::function<void(std::optional<std::string>)> done;
    };
    std::vector<ScriptRequest> scripts;
    struct SnapshotRequest {
        int width;
        std::function<void(std::shared_ptr<const Image>)> done;
    };
    std::vector<SnapshotRequest> snapshots;
    // PDF and PNG requests wait here until the test answers them.
    std::vector<std::function<void(std::optional<std::string>)>> pdfRequests;
    std::vector<std::function<void(std::optional<std::string>)>> pngRequests;
    int printDialogs = 0;

    // A restored state "url:<address>" gives the page that address (and a back
    // item); any other state leaves it without one.
    static Bytes stateFor(const std::string& address);

    // ---- WebPage
    std::optional<Url> url() const override { return currentURL; }
    std::string title() const override { return currentTitle; }
    bool isLoading() const override { return loading; }
    double estimatedProgress() const override { return progressValue; }
    bool canGoBack() const override { return back; }
    bool canGoForward() const override { return forward; }
    bool hasOnlySecureContent() const override { return onlySecureContent; }
    sigc::connection observe(Observed value, std::function<void()> changed) override;

    void load(const Url& address) override;
    void loadFile(const Url& file, const Url& readAccess) override;
    void reload() override;
    void reloadFromOrigin() override;
    void stopLoading() override;

    std::optional<Bytes> interactionState() const override { return state; }
    void restoreInteractionState(const Bytes& restored) override;

    double pageZoom() const override { return zoom; }
    void setPageZoom(double value) override {
        if (value == zoom) return;
        zoom = value;
        notify(Observed::pageZoom);
    }
    void setCustomUserAgent(const std::optional<std::string>& userAgent) override;
    void setAllowsBackForwardGestures(bool allow) override { gestures = allow; }
    void setAllowsMagnification(bool allow) override { magnification = allow; }
    void setAllowsLinkPreview(bool allow) override { linkPreview = allow; }

    void setCoordinator(std::shared_ptr<TabCoordinator> value) override;
    void removeFromParent() override;
    bool isInWindow() const override { return inWindow; }
    double width() const override { return viewWidth; }

    void find(const std::string& text, bool backwards, std::function<void(bool)> done) override;
    void evaluateScript(const std::string& source, PageScript::World world,
                        std::function<void(std::optional<std::string>)> done) override;
    void snapshot(int width, std::function<void(std::shared_ptr<const Image>)> done) override;
    // Recorded as "back" and "forward".
    void goBack() override;
    void goForward() override;
    // The lists the engine reports; going to an entry is recorded as "go <offset>".
    std::vector<BackForwardItem> backItems, forwardItems;
    std::vector<BackForwardItem> backList() const override { return backItems; }
    std::vector<BackForwardItem> forwardList() const override { return forwardItems; }
    void goToBackForwardItem(int offset) override { record("go " + std::to_string(offset)); }
    void printPDF(std::function<void(std::optional<std::string>)> done) override { pdfRequests.push_back(std::move(done)); }
    void snapshotPNG(std::function<void(std::optional<std::string>)> done) override {
        pngRequests.push_back(std::move(done));
    }
    void showPrintDialog() override { ++printDialogs; }

    // ---- Navigation: tests set the certificate and report events like the engine.
    std::optional<CertificateSummary> certificate;
    void report(const NavigationEvent& event) { navigation_.emit(event); }
    void report(NavigationEvent::Kind kind) { report(NavigationEvent{kind, std::nullopt, false}); }
    sigc::connection observeNavigation(std::function<void(const NavigationEvent&)> event) override {
        return navigation_.connect(std::move(event));
    }
    std::optional<CertificateSummary> serverCertificate() const override { return certificate; }

private:
    sigc::signal<void(const NavigationEvent&)> navigation_;
    void record(std::string call);

    std::shared_ptr<std::vector<std::string>> log_;
    std::map<Observed, sigc::signal<void()>> signals_;
};

}  // namespace quarn::test
