#pragma once

#include "tabs/TabNotice.hpp"

#include <gtkmm/box.h>

#include <memory>

namespace quarn {

class BrowserTab;

// The card that reports something the browser did to the page, with at most
// one follow-up action.
class NoticeBanner : public Gtk::Box {
public:
    NoticeBanner(TabNotice notice, std::shared_ptr<BrowserTab> tab);

private:
    TabNotice notice_;
    std::weak_ptr<BrowserTab> tab_;
};

}  // namespace quarn
