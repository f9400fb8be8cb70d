#include "views/window/SuggestionList.hpp"

namespace quarn {

SuggestionList::SuggestionList(AddressBarModel& model, std::function<void(const AddressSuggestion&)> choose)
    : Gtk::Box(Gtk::Orientation::VERTICAL), model_(model), choose_(std::move(choose)) {
    add_css_class("quarn-suggestion-list");
    set_focusable(false);
    set_can_focus(false);
}

}  // namespace quarn
