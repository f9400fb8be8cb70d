#pragma once

#include "library/AddressSuggestion.hpp"

#include <gtkmm/box.h>

#include <functional>

namespace quarn {

class AddressBarModel;

// The floating list of address suggestions under the address field. It never
// takes the keyboard focus, so the field keeps it while rows are clicked.
class SuggestionList : public Gtk::Box {
public:
    SuggestionList(AddressBarModel& model, std::function<void(const AddressSuggestion&)> choose);

private:
    AddressBarModel& model_;
    std::function<void(const AddressSuggestion&)> choose_;
};

}  // namespace quarn
