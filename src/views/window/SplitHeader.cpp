#include "views/window/SplitHeader.hpp"

namespace quarn {

SplitHeader::SplitHeader(std::shared_ptr<BrowserTab> tab, BrowserWindowState& state)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL), tab_(std::move(tab)), state_(state) {
    add_css_class("quarn-split-header");
}

}  // namespace quarn
