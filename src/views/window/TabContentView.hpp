#pragma once

#include <gtkmm/overlay.h>

#include <memory>

namespace quarn {

class AppEnvironment;
class BrowserTab;
class BrowserWindowState;

// Everything that fills the content area for one tab: its web view and the
// pages and banners over it.
class TabContentView : public Gtk::Overlay {
public:
    TabContentView(std::shared_ptr<BrowserTab> tab, BrowserWindowState& state, AppEnvironment& environment);
    ~TabContentView() override;

    const std::shared_ptr<BrowserTab>& tab() const { return tab_; }

private:
    void showWebView();

    std::shared_ptr<BrowserTab> tab_;
    BrowserWindowState& state_;
    AppEnvironment& environment_;
    GtkWidget* shownWebView_ = nullptr;
};

}  // namespace quarn
