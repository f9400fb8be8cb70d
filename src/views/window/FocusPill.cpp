#include "views/window/FocusPill.hpp"

namespace quarn {

FocusPill::FocusPill(std::function<void()> onExit)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL), onExit_(std::move(onExit)) {
    add_css_class("quarn-focus-pill");
}

void FocusPill::update(const std::string&, std::optional<double>, std::optional<int>) {}

}  // namespace quarn
