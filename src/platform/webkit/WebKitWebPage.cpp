/*
 * Wraps one WebKit view as a browser page: calls go down to the view, and the view's signals come
 * back up as observer callbacks. The constructor connects the signals with the page itself as
 * their data, so the destructor has to disconnect them. Searches wait in a queue that the find
 * controller's signals empty, while scripts and snapshots carry their callback in a heap request
 * of their own. Setting a coordinator creates the policy client, which load and loadFile tell
 * about loads the browser starts itself.
 */
#include "platform/webkit/WebKitWebPage.hpp"

#include "platform/gtk/TextureImage.hpp"
#include "platform/webkit/PageStatus.hpp"
#include "platform/webkit/WebKitPolicyClient.hpp"
#include "platform/webkit/WebKitScriptController.hpp"
#include "platform/webkit/WebProcessExtension.hpp"
#include "tabs/TabCoordinator.hpp"
#include "tabs/UserAgent.hpp"
#include "tabs/VeruPageBridge.hpp"
#include "tabs/WebProcessMessages.hpp"

#include <cairo.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace quarn {

namespace {

// The view's way back to its page, a plain pointer without a reference, so the page's destructor
// must clear it.
constexpr const char* kPageKey = "quarn-web-page";

struct ScriptRequest {
    std::function<void(std::optional<std::string>)> done;
};

struct SnapshotRequest {
    int width;
    int scale;
    std::function<void(std::shared_ptr<const Image>)> done;
};

// The texture scaled to `width` logical pixels (times the display's scale).
std::shared_ptr<const Image> scaledImage(GdkTexture* texture, int width, int scale) {
    const int sourceWidth = gdk_texture_get_width(texture);
    const int sourceHeight = gdk_texture_get_height(texture);
    if (sourceWidth <= 0 || sourceHeight <= 0) return nullptr;
    // Keeps the proportions and stays at one pixel or more. For a source of 1600 by 1200, width
    // 200 and scale 2, the target is 400 wide and lround(1200 * 400 / 1600) = 300 high.
    const int targetWidth = std::max(1, width * scale);
    const int targetHeight = std::max(1, static_cast<int>(std::lround(double(sourceHeight) * targetWidth / sourceWidth)));

    cairo_surface_t* source = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, sourceWidth, sourceHeight);
    // Writes straight into the surface's memory, so it needs cairo's stride, which may be wider
    // than the pixels of a row.
    gdk_texture_download(texture, cairo_image_surface_get_data(source),
                         static_cast<gsize>(cairo_image_surface_get_stride(source)));
    // Cairo did not see that write; without this call it could draw from stale cached content.
    cairo_surface_mark_dirty(source);

    cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, targetWidth, targetHeight);
    cairo_t* cr = cairo_create(target);
    cairo_scale(cr, double(targetWidth) / sourceWidth, double(targetHeight) / sourceHeight);
    cairo_set_source_surface(cr, source, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint(cr);
    cairo_destroy(cr);
    // Pending drawing has to reach the memory before the pixels are read directly below.
    cairo_surface_flush(target);

    const int stride = cairo_image_surface_get_stride(target);
    // g_bytes_new copies the pixels, so the texture does not depend on the target surface
    // destroyed below.
    GBytes* bytes = g_bytes_new(cairo_image_surface_get_data(target), static_cast<gsize>(stride) * targetHeight);
    // GDK's default memory layout is cairo's ARGB32.
    auto scaled = GObjectPtr<GdkTexture>::adopt(
        gdk_memory_texture_new(targetWidth, targetHeight, GDK_MEMORY_DEFAULT, bytes, static_cast<gsize>(stride)));
    g_bytes_unref(bytes);
    cairo_surface_destroy(target);
    cairo_surface_destroy(source);

    auto image = std::make_shared<TextureImage>(std::move(scaled));
    // The pixels are for the display's scale while the layout size is logical: 400 by 300 pixels
    // at scale 2 show as 200 by 150.
    image->setDisplaySize(width, std::max(1, targetHeight / scale));
    return image;
}

void applyBackForwardGestures(WebKitWebView* view, bool on) {
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    if (webkit_settings_get_enable_back_forward_navigation_gestures(settings) != on)
        webkit_settings_set_enable_back_forward_navigation_gestures(settings, on);
}

}  // namespace

// Sinks a floating reference, or adds one to a view already owned, so the page holds one of its
// own. The history and the find controller belong to the view and get a reference each, which the
// destructor needs to disconnect from them.
WebKitWebPage::WebKitWebPage(WebKitWebView* view)
    : view_(GObjectPtr<WebKitWebView>::adopt(WEBKIT_WEB_VIEW(g_object_ref_sink(view)))),
      history_(GObjectPtr<WebKitBackForwardList>::retain(webkit_web_view_get_back_forward_list(view))),
      findController_(GObjectPtr<WebKitFindController>::retain(webkit_web_view_get_find_controller(view))),
      cancellable_(GObjectPtr<GCancellable>::adopt(g_cancellable_new())) {
    g_object_set_data(G_OBJECT(view), kPageKey, this);
    // Only reaches web processes started from now on; the view's configuration
    // has asked for it before its first view already.
    useWebProcessExtension(webkit_web_view_get_context(view));
    lastCanGoBack_ = webkit_web_view_can_go_back(view);
    lastCanGoForward_ = webkit_web_view_can_go_forward(view);

    for (const char* signal :
         {"notify::title", "notify::uri", "notify::is-loading", "notify::estimated-load-progress", "notify::zoom-level"})
        g_signal_connect(view, signal, G_CALLBACK(onNotify), this);
    // The list also changes when neither flag does, for example on the third page visited in a
    // row, when going back was possible already. Comparing with the last values keeps observers
    // from being called for nothing new.
    g_signal_connect(history_.get(), "changed",
                     G_CALLBACK(+[](WebKitBackForwardList*, WebKitBackForwardListItem*, gpointer, gpointer data) {
                         auto* page = static_cast<WebKitWebPage*>(data);
                         const bool back = webkit_web_view_can_go_back(page->view());
                         const bool forward = webkit_web_view_can_go_forward(page->view());
                         if (back != page->lastCanGoBack_) {
                             page->lastCanGoBack_ = back;
                             page->changed(Observed::canGoBack);
                         }
                         if (forward != page->lastCanGoForward_) {
                             page->lastCanGoForward_ = forward;
                             page->changed(Observed::canGoForward);
                         }
                     }),
                     this);
    g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                         // A new page starts without insecure content; its address decides the rest.
                         auto* page = static_cast<WebKitWebPage*>(data);
                         // Before the commit the view still shows the old page, whose insecure
                         // content must keep counting.
                         if (event != WEBKIT_LOAD_COMMITTED) return;
                         page->insecureContent_ = false;
                         // Sent even when the flag was false already, because the answer also
                         // depends on the scheme of the new address.
                         page->changed(Observed::hasOnlySecureContent);
                     }),
                     this);
    // With the swipe gestures on, the engine takes a picture of the page at each
    // navigation through the view's window, and crashes when the view has none
    // (a load going on while the view is between windows or its window has
    // closed). The gestures are on only while the view is in a window.
    g_signal_connect(view, "realize", G_CALLBACK(+[](GtkWidget* widget, gpointer data) {
                         // Applies the wish stored by setAllowsBackForwardGestures, which may have
                         // been given while the view was not realized.
                         auto* page = static_cast<WebKitWebPage*>(data);
                         applyBackForwardGestures(WEBKIT_WEB_VIEW(widget), page->allowsGestures_);
                     }),
                     this);
    // Connected without the page as data, so the destructor's disconnect leaves it in place: a
    // view that outlives its page still loses the gestures when unrealized.
    g_signal_connect(view, "unrealize", G_CALLBACK(+[](GtkWidget* widget, gpointer) {
                         applyBackForwardGestures(WEBKIT_WEB_VIEW(widget), false);
                     }),
                     nullptr);
    g_signal_connect(view, "insecure-content-detected",
                     G_CALLBACK(+[](WebKitWebView*, WebKitInsecureContentEvent, gpointer data) {
                         auto* page = static_cast<WebKitWebPage*>(data);
                         page->insecureContent_ = true;
                         page->changed(Observed::hasOnlySecureContent);
                     }),
                     this);

    g_signal_connect(view, "user-message-received", G_CALLBACK(receiveMessage), this);

    connectNavigationEvents();

    g_signal_connect(findController_.get(), "found-text", G_CALLBACK(+[](WebKitFindController*, guint, gpointer data) {
                         static_cast<WebKitWebPage*>(data)->finishFind(true);
                     }),
                     this);
    g_signal_connect(findController_.get(), "failed-to-find-text", G_CALLBACK(+[](WebKitFindController*, gpointer data) {
                         static_cast<WebKitWebPage*>(data)->finishFind(false);
                     }),
                     this);
}

WebKitWebPage::~WebKitWebPage() {
    // Running scripts and snapshots are told to stop. Their callbacks still run, and on the
    // cancellation error call done with nothing; they read the request and the view, not this
    // page.
    g_cancellable_cancel(cancellable_.get());
    // Others may still hold references to these three objects, and a signal after this point would
    // call into a destroyed page.
    g_signal_handlers_disconnect_by_data(view_.get(), this);
    g_signal_handlers_disconnect_by_data(history_.get(), this);
    g_signal_handlers_disconnect_by_data(findController_.get(), this);
    // Another page may have claimed the same view since; its entry must stay.
    if (g_object_get_data(G_OBJECT(view_.get()), kPageKey) == this) g_object_set_data(G_OBJECT(view_.get()), kPageKey, nullptr);

    // Searches still waiting end as failed, from the main loop rather than inside this destructor.
    if (!finds_.empty()) {
        // The queue moves to the heap because this page is gone by the time the idle callback
        // runs. The source removes itself after one run, and its destroy notify then deletes the
        // queue.
        auto* pending = new std::deque<std::function<void(bool)>>(std::move(finds_));
        g_idle_add_full(
            G_PRIORITY_DEFAULT_IDLE,
            [](gpointer data) -> gboolean {
                for (auto& done : *static_cast<std::deque<std::function<void(bool)>>*>(data)) done(false);
                return G_SOURCE_REMOVE;
            },
            pending, [](gpointer data) { delete static_cast<std::deque<std::function<void(bool)>>*>(data); });
    }
}

WebKitWebPage* WebKitWebPage::of(WebKitWebView* view) {
    return static_cast<WebKitWebPage*>(g_object_get_data(G_OBJECT(view), kPageKey));
}

void WebKitWebPage::onNotify(GObject*, GParamSpec* property, gpointer data) {
    auto* page = static_cast<WebKitWebPage*>(data);
    // The constructor subscribes to these same five properties; one added there needs a branch
    // here, or its change goes unreported.
    const std::string_view name = g_param_spec_get_name(property);
    if (name == "title")
        page->changed(Observed::title);
    else if (name == "uri")
        page->changed(Observed::url);
    else if (name == "is-loading")
        page->changed(Observed::isLoading);
    else if (name == "estimated-load-progress")
        page->changed(Observed::estimatedProgress);
    else if (name == "zoom-level")
        page->changed(Observed::pageZoom);
}

void WebKitWebPage::changed(Observed value) {
    // A value nobody has observed has no signal yet, and looking it up with find avoids creating
    // an empty one.
    auto it = signals_.find(value);
    if (it != signals_.end()) it->second.emit();
}

// ---- State

std::optional<Url> WebKitWebPage::url() const {
    const char* uri = webkit_web_view_get_uri(view_.get());
    if (!uri || !*uri) return std::nullopt;
    return Url::parse(uri);
}

std::string WebKitWebPage::title() const {
    const char* title = webkit_web_view_get_title(view_.get());
    return title ? title : "";
}

bool WebKitWebPage::isLoading() const { return webkit_web_view_is_loading(view_.get()); }

double WebKitWebPage::estimatedProgress() const { return webkit_web_view_get_estimated_load_progress(view_.get()); }

bool WebKitWebPage::canGoBack() const { return webkit_web_view_can_go_back(view_.get()); }

bool WebKitWebPage::canGoForward() const { return webkit_web_view_can_go_forward(view_.get()); }

bool WebKitWebPage::hasOnlySecureContent() const {
    auto address = url();
    // All three must hold: a page without an address, one over http and an https page that pulled
    // in insecure content each give false.
    return address && address->scheme() == "https" && !insecureContent_;
}

sigc::connection WebKitWebPage::observe(Observed value, std::function<void()> changed) {
    // The index creates the signal at the first observer of a value. An observer that goes away
    // before the page must disconnect the returned connection if its callback captures it.
    return signals_[value].connect(std::move(changed));
}

// ---- Loading

void WebKitWebPage::load(const Url& address) {
    // Without a coordinator there is no policy client, and a script address takes the ordinary
    // path below.
    if (policy_ && address.scheme() == "javascript") {
        policy_->decideScriptAddress(address);
        return;
    }
    // Has to come before the request: the engine's policy question about this load must find the
    // flag set to count as the browser's own.
    if (policy_) policy_->expectLoad();
    // WebKitGTK has no per-request time-out; the network session's own limits apply.
    WebKitURIRequest* request = webkit_uri_request_new(address.absoluteString().c_str());
    webkit_web_view_load_request(view_.get(), request);
    g_object_unref(request);
}

void WebKitWebPage::loadFile(const Url& file, const Url&) {
    if (policy_) policy_->expectLoad();
    // File pages may not read other files (allow-file-access-from-file-urls
    // stays off), so a file page can read only itself.
    webkit_web_view_load_uri(view_.get(), file.absoluteString().c_str());
}

void WebKitWebPage::reload() { webkit_web_view_reload(view_.get()); }

void WebKitWebPage::reloadFromOrigin() { webkit_web_view_reload_bypass_cache(view_.get()); }

void WebKitWebPage::stopLoading() { webkit_web_view_stop_loading(view_.get()); }

// ---- Interaction state

std::optional<Bytes> WebKitWebPage::interactionState() const {
    // The state and its serialized form are references owned here, and each is released on the
    // way; the result is a copy that outlives both.
    WebKitWebViewSessionState* state = webkit_web_view_get_session_state(view_.get());
    if (!state) return std::nullopt;
    GBytes* bytes = webkit_web_view_session_state_serialize(state);
    webkit_web_view_session_state_unref(state);
    if (!bytes) return std::nullopt;
    gsize size = 0;
    const auto* data = static_cast<const uint8_t*>(g_bytes_get_data(bytes, &size));
    Bytes result(data, data + size);
    g_bytes_unref(bytes);
    return result;
}

void WebKitWebPage::restoreInteractionState(const Bytes& state) {
    GBytes* bytes = g_bytes_new(state.data(), state.size());
    WebKitWebViewSessionState* session = webkit_web_view_session_state_new(bytes);
    g_bytes_unref(bytes);
    if (!session) return;  // not WebKit's: the view stays without an address
    webkit_web_view_restore_session_state(view_.get(), session);
    webkit_web_view_session_state_unref(session);
    // Restoring fills the back/forward list; going to its current item shows the page.
    if (WebKitBackForwardListItem* current = webkit_back_forward_list_get_current_item(history_.get()))
        webkit_web_view_go_to_back_forward_list_item(view_.get(), current);
}

// ---- Options

double WebKitWebPage::pageZoom() const { return webkit_web_view_get_zoom_level(view_.get()); }

void WebKitWebPage::setPageZoom(double zoom) { webkit_web_view_set_zoom_level(view_.get(), zoom); }

void WebKitWebPage::setCustomUserAgent(const std::optional<std::string>& userAgent) {
    const std::string value = userAgent ? *userAgent : browserUserAgent(hostMachine());
    webkit_settings_set_user_agent(webkit_web_view_get_settings(view_.get()), value.c_str());
}

void WebKitWebPage::setAllowsBackForwardGestures(bool allow) {
    // The wish is stored even when it cannot take effect yet; the realize handler picks it up
    // later. Turning the gestures off applies at once, realized or not.
    allowsGestures_ = allow;
    applyBackForwardGestures(view_.get(), allow && gtk_widget_get_realized(widget()));
}

// Pinch-to-zoom is always on in WebKitGTK.
void WebKitWebPage::setAllowsMagnification(bool) {}

// WebKitGTK has no link previews.
void WebKitWebPage::setAllowsLinkPreview(bool) {}

// ---- Delegation and placement

void WebKitWebPage::setCoordinator(std::shared_ptr<TabCoordinator> coordinator) {
    // The old policy client goes first, while the coordinator it passes questions to is still in
    // place. A null coordinator leaves the page without a client, and loads then go to the engine
    // unannounced.
    policy_.reset();
    coordinator_ = std::move(coordinator);
    if (coordinator_) policy_ = std::make_unique<WebKitPolicyClient>(*this);
}

// The page's own reference keeps the view alive when the parent lets go of it, so it can be put in
// another place afterwards. An overlay and a paned hold children in more than one position, so
// their branches first test which position this one has.
void WebKitWebPage::removeFromParent() {
    GtkWidget* child = widget();
    GtkWidget* parent = gtk_widget_get_parent(child);
    if (!parent) return;
    // Containers that remember their child must be told; the rest only need the child unparented.
    if (GTK_IS_WINDOW(parent))
        gtk_window_set_child(GTK_WINDOW(parent), nullptr);
    else if (GTK_IS_BOX(parent))
        gtk_box_remove(GTK_BOX(parent), child);
    else if (GTK_IS_STACK(parent))
        gtk_stack_remove(GTK_STACK(parent), child);
    else if (GTK_IS_OVERLAY(parent) && gtk_overlay_get_child(GTK_OVERLAY(parent)) == child)
        gtk_overlay_set_child(GTK_OVERLAY(parent), nullptr);
    else if (GTK_IS_OVERLAY(parent))
        gtk_overlay_remove_overlay(GTK_OVERLAY(parent), child);
    else if (GTK_IS_FRAME(parent))
        gtk_frame_set_child(GTK_FRAME(parent), nullptr);
    else if (GTK_IS_PANED(parent) && gtk_paned_get_start_child(GTK_PANED(parent)) == child)
        gtk_paned_set_start_child(GTK_PANED(parent), nullptr);
    else if (GTK_IS_PANED(parent))
        gtk_paned_set_end_child(GTK_PANED(parent), nullptr);
    else
        gtk_widget_unparent(child);
}

bool WebKitWebPage::isInWindow() const {
    GtkRoot* root = gtk_widget_get_root(widget());
    return root && GTK_IS_WINDOW(root);
}

double WebKitWebPage::width() const { return gtk_widget_get_width(widget()); }

// ---- Page services

void WebKitWebPage::find(const std::string& text, bool backwards, std::function<void(bool)> done) {
    // Queued before the search starts, so the answer finds its callback waiting. The signals do
    // not say which search they answer, so order decides: with A and B waiting, the first signal
    // ends A and the second ends B.
    finds_.push_back(std::move(done));
    guint32 options = WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND;
    if (backwards) options |= WEBKIT_FIND_OPTIONS_BACKWARDS;
    webkit_find_controller_search(findController_.get(), text.c_str(), options, maxFindMatches);
}

void WebKitWebPage::finishFind(bool found) {
    if (finds_.empty()) return;
    // Taken off the queue before it is called, because the callback may start another search,
    // which adds to the same queue.
    auto done = std::move(finds_.front());
    finds_.pop_front();
    done(found);
}

// The extension in the web process evaluates, so no script value ever reaches
// this process. A page without it (or gone) answers with an error: nothing.
void WebKitWebPage::evaluateScript(const std::string& source, PageScript::World world,
                                   std::function<void(std::optional<std::string>)> done) {
    WebKitUserMessage* message = webkit_user_message_new(
        evaluateScriptMessage, g_variant_new("(ss)", WebKitScriptController::worldName(world), source.c_str()));
    webkit_web_view_send_message_to_page(
        view_.get(), message, cancellable_.get(),
        [](GObject* object, GAsyncResult* result, gpointer data) {
            std::unique_ptr<ScriptRequest> request(static_cast<ScriptRequest*>(data));
            GError* error = nullptr;
            WebKitUserMessage* reply = webkit_web_view_send_message_to_page_finish(WEBKIT_WEB_VIEW(object), result, &error);
            std::optional<std::string> text;
            if (reply) {
                GVariant* answer = webkit_user_message_get_parameters(reply);
                // The type is checked first because g_variant_get treats a mismatch as a
                // programming error. The answer is a maybe-string: nothing leaves the result
                // unset, while an empty string is a real result.
                if (answer && g_variant_is_of_type(answer, G_VARIANT_TYPE("ms"))) {
                    const char* value = nullptr;
                    g_variant_get(answer, "m&s", &value);
                    // The & in the format borrows the characters from the message, so they are
                    // copied before the reply is released.
                    if (value) text = value;
                }
                g_object_unref(reply);
            }
            if (error) g_error_free(error);
            request->done(std::move(text));
        },
        new ScriptRequest{std::move(done)});
}

void WebKitWebPage::snapshot(int width, std::function<void(std::shared_ptr<const Image>)> done) {
    // Takes the visible part of the page, not its full length. The scale is read now, so a move to
    // another display before the answer does not change the size, and it is at least 1 because
    // scaledImage divides by it.
    webkit_web_view_get_snapshot(
        view_.get(), WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, cancellable_.get(),
        [](GObject* object, GAsyncResult* result, gpointer data) {
            std::unique_ptr<SnapshotRequest> request(static_cast<SnapshotRequest*>(data));
            GError* error = nullptr;
            GdkTexture* texture = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(object), result, &error);
            if (error) g_error_free(error);
            std::shared_ptr<const Image> image;
            // On failure or cancellation there is no texture, and done gets null; the same happens
            // when the texture has no area.
            if (texture) {
                image = scaledImage(texture, request->width, request->scale);
                g_object_unref(texture);
            }
            request->done(std::move(image));
        },
        new SnapshotRequest{width, std::max(1, gtk_widget_get_scale_factor(widget())), std::move(done)});
}

// ---- Navigation

void WebKitWebPage::connectNavigationEvents() {
    g_signal_connect(view_.get(), "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                         auto* page = static_cast<WebKitWebPage*>(data);
                         switch (event) {
                             case WEBKIT_LOAD_STARTED:
                                 // A failure left over from an earlier load would otherwise
                                 // swallow this load's finished event.
                                 page->loadFailed_ = false;
                                 page->reportNavigation({NavigationEvent::Kind::started, std::nullopt, false});
                                 break;
                             case WEBKIT_LOAD_COMMITTED:
                                 page->reportNavigation({NavigationEvent::Kind::committed, std::nullopt, false});
                                 break;
                             case WEBKIT_LOAD_FINISHED:
                                 // WebKit ends a failed load too; that end was reported as the failure.
                                 if (!page->loadFailed_)
                                     page->reportNavigation({NavigationEvent::Kind::finished, std::nullopt, false});
                                 break;
                             case WEBKIT_LOAD_REDIRECTED: break;
                         }
                     }),
                     this);
    // Handled, so WebKit shows no error page of its own: the browser shows the tab's error.
    g_signal_connect(view_.get(), "load-failed",
                     G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gchar* failingURI, GError* error,
                                    gpointer data) -> gboolean {
                         auto* page = static_cast<WebKitWebPage*>(data);
                         page->loadFailed_ = true;
                         // The last value is true when the load had already committed, so the
                         // failure cut off a page partly shown rather than one that never arrived.
                         page->reportNavigation({NavigationEvent::Kind::failed,
                                                 PageStatus::engineError(error, failingURI),
                                                 event == WEBKIT_LOAD_COMMITTED});
                         return TRUE;
                     }),
                     this);
    // A certificate the session does not trust ends the load; there is no way past it.
    g_signal_connect(view_.get(), "load-failed-with-tls-errors",
                     G_CALLBACK(+[](WebKitWebView*, gchar* failingURI, GTlsCertificate*, GTlsCertificateFlags,
                                    gpointer data) -> gboolean {
                         auto* page = static_cast<WebKitWebPage*>(data);
                         page->loadFailed_ = true;
                         // This signal brings a certificate and flags but no GError, so an error
                         // in GLib's TLS domain is put together here and travels the same way as
                         // other failures.
                         EngineError failure;
                         failure.domain = g_quark_to_string(G_TLS_ERROR);
                         failure.code = G_TLS_ERROR_BAD_CERTIFICATE;
                         failure.message = "The certificate of the site is not trusted";
                         if (failingURI) failure.failingURL = failingURI;
                         // The certificate is checked before any content arrives, so nothing of
                         // this load has committed.
                         page->reportNavigation({NavigationEvent::Kind::failed, failure, false});
                         return TRUE;
                     }),
                     this);
    g_signal_connect(view_.get(), "web-process-terminated",
                     G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
                         // A crash, the memory limit and a termination on request are reported
                         // alike, since the reason is not passed on.
                         static_cast<WebKitWebPage*>(data)->reportNavigation(
                             {NavigationEvent::Kind::processTerminated, std::nullopt, false});
                     }),
                     this);
}

// Emits at once, so observers run inside the WebKit signal that caused the event.
void WebKitWebPage::reportNavigation(const NavigationEvent& event) { navigation_.emit(event); }

sigc::connection WebKitWebPage::observeNavigation(std::function<void(const NavigationEvent&)> event) {
    return navigation_.connect(std::move(event));
}

std::optional<CertificateSummary> WebKitWebPage::serverCertificate() const {
    GTlsCertificate* leaf = nullptr;
    GTlsCertificateFlags errors{};
    // The call fails for a page that did not come over TLS. The certificate stays the view's, so
    // it is summarized here without being released.
    if (!webkit_web_view_get_tls_info(view_.get(), &leaf, &errors)) return std::nullopt;
    return PageStatus::certificateSummary(leaf);
}

gboolean WebKitWebPage::receiveMessage(WebKitWebView*, WebKitUserMessage* message, gpointer data) {
    // FALSE leaves a message of another name to other handlers. From here on the answer is TRUE,
    // even for a body that is dropped, since the name marks it as meant for this bridge.
    if (g_strcmp0(webkit_user_message_get_name(message), pageBridgeMessage) != 0) return FALSE;
    // The web process runs what pages give it: anything but a JSON object is dropped.
    GVariant* parameters = webkit_user_message_get_parameters(message);
    if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE_STRING)) return TRUE;
    gsize length = 0;
    const char* text = g_variant_get_string(parameters, &length);
    // With exceptions turned off, bad input gives a discarded value instead of a throw through
    // GLib's C frames. An array such as [1] parses but fails the object test.
    Json body = Json::parse(text, text + length, nullptr, false);
    if (body.is_discarded() || !body.is_object()) return TRUE;
    // The extension only gives the function to the main frame.
    VeruPageBridge::shared().receive(*static_cast<WebKitWebPage*>(data), true, body);
    return TRUE;
}

}  // namespace quarn
