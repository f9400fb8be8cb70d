#pragma once

#include "views/window/CardView.hpp"

#include <gtkmm/box.h>

#include <vector>

namespace quarn {

// The card of a private window's start page that says, in three rows, what
// private browsing keeps and what it does not. Each row is one element for
// accessibility, read as its title followed by its text; the symbols are
// skipped. It informs only.
class PrivateExplanation : public CardView {
public:
    PrivateExplanation();

    // The rows, in order, for tests.
    const std::vector<Gtk::Box*>& rows() const { return rows_; }

private:
    std::vector<Gtk::Box*> rows_;
};

}  // namespace quarn
