#include "views/window/NoticeBanner.hpp"

namespace quarn {

NoticeBanner::NoticeBanner(TabNotice notice, std::shared_ptr<BrowserTab> tab)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL), notice_(std::move(notice)), tab_(tab) {
    add_css_class("quarn-notice-banner");
}

}  // namespace quarn
