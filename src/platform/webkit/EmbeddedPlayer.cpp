#include "platform/webkit/EmbeddedPlayer.hpp"

#include "platform/gtk/GObjectPtr.hpp"
#include "search/EmbeddedPlayerPage.hpp"

#include <utility>

namespace quarn {

namespace {

std::function<void(WebKitNetworkSession*)>& sessionHook() {
    static std::function<void(WebKitNetworkSession*)> hook;
    return hook;
}

}  // namespace

void EmbeddedPlayer::setNetworkSessionHookForTesting(std::function<void(WebKitNetworkSession*)> hook) {
    sessionHook() = std::move(hook);
}

EmbeddedPlayer::EmbeddedPlayer(const std::string& embedURL) : Gtk::Box(Gtk::Orientation::VERTICAL) {
    set_name("embedded-player");
    set_hexpand(true);
    set_vexpand(true);

    // Nothing the player's page stores outlives this view.
    auto session = GObjectPtr<WebKitNetworkSession>::adopt(webkit_network_session_new_ephemeral());
    if (sessionHook()) sessionHook()(session.get());
    auto settings = GObjectPtr<WebKitSettings>::adopt(webkit_settings_new());
    webkit_settings_set_media_playback_requires_user_gesture(settings.get(), FALSE);
    auto policies = GObjectPtr<WebKitWebsitePolicies>::adopt(
        webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr));

    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW,                   //
                                         "network-session", session.get(),      //
                                         "settings", settings.get(),            //
                                         "website-policies", policies.get(),    //
                                         nullptr));
    g_object_ref_sink(view_);
    gtk_widget_set_hexpand(GTK_WIDGET(view_), TRUE);
    gtk_widget_set_vexpand(GTK_WIDGET(view_), TRUE);
    // The black of the page before it has drawn.
    GdkRGBA black{0, 0, 0, 1};
    webkit_web_view_set_background_color(view_, &black);
    gtk_box_append(GTK_BOX(gobj()), GTK_WIDGET(view_));

    if (auto address = EmbeddedPlayerPage::playableAddress(embedURL)) {
        webkit_web_view_load_html(view_, embeddedPlayerHTML(*address).c_str(), EmbeddedPlayerPage::baseAddress().c_str());
        loadedPlayer_ = true;
    }
}

EmbeddedPlayer::~EmbeddedPlayer() { release(false); }

void EmbeddedPlayer::dismantle() { release(true); }

void EmbeddedPlayer::release(bool unparent) {
    if (!view_) return;
    // An empty page without base replaces the player: playback ends now, not
    // when the web process gets round to destroying the view.
    webkit_web_view_load_html(view_, "", nullptr);
    // While the box itself is being destroyed it drops its child on its own.
    if (unparent && gtk_widget_get_parent(GTK_WIDGET(view_)) == GTK_WIDGET(gobj()))
        gtk_box_remove(GTK_BOX(gobj()), GTK_WIDGET(view_));
    g_object_unref(std::exchange(view_, nullptr));
}

}  // namespace quarn
