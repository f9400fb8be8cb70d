/*
 * Binds a text field and three buttons to the window's find state, with FindBarModel carrying out
 * searches and closing. Typing writes findQuery, whose observer compares the field with it and
 * updates the "not found" text; a query set elsewhere takes the same path into the field.
 * updatingField_ keeps such an outside change from being written back. Keys are caught ahead of
 * the field, so Return and Escape act on the model instead of the text.
 */
#include "views/window/FindBar.hpp"

#include "design/CardStyle.hpp"
#include "design/Veru.hpp"
#include "design/components/VeruIconButton.hpp"
#include "design/components/VeruSymbolView.hpp"
#include "design/components/VeruText.hpp"
#include "design/components/VeruTintedText.hpp"
#include "base/I18n.hpp"
#include "views/window/CardView.hpp"
#include "views/window/ViewStyle.hpp"
#include "windows/BrowserWindowState.hpp"

#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/root.h>

namespace quarn {

namespace {

constexpr CardView::Shadow kShadow{0.18, 10, 4};
constexpr double kButtonSize = 22;
// The system's red.
constexpr DynamicColor kRed{{1, 0.231, 0.188}, {1, 0.271, 0.227}};

// Strips the entry's own frame and background so that just the card around it shows.
constexpr const char* kCss =
    ".quarn-find-bar entry, .quarn-find-bar entry:focus-within, .quarn-find-bar entry text {"
    " background: none; border: none; box-shadow: none; outline: none; min-height: 0; padding: 0;"
    " color: inherit; font-size: 13px; }\n";

}  // namespace

FindBar::FindBar(BrowserWindowState& state)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL), state_(state), model_(state) {
    installViewStyle("FindBar", kCss);
    add_css_class("quarn-find-bar");
    set_name("find-bar");

    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    auto* icon = Gtk::make_managed<VeruSymbolView>("magnifyingglass", VeruText::bodySize);
    icon->setColor(Veru::secondary);
    icon->set_valign(Gtk::Align::CENTER);
    row->append(*icon);

    field_ = Gtk::make_managed<Gtk::Entry>();
    field_->set_has_frame(false);
    field_->set_placeholder_text(FindBarModel::placeholder());
    field_->set_size_request(fieldWidth, -1);
    field_->set_valign(Gtk::Align::CENTER);
    field_->set_name("find-field");
    // The placeholder is also given as the accessible label, so the field keeps a name once text
    // has been typed.
    gtk_accessible_update_property(GTK_ACCESSIBLE(field_->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   FindBarModel::placeholder().c_str(), -1);
    row->append(*field_);

    // Created once and then shown or hidden by refreshNotFound.
    notFound_ = Gtk::make_managed<VeruTintedText>(FindBarModel::notFoundText(),
                                                  VeruText::Font{.size = VeruText::captionSize}, kRed);
    notFound_->set_valign(Gtk::Align::CENTER);
    notFound_->set_name("find-not-found");
    row->append(*notFound_);

    previous_ = Gtk::make_managed<VeruIconButton>("chevron.up", tr("Find Previous"), false, std::nullopt, kButtonSize,
                                                  [this] { model_.findPrevious(); });
    next_ = Gtk::make_managed<VeruIconButton>("chevron.down", tr("Find Next"), false, std::nullopt, kButtonSize,
                                              [this] { model_.findNext(); });
    close_ = Gtk::make_managed<VeruIconButton>("xmark", tr("Close"), false, std::nullopt, kButtonSize,
                                               [this] { model_.close(); });
    previous_->set_name("find-previous");
    next_->set_name("find-next");
    close_->set_name("find-close");
    for (auto* button : {previous_, next_, close_}) {
        button->set_valign(Gtk::Align::CENTER);
        // A click on a button leaves the focus where it is, so the user can go on typing after
        // stepping through matches.
        button->set_focus_on_click(false);
        row->append(*button);
    }

    auto* card = Gtk::make_managed<CardView>(CardStyle{CardStyle::findBarRadius}, kShadow);
    card->setPadding(10, 6);
    card->setChild(row);
    append(*card);

    // The field and the window's query follow each other.
    field_->signal_changed().connect([this] {
        // syncField's set_text also emits changed. Without the guard, that would write to
        // findQuery while its observers are being told of a change.
        if (!updatingField_) state_.findQuery = std::string(field_->get_text());
    });
    // Both observers are needed: the "not found" text depends on the query as well as on the last
    // result, and either can change alone.
    queryConnection_ = state_.findQuery.observe([this](const std::string&) {
        syncField();
        refreshNotFound();
    });
    foundConnection_ = state_.findFound.observe([this](const std::optional<bool>&) { refreshNotFound(); });

    // Ahead of the field's own handling: Return searches (backwards with
    // Shift held at that moment), Escape closes.
    auto keys = Gtk::EventControllerKey::create();
    // The focus sits in the entry's inner text widget. The capture phase lets this controller see
    // a key before that widget handles it.
    keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    keys->signal_key_pressed().connect(
        [this](guint key, guint, Gdk::ModifierType modifiers) -> bool {
            // The main Return key, the keypad's Enter and the ISO Enter key have separate key
            // values.
            if (key == GDK_KEY_Return || key == GDK_KEY_KP_Enter || key == GDK_KEY_ISO_Enter) {
                // Masking first means that other modifiers, such as Caps Lock, do not affect the
                // direction.
                model_.submit((modifiers & Gdk::ModifierType::SHIFT_MASK) == Gdk::ModifierType::SHIFT_MASK);
                // Returning true stops the key here; other keys return false and reach the field
                // as normal typing.
                return true;
            }
            if (key == GDK_KEY_Escape) {
                model_.close();
                return true;
            }
            return false;
        },
        false);
    field_->add_controller(keys);

    // Each appearance puts the caret in the field.
    signal_map().connect([this] {
        // A plain focus grab on an entry selects its text, and the next key would replace the
        // query. Position -1 is the end, so with "cat" in the field, typing "s" gives "cats".
        field_->grab_focus_without_selecting();
        field_->set_position(-1);
    });

    // The window may already hold a query and a result, so the first state is set here.
    syncField();
    refreshNotFound();
}

// The observers capture this widget but belong to the window state, so they are cut here.
FindBar::~FindBar() {
    queryConnection_.disconnect();
    foundConnection_.disconnect();
}

bool FindBar::showsNotFound() const { return notFound_->get_visible(); }

bool FindBar::fieldHasFocus() const {
    const Gtk::Root* root = field_->get_root();
    const Gtk::Widget* focus = root ? root->get_focus() : nullptr;
    // The entry passes the focus to a text widget inside it, so the test accepts descendants too.
    // A field outside a window has no root and gives false.
    return focus && (focus == field_ || focus->is_ancestor(*field_));
}

void FindBar::syncField() {
    const std::string& query = state_.findQuery();
    // Typing comes back here through the findQuery observer with equal texts. Returning early
    // leaves the caret alone; otherwise an edit in the middle of a word would send it to the end.
    if (std::string(field_->get_text()) == query) return;
    updatingField_ = true;
    field_->set_text(query);
    field_->set_position(-1);
    updatingField_ = false;
}

void FindBar::refreshNotFound() { notFound_->set_visible(model_.showsNotFound()); }

}  // namespace quarn
