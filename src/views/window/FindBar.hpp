#pragma once

#include "windows/FindBarModel.hpp"

#include <gtkmm/box.h>
#include <gtkmm/entry.h>

namespace quarn {

class BrowserWindowState;
class VeruIconButton;
class VeruTintedText;

// The find-in-page card in the content area's top-trailing corner, bound to
// the window's find state: the field edits findQuery, Return (Shift-Return
// backwards) and the chevrons search, "Close" and Escape hide the bar, and
// "Not found" shows only after a search that found nothing for a query that
// is not empty. The root view shows it while find is visible; each time it
// appears, the field takes the keyboard.
class FindBar : public Gtk::Box {
public:
    static constexpr int fieldWidth = 190;

    explicit FindBar(BrowserWindowState& state);
    ~FindBar() override;

    Gtk::Entry& field() { return *field_; }
    bool showsNotFound() const;
    // Whether the keyboard is in the search field (its text part holds the focus).
    bool fieldHasFocus() const;
    VeruIconButton& previousButton() { return *previous_; }
    VeruIconButton& nextButton() { return *next_; }
    VeruIconButton& closeButton() { return *close_; }

private:
    void syncField();
    void refreshNotFound();

    BrowserWindowState& state_;
    FindBarModel model_;
    Gtk::Entry* field_;
    VeruTintedText* notFound_;
    VeruIconButton* previous_;
    VeruIconButton* next_;
    VeruIconButton* close_;
    bool updatingField_ = false;
    sigc::connection queryConnection_;
    sigc::connection foundConnection_;
};

}  // namespace quarn
