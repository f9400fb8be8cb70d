#pragma once

#include <gtkmm/box.h>
#include <webkit/webkit.h>

#include <functional>
#include <string>

namespace quarn {

// A video platform's own player in a web view that keeps no website data: a
// small page of ours holding the player in an iframe, shown as if it came from
// the product's backend host, allowed to start playing by itself. Only an embed
// address that passes EmbeddedPlayerPage::playableAddress is loaded; any other
// leaves the view empty. The view shows one address for its whole life.
// Main thread only.
class EmbeddedPlayer : public Gtk::Box {
public:
    explicit EmbeddedPlayer(const std::string& embedURL);
    ~EmbeddedPlayer() override;

    // Replaces the page with an empty one, so that the video stops at once, then
    // drops the web view. Runs at most once; the destructor runs it too.
    void dismantle();

    // The web view, or null once dismantled.
    WebKitWebView* webView() const { return view_; }
    // Whether the player page was loaded (the address passed the check).
    bool loadedPlayer() const { return loadedPlayer_; }

    // Test-only: called with the network session of every player made after it
    // is set, before anything loads (tests point it at a proxy that refuses all,
    // so no outside host is ever contacted). Set only from test support code.
    static void setNetworkSessionHookForTesting(std::function<void(WebKitNetworkSession*)> hook);

private:
    void release(bool unparent);

    WebKitWebView* view_ = nullptr;  // our own reference
    bool loadedPlayer_ = false;
};

}  // namespace quarn
