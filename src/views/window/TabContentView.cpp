#include "views/window/TabContentView.hpp"

#include "platform/webkit/WebKitWebPage.hpp"
#include "tabs/BrowserTab.hpp"

namespace quarn {

TabContentView::TabContentView(std::shared_ptr<BrowserTab> tab, BrowserWindowState& state, AppEnvironment& environment)
    : tab_(std::move(tab)), state_(state), environment_(environment) {
    add_css_class("quarn-tab-content");
    set_hexpand(true);
    set_vexpand(true);
    tab_->webView.signalChanged().connect(sigc::hide(sigc::mem_fun(*this, &TabContentView::showWebView)));
    showWebView();
}

TabContentView::~TabContentView() {
    // The web view belongs to its tab: take it out, never destroy it here.
    if (shownWebView_ && gtk_widget_get_parent(shownWebView_) == GTK_WIDGET(gobj())) unset_child();
}

void TabContentView::showWebView() {
    auto* page = dynamic_cast<WebKitWebPage*>(tab_->webView().get());
    GtkWidget* widget = page ? page->widget() : nullptr;
    if (widget == shownWebView_ && widget && gtk_widget_get_parent(widget) == GTK_WIDGET(gobj())) return;
    if (shownWebView_ && gtk_widget_get_parent(shownWebView_) == GTK_WIDGET(gobj())) unset_child();
    shownWebView_ = widget;
    if (!page) return;
    page->removeFromParent();
    gtk_widget_set_hexpand(widget, TRUE);
    gtk_widget_set_vexpand(widget, TRUE);
    gtk_overlay_set_child(gobj(), widget);
}

}  // namespace quarn
