/*
 * Runs the dialog side of a passkey ceremony: the constructor builds and presents the window, the
 * user's choices go out through the handlers, and progress comes back through showPasskeys,
 * showWorking and askForPin. The sheet does not close itself: cancelling just calls a handler, and
 * the owner ends the sheet with close or by destroying it. Once closed_ is set, user input and
 * later progress calls are ignored. The list exists only for signing in, so code shared by both
 * purposes must test list_ for null.
 */
#include "account/views/PasskeySheet.hpp"

#include "base/I18n.hpp"
#include "design/components/VeruProgressIndicator.hpp"
#include "design/components/VeruText.hpp"
#include "views/sheets/SheetView.hpp"

#include <gdk/gdkkeysyms.h>
#include <glibmm/main.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/label.h>
#include <gtkmm/listbox.h>
#include <gtkmm/entry.h>
#include <gtkmm/scrolledwindow.h>

namespace quarn {

namespace {

constexpr int kWidth = 420;

// The sheet's column: a SheetView with its heading and button row.
class PasskeySheetView final : public SheetView {
public:
    PasskeySheetView() : SheetView(kWidth) {}
    using SheetView::addButtonRow;
    using SheetView::addHeading;
    using SheetView::wrapWithinSheet;
};

}  // namespace

PasskeySheet::PasskeySheet(Gtk::Window& anchor, Purpose purpose, Handlers handlers)
    : purpose_(purpose), handlers_(std::move(handlers)), window_(std::make_unique<Gtk::Window>()) {
    const bool registering = purpose == Purpose::registration;
    window_->set_name("passkey-sheet");
    window_->set_title(registering ? tr("Create a Passkey") : tr("Sign In with a Passkey"));
    window_->set_modal(true);
    window_->set_resizable(false);
    window_->set_transient_for(anchor);
    window_->set_destroy_with_parent(true);

    auto* view = Gtk::make_managed<PasskeySheetView>();
    // The window owns the view once it is its child, so content_ and the other widget pointers are
    // valid only as long as the window is.
    content_ = view;
    view->addHeading(registering ? tr("Create a Passkey") : tr("Sign In with a Passkey"), "key");

    message_ = &VeruText::label(registering ? tr("Save the passkey of your Quarn Browser account on this computer, "
                                                 "in your keyring, or on a security key.")
                                            : tr("Looking for passkeys on this computer…"),
                                {.size = VeruText::calloutSize}, VeruText::Style::secondary);
    message_->set_name("passkey-message");
    PasskeySheetView::wrapWithinSheet(*message_);
    auto* messageRow = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    spinner_ = Gtk::make_managed<VeruProgressIndicator>(std::nullopt, VeruProgressIndicator::Style::spinner, 2);
    spinner_->set_visible(false);
    messageRow->append(*spinner_);
    messageRow->append(*message_);
    view->append(*messageRow);

    if (!registering) {
        list_ = Gtk::make_managed<Gtk::ListBox>();
        list_->set_name("passkey-list");
        list_->add_css_class("boxed-list");
        list_->set_selection_mode(Gtk::SelectionMode::SINGLE);
        // Stays hidden until showPasskeys has rows to put in it.
        list_->set_visible(false);
        // A click on a passkey (or Return on it) chooses it at once.
        connections_.push_back(list_->signal_row_activated().connect([this](Gtk::ListBoxRow* row) { choosePasskey(row->get_index()); }));
        auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
        scroller->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
        // The list takes the height of its rows up to 240 pixels and scrolls beyond that.
        scroller->set_propagate_natural_height(true);
        scroller->set_max_content_height(240);
        scroller->set_child(*list_);
        view->append(*scroller);
    }

    pinRow_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    pinRow_->set_visible(false);
    pin_ = Gtk::make_managed<Gtk::Entry>();
    pin_->set_name("passkey-pin");
    pin_->set_hexpand(true);
    pin_->set_visibility(false);
    pin_->set_input_purpose(Gtk::InputPurpose::PIN);
    pinContinue_ = Gtk::make_managed<Gtk::Button>(tr("Continue"));
    pinContinue_->set_name("passkey-pin-continue");
    pinRow_->append(*pin_);
    pinRow_->append(*pinContinue_);
    view->append(*pinRow_);
    // Shared by Return in the entry and the Continue button. The PIN is copied, the entry cleared
    // and the row hidden before the handler runs, because the handler may ask for the PIN again or
    // destroy the sheet; nothing of this object is touched after it. The visibility test drops a
    // second submission of the same PIN.
    auto submitPin = [this] {
        if (closed_ || !pinRow_->get_visible()) return;
        const std::string pin = pin_->get_text();
        if (pin.empty()) return;
        pin_->set_text("");
        pinRow_->set_visible(false);
        if (handlers_.pinEntered) handlers_.pinEntered(pin);
    };
    connections_.push_back(pin_->signal_activate().connect(submitPin));
    connections_.push_back(pinContinue_->signal_clicked().connect(submitPin));

    securityKey_ = Gtk::make_managed<Gtk::Button>(tr("Use a Security Key"));
    securityKey_->set_name("passkey-security-key");
    view->addButtonRow(securityKey_, registering ? tr("Save on This Computer") : tr("Sign In"), false);
    view->defaultButton().set_name(registering ? "passkey-save-here" : "passkey-sign-in");
    // Signing in needs a chosen passkey, so the button waits for the selection handler below to
    // enable it.
    if (!registering) view->defaultButton().set_sensitive(false);
    window_->set_default_widget(view->defaultButton());

    connections_.push_back(securityKey_->signal_clicked().connect([this] {
        if (!closed_ && handlers_.useSecurityKey) handlers_.useSecurityKey();
    }));
    connections_.push_back(view->defaultButton().signal_clicked().connect([this] {
        if (closed_) return;
        if (purpose_ == Purpose::registration) {
            if (handlers_.saveOnThisComputer) handlers_.saveOnThisComputer();
        } else {
            chooseSelectedPasskey();
        }
    }));
    connections_.push_back(view->cancelButton().signal_clicked().connect([this] { cancel(); }));
    if (list_) {
        // Losing the selected row also reports a change, so emptying the list disables the button
        // again.
        connections_.push_back(list_->signal_selected_rows_changed().connect([this] {
            content_->defaultButton().set_sensitive(list_->get_selected_row() != nullptr);
        }));
    }

    auto keys = Gtk::EventControllerKey::create();
    // In the capture phase the window sees Escape before the focused widget, which could otherwise
    // consume it.
    keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    connections_.push_back(keys->signal_key_pressed().connect(
        [this](guint key, guint, Gdk::ModifierType) {
            if (key != GDK_KEY_Escape) return false;
            cancel();
            return true;
        },
        false));
    window_->add_controller(keys);
    // Connected ahead of the default handler, which would destroy the window while window_ still
    // refers to it.
    connections_.push_back(window_->signal_close_request().connect(
        [this] {
            cancel();
            return true;  // the ceremony closes the sheet
        },
        false));

    window_->set_child(*view);
    window_->present();
    // When signing in, the button is still insensitive and cannot take the focus, so showPasskeys
    // grabs it again once a row is selected.
    view->defaultButton().grab_focus();
}

PasskeySheet::~PasskeySheet() {
    // The sheet may go from inside one of its own signal handlers: the window
    // is destroyed once that has returned. Its widgets still signal while they
    // go (a list losing its rows reports a new selection), so nothing of this
    // object may be reached from them any more.
    for (auto& connection : connections_) connection.disconnect();
    window_->set_visible(false);
    // A slot must be copyable, which a lambda holding a unique_ptr is not, so ownership passes to
    // a shared_ptr. Releasing the idle slot after its single run destroys the window.
    Glib::signal_idle().connect_once([window = std::shared_ptr<Gtk::Window>(std::move(window_))] {});
}

// Escape, the Cancel button and the window's close request all end here. closed_ is left alone, so
// the handler can be called more than once until close is called.
void PasskeySheet::cancel() {
    if (closed_) return;
    if (handlers_.cancel) handlers_.cancel();
}

void PasskeySheet::chooseSelectedPasskey() {
    if (closed_ || !list_) return;
    if (auto* row = list_->get_selected_row()) choosePasskey(row->get_index());
}

// A row's position in list_ is also its position in listed_. With two passkeys, 0 and 1 are
// accepted and 2 is refused, as is the -1 GTK reports for a row outside a list.
void PasskeySheet::choosePasskey(int index) {
    if (closed_ || index < 0 || static_cast<size_t>(index) >= listed_.size()) return;
    if (handlers_.usePasskey) handlers_.usePasskey(listed_[static_cast<size_t>(index)]);
}

// Can be called repeatedly: the old rows and credential IDs go first, then both are refilled in
// the same order, which choosePasskey relies on. An empty result hides the list and leaves nothing
// selected.
void PasskeySheet::showPasskeys(const std::vector<KeyringPasskeyAuthenticator::Passkey>& passkeys) {
    if (closed_ || !list_) return;
    while (auto* row = list_->get_row_at_index(0)) list_->remove(*row);
    listed_.clear();
    for (const auto& passkey : passkeys) {
        auto* label = Gtk::make_managed<Gtk::Label>(passkey.userName);
        label->set_xalign(0);
        label->set_ellipsize(Pango::EllipsizeMode::END);
        label->set_margin(10);
        list_->append(*label);
        listed_.push_back(passkey.credentialID);
    }
    list_->set_visible(!passkeys.empty());
    message_->set_text(passkeys.empty() ? tr("No passkey for Quarn Browser is saved on this computer.")
                                        : tr("Choose a passkey saved on this computer, or use a security key."));
    if (!passkeys.empty()) {
        // Selecting the first row enables the default button through the selection handler; only
        // then can it take the focus.
        list_->select_row(*list_->get_row_at_index(0));
        content_->defaultButton().grab_focus();
    }
}

// When signing in, the default button needs a selected row as well as enabled; when registering
// there is no list and enabled alone decides.
void PasskeySheet::setChoicesEnabled(bool enabled) {
    securityKey_->set_sensitive(enabled);
    content_->defaultButton().set_sensitive(enabled && (!list_ || list_->get_selected_row()));
    if (list_) list_->set_sensitive(enabled);
}

// The choices and the PIN row are withdrawn while work is under way, so the sheet cannot start a
// second request meanwhile. The Cancel button is left as it is.
void PasskeySheet::showWorking(bool securityKey) {
    if (closed_) return;
    setChoicesEnabled(false);
    pinRow_->set_visible(false);
    spinner_->set_visible(true);
    spinner_->setSpinning(true);
    message_->set_text(securityKey ? tr("Insert your security key and touch it.")
                                   : tr("Waiting for the keyring…"));
}

// retry changes only the wording; submitPin has already cleared a rejected PIN from the entry.
void PasskeySheet::askForPin(bool retry) {
    if (closed_) return;
    setChoicesEnabled(false);
    spinner_->setSpinning(false);
    spinner_->set_visible(false);
    message_->set_text(retry ? tr("That PIN is not correct. Enter the PIN of your security key again.")
                             : tr("Enter the PIN of your security key."));
    // The row must be visible before its entry can take the focus.
    pinRow_->set_visible(true);
    pin_->grab_focus();
}

// Only hides the window; destroying it is left to the destructor. closed_ is set first, so signals
// raised by the following steps find the sheet closed, and a second call has no effect. Clearing
// the entry keeps a half-typed PIN from staying in it.
void PasskeySheet::close() {
    if (closed_) return;
    closed_ = true;
    pin_->set_text("");
    window_->set_visible(false);
}

}  // namespace quarn
