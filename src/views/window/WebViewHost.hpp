#pragma once

#include <gtkmm/widget.h>

#include <memory>

namespace quarn {

class BrowserTab;

// The place of a tab's web view in the window. The web view belongs to the
// tab: the host asks for it (making it on first need), takes it from whatever
// container holds it now and lets it go again when the host goes. It never
// changes the keyboard focus.
class WebViewHost : public Gtk::Widget {
public:
    // Empty until the first update.
    explicit WebViewHost(std::shared_ptr<BrowserTab> tab);
    ~WebViewHost() override;

    const std::shared_ptr<BrowserTab>& tab() const { return tab_; }
    // Puts the tab's web view into the host unless it is already here,
    // making the web view when the tab has none.
    void update();
    // The web view shown now, if any.
    GtkWidget* shownWebView() const;

private:
    void webViewChanged();
    void restoreWebView();

    std::shared_ptr<BrowserTab> tab_;
};

}  // namespace quarn
