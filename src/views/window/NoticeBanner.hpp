#pragma once

#include "tabs/NoticeBannerModel.hpp"
#include "tabs/TabNotice.hpp"

#include <gtkmm/box.h>
#include <gtkmm/button.h>

#include <memory>

namespace Gtk {
class Label;
}

namespace quarn {

class BorderedButton;
class BrowserTab;
class VeruSymbolView;

// The card that reports something the browser did to the page, with at most
// one follow-up action ("Always Allow" for blocked pop-up windows) and a
// dismiss button. The notice clears itself after 8 seconds, and when the
// banner leaves the screen while it is still set.
class NoticeBanner : public Gtk::Box {
public:
    NoticeBanner(TabNotice notice, std::shared_ptr<BrowserTab> tab);
    ~NoticeBanner() override;

    const TabNotice& notice() const { return notice_; }
    // Present only while the notice offers to allow pop-up windows.
    Gtk::Button* alwaysAllowButton();
    Gtk::Button& dismissButton() { return *dismiss_; }
    Gtk::Label& textLabel() { return *text_; }

private:
    void show(const TabNotice& notice);

    TabNotice notice_;
    std::weak_ptr<BrowserTab> tab_;
    std::unique_ptr<NoticeBannerModel> model_;
    VeruSymbolView* symbol_;
    Gtk::Label* text_;
    BorderedButton* alwaysAllow_;
    Gtk::Button* dismiss_;
    sigc::connection noticeConnection_;
};

}  // namespace quarn
