#include "views/window/WebViewHost.hpp"

#include "design/components/VeruWidgets.hpp"
#include "platform/webkit/WebKitWebPage.hpp"
#include "tabs/BrowserTab.hpp"

#include <glibmm/main.h>
#include <gtkmm/binlayout.h>

namespace quarn {

WebViewHost::WebViewHost(std::shared_ptr<BrowserTab> tab)
    : Glib::ObjectBase("QuarnWebViewHost"), tab_(std::move(tab)) {
    add_css_class("quarn-web-view-host");
    set_layout_manager(Gtk::BinLayout::create());
    set_hexpand(true);
    set_vexpand(true);
    set_overflow(Gtk::Overflow::HIDDEN);
    // The web view stays with its tab: the host only lets it go.
    VeruWidgets::unparentChildrenOnDestroy(*this);
    tab_->webView.signalChanged().connect(sigc::hide(sigc::mem_fun(*this, &WebViewHost::webViewChanged)));
}

WebViewHost::~WebViewHost() { VeruWidgets::unparentChildren(GTK_WIDGET(gobj())); }

GtkWidget* WebViewHost::shownWebView() const {
    auto* page = dynamic_cast<WebKitWebPage*>(tab_->webView().get());
    if (!page || gtk_widget_get_parent(page->widget()) != GTK_WIDGET(const_cast<WebViewHost*>(this)->gobj()))
        return nullptr;
    return page->widget();
}

void WebViewHost::update() {
    auto page = std::dynamic_pointer_cast<WebKitWebPage>(tab_->ensureWebView());
    if (!page) return;
    GtkWidget* view = page->widget();
    GtkWidget* self = GTK_WIDGET(gobj());
    if (gtk_widget_get_parent(view) == self) return;
    while (GtkWidget* child = gtk_widget_get_first_child(self)) gtk_widget_unparent(child);
    page->removeFromParent();
    gtk_widget_set_hexpand(view, TRUE);
    gtk_widget_set_vexpand(view, TRUE);
    gtk_widget_set_parent(view, self);
}

void WebViewHost::webViewChanged() {
    if (tab_->webView()) {
        update();
        return;
    }
    // The tab gave its web view up (suspended, or closing). Make a new one only
    // if the tab is still shown here once the change has settled: a closing
    // tab has left its window by then.
    Glib::signal_idle().connect_once(sigc::mem_fun(*this, &WebViewHost::restoreWebView));
}

void WebViewHost::restoreWebView() {
    if (!tab_->webView() && get_root() && tab_->host.lock() && tab_->url()) update();
}

}  // namespace quarn
