#pragma once

#include "platform/gtk/GObjectPtr.hpp"
#include "tabs/WebPage.hpp"

#include <sigc++/signal.h>
#include <webkit/webkit.h>

#include <deque>
#include <map>
#include <memory>

namespace quarn {

class WebKitPolicyClient;

// A tab's WebKitWebView. Owns one reference to the view for its whole life;
// the engine's signals are disconnected and requests still running are
// cancelled when it goes. Main thread only.
class WebKitWebPage final : public WebPage {
public:
    // How many matches a search counts at most.
    static constexpr guint maxFindMatches = 1000;

    // Takes `view` (a floating reference is sunk).
    explicit WebKitWebPage(WebKitWebView* view);
    ~WebKitWebPage() override;

    WebKitWebPage(const WebKitWebPage&) = delete;
    WebKitWebPage& operator=(const WebKitWebPage&) = delete;

    WebKitWebView* view() const { return view_.get(); }
    GtkWidget* widget() const { return GTK_WIDGET(view_.get()); }
    const std::shared_ptr<TabCoordinator>& coordinator() const { return coordinator_; }

    // The page of a view, while a WebKitWebPage holds it.
    static WebKitWebPage* of(WebKitWebView* view);

    std::optional<Url> url() const override;
    std::string title() const override;
    bool isLoading() const override;
    double estimatedProgress() const override;
    bool canGoBack() const override;
    bool canGoForward() const override;
    bool hasOnlySecureContent() const override;
    sigc::connection observe(Observed value, std::function<void()> changed) override;

    void load(const Url& address) override;
    void loadFile(const Url& file, const Url& readAccess) override;
    void reload() override;
    void reloadFromOrigin() override;
    void stopLoading() override;

    std::optional<Bytes> interactionState() const override;
    void restoreInteractionState(const Bytes& state) override;

    double pageZoom() const override;
    void setPageZoom(double zoom) override;
    void setCustomUserAgent(const std::optional<std::string>& userAgent) override;
    void setAllowsBackForwardGestures(bool allow) override;
    void setAllowsMagnification(bool allow) override;
    void setAllowsLinkPreview(bool allow) override;

    void setCoordinator(std::shared_ptr<TabCoordinator> coordinator) override;
    void removeFromParent() override;
    bool isInWindow() const override;
    double width() const override;

    void find(const std::string& text, bool backwards, std::function<void(bool)> done) override;
    void evaluateScript(const std::string& source, PageScript::World world,
                        std::function<void(std::optional<std::string>)> done) override;
    void snapshot(int width, std::function<void(std::shared_ptr<const Image>)> done) override;

    sigc::connection observeNavigation(std::function<void(const NavigationEvent&)> event) override;
    std::optional<CertificateSummary> serverCertificate() const override;

    // Window commands (WebKitWebPageCommands.cpp).
    void goBack() override;
    void goForward() override;
    std::vector<BackForwardItem> backList() const override;
    std::vector<BackForwardItem> forwardList() const override;
    void goToBackForwardItem(int offset) override;
    // Prints through GTK's file printer into a temporary file, read back and removed.
    void printPDF(std::function<void(std::optional<std::string>)> done) override;
    void snapshotPNG(std::function<void(std::optional<std::string>)> done) override;
    // GTK's print dialog, without blocking the main loop; printing starts on OK.
    void showPrintDialog() override;

private:
    void connectNavigationEvents();
    void reportNavigation(const NavigationEvent& event);
    static void onNotify(GObject* object, GParamSpec* property, gpointer data);
    void changed(Observed value);
    void finishFind(bool found);
    static gboolean receiveMessage(WebKitWebView* view, WebKitUserMessage* message, gpointer data);

    GObjectPtr<WebKitWebView> view_;
    GObjectPtr<WebKitBackForwardList> history_;
    GObjectPtr<WebKitFindController> findController_;
    GObjectPtr<GCancellable> cancellable_;
    std::map<Observed, sigc::signal<void()>> signals_;
    bool insecureContent_ = false;
    bool lastCanGoBack_ = false;
    bool lastCanGoForward_ = false;
    bool allowsGestures_ = false;  // what the tab asked for; off while the view is out of a window
    std::deque<std::function<void(bool)>> finds_;
    std::shared_ptr<TabCoordinator> coordinator_;
    sigc::signal<void(const NavigationEvent&)> navigation_;
    bool loadFailed_ = false;  // the current load failed: its end is no finish
    // The engine's navigation and UI requests, while there is a coordinator to answer them.
    std::unique_ptr<WebKitPolicyClient> policy_;
};

}  // namespace quarn
