/*
 * Builds a one-line input row around text that lives in the owner's property, and keeps the entry,
 * that property and the clear button in step. Typing goes from the entry into the property; a
 * change from elsewhere comes back through the observer and is written into the entry with
 * updating_ set, so it does not echo. Focus arrives through a controller and ends in setFocused,
 * which recolours the row and informs the owner. The clear button empties the property and leaves
 * the entry to follow.
 */
#include "design/components/VeruSearchField.hpp"

#include "base/I18n.hpp"
#include "design/MotionPolicy.hpp"
#include "design/Veru.hpp"
#include "design/VeruSearchFieldMetrics.hpp"
#include "design/components/TransitionSlot.hpp"
#include "design/components/VeruField.hpp"
#include "design/components/VeruPressStyle.hpp"
#include "design/components/VeruSymbolView.hpp"

#include <gtkmm/cssprovider.h>

#include <cmath>

namespace quarn {

namespace {

VeruTransition clearTransition() {
    VeruTransition t = VeruTransition::opacity();
    t.scale = VeruSearchFieldMetrics::clearEntranceScale;
    return t;
}

}  // namespace

// Creates the widgets first and connects signals after, since the handlers and the two closing
// calls use field_, icon_ and clearSlot_.
VeruSearchField::VeruSearchField(quarn::Property<std::string>& text, Options options)
    : Glib::ObjectBase("QuarnVeruSearchField"), text_(text), options_(std::move(options)) {
    const double height = options_.height;
    row_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, static_cast<int>(VeruSearchFieldMetrics::spacing));
    row_->set_valign(Gtk::Align::CENTER);
    const int padding = static_cast<int>(std::lround(VeruSearchFieldMetrics::horizontalPadding(height)));
    row_->set_margin_start(padding);
    row_->set_margin_end(padding);

    icon_ = Gtk::make_managed<VeruSymbolView>(options_.symbol, options_.fontSize);
    icon_->set_valign(Gtk::Align::CENTER);
    row_->append(*icon_);

    entry_ = Gtk::make_managed<Gtk::Entry>();
    entry_->set_has_frame(false);
    entry_->set_hexpand(true);
    entry_->set_valign(Gtk::Align::CENTER);
    entry_->set_placeholder_text(options_.placeholder);
    // Set before signal_changed is connected, so the starting text is not written back to the
    // property.
    entry_->set_text(text_.get());
    entry_->set_name(options_.identifier.value_or("veru-search-field"));
    gtk_accessible_update_property(GTK_ACCESSIBLE(entry_->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   options_.placeholder.c_str(), -1);
    applyFontSize();
    row_->append(*entry_);

    auto* clearSymbol = Gtk::make_managed<VeruSymbolView>("xmark.circle.fill", options_.fontSize);
    clearSymbol->setColor(Veru::tertiary);
    clear_ = Gtk::make_managed<Gtk::Button>();
    clear_->set_child(*clearSymbol);
    VeruPressStyle{VeruSearchFieldMetrics::clearPressScale, std::nullopt}.apply(*clear_);
    clear_->set_focus_on_click(false);
    clear_->set_can_focus(false);
    clear_->set_valign(Gtk::Align::CENTER);
    gtk_accessible_update_property(GTK_ACCESSIBLE(clear_->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, tr("Clear").c_str(), -1);
    clear_->signal_clicked().connect([this] { text_.set(""); });
    g_object_ref_sink(clear_->gobj());  // kept while it is out of the slot
    clearSlot_ = Gtk::make_managed<TransitionSlot>();
    clearSlot_->set_valign(Gtk::Align::CENTER);
    row_->append(*clearSlot_);

    // Appended after the clear slot, so the accessory stays at the trailing end whether or not the
    // slot is filled.
    if (options_.accessory) row_->append(*options_.accessory);

    field_ = Gtk::make_managed<VeruField>(*row_, VeruSearchFieldMetrics::cornerRadius(height, options_.radius));
    field_->set_size_request(-1, static_cast<int>(std::lround(height)));
    setChild(field_);

    entry_->signal_changed().connect([this] {
        // Set while the observer below replaces the text; without it, that replacement would be
        // stored in the property again from inside its own notification.
        if (updating_) return;
        text_.set(entry_->get_text());
        // Returns at once when the button already matches the text, so calling it here and from
        // the observer does no double work.
        syncClearButton();
    });
    textConnection_ = text_.observe([this](const std::string& value) {
        // Text that came from typing is already equal here. Setting it again would throw the
        // cursor to the end in the middle of a word.
        if (std::string(entry_->get_text()) != value) {
            updating_ = true;
            entry_->set_text(value);
            entry_->set_position(-1);
            updating_ = false;
        }
        syncClearButton();
    });
    entry_->signal_activate().connect([this] {
        if (options_.onSubmit) options_.onSubmit();
    });

    // Ahead of the text field's own key handling, so that a declined key still reaches it.
    keys_ = Gtk::EventControllerKey::create();
    keys_->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    keys_->signal_key_pressed().connect(
        [this](guint key, guint, Gdk::ModifierType) -> bool {
            if (key == GDK_KEY_Down || key == GDK_KEY_KP_Down) return options_.onMove && options_.onMove(1);
            if (key == GDK_KEY_Up || key == GDK_KEY_KP_Up) return options_.onMove && options_.onMove(-1);
            if (key == GDK_KEY_Escape) return options_.onEscape && options_.onEscape();
            return false;
        },
        false);
    entry_->add_controller(keys_);

    focus_ = Gtk::EventControllerFocus::create();
    // The entry hands keyboard focus to an inner text widget, so the test is whether focus lies
    // anywhere within it, not on the entry itself.
    focus_->property_contains_focus().signal_changed().connect([this] { setFocused(focus_->contains_focus()); });
    entry_->add_controller(focus_);

    signal_map().connect([this] {
        // Mapping happens again each time the field is hidden and shown; only the first one may
        // take focus.
        if (appeared_) return;
        appeared_ = true;
        if (options_.focusOnAppear) entry_->grab_focus_without_selecting();
    });
    // focused_ is already false, so this sets the resting colours without calling onFocusChange.
    setFocused(false);
    syncClearButton();
}

// The property outlives the field and its observer captures this, so the connection has to end
// here. The unref returns the reference the constructor took on the clear button.
VeruSearchField::~VeruSearchField() {
    textConnection_.disconnect();
    g_object_unref(clear_->gobj());
}

// A provider added to a style context styles that widget alone, not its descendants, so the inner
// children get it as well. The raised priority lets it win over style sheets installed at plain
// application priority.
void VeruSearchField::applyFontSize() {
    auto css = Gtk::CssProvider::create();
    const std::string size = std::to_string(options_.fontSize);
    css->load_from_data("entry, text { font-size: " + size + "px; min-height: 0; padding: 0; }");
    entry_->get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 2);
    for (Gtk::Widget* c = entry_->get_first_child(); c; c = c->get_next_sibling()) {
        c->get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 2);
    }
}

// Compares with the last counter, which starts at 0: a first request of 0 does nothing, a 1 moves
// focus, and a second 1 is ignored.
void VeruSearchField::setFocusRequest(int request) {
    if (request == focusRequest_) return;
    focusRequest_ = request;
    entry_->grab_focus_without_selecting();
}

// Colours are applied on each call, but the owner hears only of real changes.
void VeruSearchField::setFocused(bool focused) {
    const bool changed = focused != focused_;
    focused_ = focused;
    field_->setFocused(focused);
    icon_->setColor(focused ? Veru::accent : Veru::secondary);
    if (changed && options_.onFocusChange) options_.onFocusChange(focused);
}

bool VeruSearchField::showsClearButton() const { return clearSlot_->child() == clear_; }

// The slot's child is the record of what is shown, so there is no separate flag to keep in step.
// Null empties the slot with the same transition.
void VeruSearchField::syncClearButton() {
    const bool want = !text_.get().empty();
    if (want == showsClearButton()) return;
    const MotionAnimation animation = MotionPolicy::current().resolve(MotionToken::quick);
    clearSlot_->setChild(want ? clear_ : nullptr, clearTransition(), animation);
}

}  // namespace quarn
