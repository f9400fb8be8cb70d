#pragma once

#include "base/Base64.hpp"
#include "base/Url.hpp"
#include "tabs/BackForwardItem.hpp"
#include "tabs/CertificateSummary.hpp"
#include "tabs/NavigationEvent.hpp"
#include "tabs/PageScript.hpp"

#include <sigc++/connection.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quarn {

class Image;
class TabCoordinator;

// A tab's web view as the tab model sees it. The platform wraps the engine's
// view (platform/webkit); tests use a fake. Main thread only; completions run
// on the main thread, possibly after the page is gone.
class WebPage {
public:
    // The engine values a tab mirrors, in the order the tab observes them,
    // then the page zoom, which views read straight from the page.
    enum class Observed {
        title,
        url,
        isLoading,
        estimatedProgress,
        canGoBack,
        canGoForward,
        hasOnlySecureContent,
        pageZoom
    };

    virtual ~WebPage() = default;

    // ---- State, as the engine has it now
    // Nothing before the first navigation, or when the engine's address is no URL.
    virtual std::optional<Url> url() const = 0;
    virtual std::string title() const = 0;  // empty when none
    virtual bool isLoading() const = 0;
    virtual double estimatedProgress() const = 0;  // 0...1
    virtual bool canGoBack() const = 0;
    virtual bool canGoForward() const = 0;
    virtual bool hasOnlySecureContent() const = 0;

    // Calls `changed` whenever the value changes; never for the value it has now.
    virtual sigc::connection observe(Observed value, std::function<void()> changed) = 0;

    // ---- Loading
    // A request with the protocol's cache policy.
    virtual void load(const Url& address) = 0;
    // A file address, with read access to `readAccess` only.
    virtual void loadFile(const Url& file, const Url& readAccess) = 0;
    virtual void reload() = 0;
    virtual void reloadFromOrigin() = 0;  // bypassing caches
    virtual void stopLoading() = 0;

    // ---- Interaction state: the engine's opaque record of the page and its
    // back/forward list. Nothing when the engine gives no bytes.
    virtual std::optional<Bytes> interactionState() const = 0;
    // Restores the page and its history from a state; the page has no address
    // afterwards when the state holds none (or is not the engine's).
    virtual void restoreInteractionState(const Bytes& state) = 0;

    // ---- Options of the view
    virtual double pageZoom() const = 0;
    virtual void setPageZoom(double zoom) = 0;
    // Nothing gives the view the engine's own user agent with the browser's name back.
    virtual void setCustomUserAgent(const std::optional<std::string>& userAgent) = 0;
    virtual void setAllowsBackForwardGestures(bool allow) = 0;
    virtual void setAllowsMagnification(bool allow) = 0;
    virtual void setAllowsLinkPreview(bool allow) = 0;

    // ---- Delegation and placement
    // The navigation and UI delegate; nothing clears it.
    virtual void setCoordinator(std::shared_ptr<TabCoordinator> coordinator) = 0;
    // Takes the view out of the widget holding it, if any.
    virtual void removeFromParent() = 0;
    // Shown in a window, and its width in logical pixels.
    virtual bool isInWindow() const = 0;
    virtual double width() const = 0;

    // ---- Page services
    // Whether `text` occurs in the page, searching forwards or backwards from
    // the current match, wrapping around, ignoring case. A failed search is false.
    virtual void find(const std::string& text, bool backwards, std::function<void(bool found)> done) = 0;
    // Runs `source` in the main frame in `world`; a text result, else nothing.
    virtual void evaluateScript(const std::string& source, PageScript::World world,
                                std::function<void(std::optional<std::string>)> done) = 0;
    // A picture of the visible page `width` logical pixels wide; nothing on failure.
    virtual void snapshot(int width, std::function<void(std::shared_ptr<const Image>)> done) = 0;

    // ---- Navigation
    // Calls `event` for each main-frame navigation event, as it happens.
    virtual sigc::connection observeNavigation(std::function<void(const NavigationEvent&)> event) = 0;
    // The summary of the committed page's server certificate; nothing without one.
    virtual std::optional<CertificateSummary> serverCertificate() const = 0;

    // ---- What window commands ask of the page
    // Moves one step in the page's back/forward list; nothing at its end.
    virtual void goBack() = 0;
    virtual void goForward() = 0;
    // The entries before the current page, oldest first, and after it, next first.
    virtual std::vector<BackForwardItem> backList() const = 0;
    virtual std::vector<BackForwardItem> forwardList() const = 0;
    // Goes to the entry `offset` steps from the current page; nothing when there is none.
    virtual void goToBackForwardItem(int offset) = 0;
    // The whole page, paginated, as PDF data; nothing on failure.
    virtual void printPDF(std::function<void(std::optional<std::string> data)> done) = 0;
    // The visible area at the view's size as PNG data; nothing on failure.
    virtual void snapshotPNG(std::function<void(std::optional<std::string> data)> done) = 0;
    // Shows the print dialog over the page's window and prints as the user chooses.
    virtual void showPrintDialog() = 0;
};

}  // namespace quarn
