#pragma once

#include "base/Property.hpp"
#include "design/components/VeruBin.hpp"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/eventcontrollerfocus.h>
#include <gtkmm/eventcontrollerkey.h>

#include <functional>
#include <optional>
#include <string>

namespace quarn {

class TransitionSlot;
class VeruField;
class VeruSymbolView;

// The single-line field of search-like input: a leading symbol, the text, a clear
// button while there is text, and an optional accessory, on the field surface.
// Its owner holds the text and is told of Return, arrow moves, Escape and focus:
//   Return        onSubmit
//   Down / Up     onMove(+1 / −1); handled only when it returns true, otherwise the
//                 key goes on to the text field
//   Escape        onEscape; handled only when it returns true
// Focus requests are edge-triggered: a change of the request counter (or the first
// appearance with focusOnAppear) moves focus into the field.
class VeruSearchField : public VeruBin {
public:
    struct Options {
        std::string placeholder{};
        std::string symbol = "magnifyingglass";
        double height = 30;
        double fontSize = 13;
        std::optional<double> radius{};
        bool focusOnAppear = false;
        std::optional<std::string> identifier{};  // the text field's widget name; "veru-search-field" by default
        std::function<void()> onSubmit{};
        std::function<bool(int)> onMove{};
        std::function<bool()> onEscape{};
        std::function<void(bool)> onFocusChange{};
        Gtk::Widget* accessory = nullptr;
    };

    // `text` is the owner's and must outlive the field.
    VeruSearchField(quarn::Property<std::string>& text, Options options);
    ~VeruSearchField() override;

    // Every change of the counter asks for focus.
    void setFocusRequest(int request);
    int focusRequest() const { return focusRequest_; }

    bool isFocused() const { return focused_; }
    Gtk::Entry& entry() { return *entry_; }
    Gtk::Button& clearButton() { return *clear_; }
    bool showsClearButton() const;
    VeruField& field() { return *field_; }

private:
    void setFocused(bool focused);
    void syncClearButton();
    void applyFontSize();

    quarn::Property<std::string>& text_;
    Options options_;
    int focusRequest_ = 0;
    bool focused_ = false;
    bool appeared_ = false;
    bool updating_ = false;
    Gtk::Box* row_;
    VeruSymbolView* icon_;
    Gtk::Entry* entry_;
    TransitionSlot* clearSlot_;
    Gtk::Button* clear_;
    VeruField* field_;
    Glib::RefPtr<Gtk::EventControllerKey> keys_;
    Glib::RefPtr<Gtk::EventControllerFocus> focus_;
    sigc::connection textConnection_;
};

}  // namespace quarn
