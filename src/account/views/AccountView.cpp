/*
 * Builds the account settings pane as a column of groups and keeps it in step with the account
 * model, the session, the sync state and the sync setting. Observed changes meet in
 * scheduleRebuild, which queues one idle rebuild; that plans a list of parts, each with a key, a
 * signature of what it shows and a builder, and makes widgets only where key or signature differ
 * from what is on screen. Account actions go through perform to the model, and their results come
 * back through the observers. Typed text and the open recovery section are remembered in members,
 * so they outlast the widgets. Account-wide destructive actions pass through ask first, and a new
 * recovery key appears in a sheet of its own.
 */
#include "account/views/AccountView.hpp"

#include "account/AccountPanePresenter.hpp"
#include "account/views/RecoveryKitSheet.hpp"
#include "app/AppEnvironment.hpp"
#include "app/BrowserServices.hpp"
#include "base/I18n.hpp"
#include "base/LocaleFormat.hpp"
#include "design/Veru.hpp"
#include "design/components/VeruAppearance.hpp"
#include "design/components/VeruProgressIndicator.hpp"
#include "design/components/VeruSymbolView.hpp"
#include "design/components/VeruText.hpp"
#include "sync/SyncCoordinator.hpp"

#include <glibmm/main.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/expander.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/textview.h>
#include <gtkmm/stylecontext.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <functional>
#include <utility>

namespace quarn {

namespace P = AccountPanePresenter;

namespace {

// The static flag makes the provider a one-time addition for the whole process, so opening the
// pane again does not stack copies of it on the display. The default display must exist by then,
// so this runs from the constructor and not earlier.
void installStyle() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    auto provider = Gtk::CssProvider::create();
    // The accent at 18 % behind the badge of this device (the badge follows the
    // system's scheme); the borderless destructive buttons in the theme's destructive colour.
    const auto accent = [](ColorScheme scheme) { return Veru::accent.resolve(scheme).opacity(0.18).css(); };
    // Both accents are resolved to fixed CSS colours here. Which one applies is later decided by
    // the veru-light or veru-dark class on the badge, so a change of scheme needs no new style
    // sheet.
    provider->load_from_data(std::string(
        ".account-badge { border-radius: 999px; padding: 1px 5px; }\n"
        ".veru-light.account-badge { background-color: ") + accent(ColorScheme::light) + "; }\n"
        ".veru-dark.account-badge { background-color: " + accent(ColorScheme::dark) + "; }\n"
        "button.flat.account-remove { color: @destructive_color; }\n"
        ".account-recovery-field { border: 1px solid alpha(currentColor, 0.15); border-radius: 6px; }\n"
        ".account-recovery-text { font-family: monospace; font-size: 12px; }\n"
        ".account-recovery-text, .account-recovery-text text { background: transparent; }");
    Gtk::StyleContext::add_provider_for_display(Gdk::Display::get_default(), provider,
                                                GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

// Searches depth first, the root included, and returns the first match or null. Names such as
// "account-approve" repeat in every row of their kind, so a match is the first in tree order, not
// a unique one.
Gtk::Widget* findNamed(Gtk::Widget& root, const std::string& name) {
    if (root.get_name().raw() == name) return &root;
    for (auto* child = root.get_first_child(); child; child = child->get_next_sibling())
        if (auto* found = findNamed(*child, name)) return found;
    return nullptr;
}

Gtk::Label& wrapped(Gtk::Label& label) {
    label.set_wrap(true);
    label.set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    // A natural width of one character keeps long text from widening the pane; hexpand then gives
    // the label the width that is really there, and it wraps within that.
    label.set_max_width_chars(1);
    label.set_hexpand(true);
    return label;
}

Gtk::Box& symbolLabel(const std::string& symbol, Gtk::Label& label, double size) {
    auto& box = *Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    auto& glyph = *Gtk::make_managed<VeruSymbolView>(symbol, size);
    glyph.set_valign(Gtk::Align::CENTER);
    box.append(glyph);
    box.append(label);
    return box;
}

Gtk::Button& symbolButton(const std::string& symbol, const std::string& title, const std::string& name) {
    auto& button = *Gtk::make_managed<Gtk::Button>();
    button.set_child(symbolLabel(symbol, *Gtk::make_managed<Gtk::Label>(title), 13));
    button.set_halign(Gtk::Align::START);
    // Without a name the widget keeps reporting its type name, which focusedNamed takes as
    // unnamed, so rebuild does not try to bring the focus back to it.
    if (!name.empty()) button.set_name(name);
    return button;
}

Gtk::Label& caption(const std::string& text) {
    return wrapped(VeruText::label(text, {.size = VeruText::captionSize}, VeruText::Style::secondary));
}

// A device or passkey row: its symbol, the title line over a caption, and a
// borderless Remove button when the row can be removed.
Gtk::Box& accountRow(const std::string& name, int spacing, const std::string& symbolName, Gtk::Widget& titleLine,
                     const std::string& detail, const std::function<void()>& remove) {
    auto& row = *Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, spacing);
    row.set_name(name);
    auto& symbol = *Gtk::make_managed<VeruSymbolView>(symbolName, 16);
    // The fixed width lines up the titles of all rows, however wide each symbol is.
    symbol.set_size_request(22, -1);
    symbol.set_valign(Gtk::Align::CENTER);
    VeruText::setStyle(symbol, VeruText::Style::secondary);
    row.append(symbol);
    auto& column = *Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 1);
    column.set_hexpand(true);
    column.append(titleLine);
    auto& below = caption(detail);
    below.set_xalign(0);
    column.append(below);
    row.append(column);
    // An empty function means the row cannot be removed, and no button is made. The button's name
    // is built from the row's, so "account-device" gives "account-device-remove".
    if (remove) {
        auto& button = *Gtk::make_managed<Gtk::Button>(tr("Remove"));
        button.set_name(name + "-remove");
        button.add_css_class("flat");
        button.add_css_class("account-remove");
        button.set_valign(Gtk::Align::CENTER);
        button.signal_clicked().connect(remove);
        row.append(button);
    }
    return row;
}

}  // namespace

AccountView::AccountView(AppEnvironment& environment)
    : environment_(environment),
      model_(std::make_unique<AccountViewModel>(environment.services(), environment.scheduler())) {
    installStyle();
    set_name("account-view");
    form_ = Gtk::make_managed<SettingsForm>();
    groups_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 20);
    form_->addToColumn(*groups_);
    set_child(*form_);
    // The spinner lies over the form and not inside it, so it stays fully drawn while the form is
    // insensitive.
    spinner_ = Gtk::make_managed<VeruProgressIndicator>(std::nullopt, VeruProgressIndicator::Style::spinner, 2);
    spinner_->set_name("account-progress");
    spinner_->set_halign(Gtk::Align::END);
    spinner_->set_valign(Gtk::Align::START);
    spinner_->set_margin(12);
    spinner_->set_size_request(16, 16);
    spinner_->set_visible(false);
    add_overlay(*spinner_);
    // The value last seen, which settingsChanged compares against and syncPart shows; it has to be
    // set before the first rebuild.
    syncEnabled_ = environment_.settings().syncEnabled;

    auto& model = *model_;
    auto& account = environment_.services().account();
    auto& sync = environment_.services().sync();
    // One generic handler fits observers of every value type. It drops the value it is given,
    // since rebuild reads the current state for itself.
    auto later = [this](const auto&) { scheduleRebuild(); };
    connections_.push_back(model.details.observe(later));
    connections_.push_back(model.pending.observe(later));
    connections_.push_back(model.errorMessage.observe(later));
    connections_.push_back(account.session.observe(later));
    connections_.push_back(account.keyStatus.observe(later));
    connections_.push_back(sync.phase.observe(later));
    connections_.push_back(sync.lastSync.observe(later));
    connections_.push_back(sync.pendingChanges.observe(later));
    // The busy state and the sheet follow at once.
    connections_.push_back(model.isWorking.observe([this](bool working) {
        // With the whole form insensitive, no second action can be started from it while one is
        // running.
        form_->set_sensitive(!working);
        spinner_->set_visible(working);
        spinner_->setSpinning(working);
    }));
    connections_.push_back(model.recoveryKit.observe([this](const auto&) { showRecoverySheet(); }));
    connections_.push_back(environment_.signalSettingsChanged().connect([this](const AppSettings&) {
        settingsChanged();
    }));
    // Each time the pane comes on screen it asks again.
    signal_map().connect([this] { model_->load(); });
    // The first build is direct, so the pane has its content before the main loop next goes idle.
    rebuild();
}

// The observers hold a bare pointer to this view and watch services that it does not own, so they
// are cut first. Idle callbacks and dialogs cannot be cut that way; they hold a weak reference to
// alive_ and give up once it has expired.
AccountView::~AccountView() {
    for (auto& connection : connections_) connection.disconnect();
    if (sheet_) sheet_->finish();
}

// Acts only when the sync switch differs from the value last seen, so a change to another setting
// neither disturbs synchronization nor rebuilds the pane. The new value is stored before
// reevaluate, so a nested call would return at once.
void AccountView::settingsChanged() {
    const bool enabled = environment_.settings().syncEnabled;
    if (enabled == syncEnabled_) return;
    syncEnabled_ = enabled;
    // A changed switch forgets past failures and asks for a run when one may go.
    environment_.services().sync().reevaluate();
    scheduleRebuild();
}

// Joins a burst of changes into one rebuild: if details, pending and errorMessage change one after
// another, the first queues the idle call and the other two return here. Waiting for idle also
// lets a click handler finish before rebuild may remove the button it belongs to.
void AccountView::scheduleRebuild() {
    if (rebuildPending_) return;
    rebuildPending_ = true;
    // The view may be gone before the idle call runs, so the weak reference is tested before any
    // member is touched.
    Glib::signal_idle().connect_once([this, alive = std::weak_ptr<bool>(alive_)] {
        if (alive.expired()) return;
        rebuildPending_ = false;
        rebuild();
    });
}

// The action is a function that receives a completion, done, and hands it to the model method it
// calls. Actions capture the model's plain pointer, which works because the view owns the model.
void AccountView::perform(AccountViewModel::Action action) { model_->perform(std::move(action)); }

void AccountView::syncNow() { model_->syncNow(); }

// ---------------------------------------------------------------------------
// Building

namespace {

// The fields of a signature, apart.
std::string joined(std::initializer_list<std::string> fields) {
    std::string out;
    for (const auto& field : fields) {
        out += field;
        // The separator follows each field, the last one too, so neighbours cannot run together:
        // {"ab", "c"} and {"a", "bc"} give different texts. It also lets callers append the text
        // of one row directly to that of the next.
        out += '\x1f';
    }
    return out;
}

// The named widget that holds the focus (or contains it), or null.
Gtk::Widget* focusedNamed(Gtk::Widget& pane) {
    // Outside a window there is no focus to look for, and the result is null.
    auto* window = dynamic_cast<Gtk::Window*>(pane.get_root());
    // The focus often sits on an inner part, such as the text widget inside an entry, so the walk
    // goes up through the parents to the first widget with a name of its own. It stops before the
    // pane, whose own name would otherwise match everything. A widget that was never named reports
    // its type name, hence the comparison with it.
    for (auto* widget = window ? window->get_focus() : nullptr; widget && widget != &pane;
         widget = widget->get_parent())
        if (widget->get_name().raw() != G_OBJECT_TYPE_NAME(widget->gobj())) return widget;  // named by us
    return nullptr;
}

}  // namespace

// A group is kept when its key and signature both match, and its builder is then not run again. A
// signature therefore has to cover everything its builder takes from the model, the services or
// the settings; a value left out would stay on screen in its old form.
void AccountView::rebuild() {
    // A direct call clears the flag as well, so later changes can queue again. An idle call that
    // is already queued still runs, finds matching signatures and keeps the groups.
    rebuildPending_ = false;
    // What is focused now, in case its group is made anew.
    std::string focused;
    int position = -1;
    // This has to be read before any group is removed, because removing the focused widget loses
    // both the focus and the caret position.
    if (auto* widget = focusedNamed(*this)) {
        focused = widget->get_name();
        if (auto* entry = dynamic_cast<Gtk::Entry*>(widget)) position = entry->get_position();
    }

    std::vector<Part> parts;
    // The message is its own signature, so the same error keeps its group and a different text
    // gets a new one. With no message the part is absent, and the old group is removed below.
    if (const auto& message = model_->errorMessage.get()) {
        parts.push_back({"error", *message, [text = *message](SettingsGroup& group) {
                             group.addWarning(text).set_name("account-error");
                         }, ""});
    }
    // The order in which parts are planned is the order of the groups on screen.
    if (environment_.services().account().isSignedIn()) {
        planSignedIn(parts);
    } else {
        planSignedOut(parts);
    }

    // Keep the groups whose content is unchanged, make the others, in order.
    std::vector<Shown> next;
    Gtk::Widget* previous = nullptr;
    for (auto& part : parts) {
        SettingsGroup* group = nullptr;
        auto kept = std::find_if(shown_.begin(), shown_.end(), [&](const Shown& shown) {
            return shown.group && shown.key == part.key && shown.signature == part.signature;
        });
        if (kept != shown_.end()) {
            // Taking the pointer out marks the old entry as used: the search skips entries without
            // a group, and the clean-up after the loop removes just those that still have one.
            group = std::exchange(kept->group, nullptr);
            // Each group is placed after the one before it, whether kept or new. When an error
            // appears above a signed-in pane, its group is inserted at the start and the kept
            // summary is then moved behind it.
            if (previous) groups_->reorder_child_after(*group, *previous);
            else groups_->reorder_child_at_start(*group);
        } else {
            group = Gtk::make_managed<SettingsGroup>(part.header);
            part.build(*group);
            if (previous) groups_->insert_child_after(*group, *previous);
            else groups_->insert_child_at_start(*group);
        }
        next.push_back({part.key, part.signature, group});
        previous = group;
    }
    for (auto& shown : shown_)
        if (shown.group) groups_->remove(*shown.group);
    // The list is replaced only after the leftovers are removed, since it holds the pointers to
    // them.
    shown_ = std::move(next);

    // The focus stays on its control when that was made anew.
    if (focused.empty()) return;
    // When the focused control was in a kept group nothing was lost, and grabbing the focus again
    // could disturb its caret or selection.
    if (auto* still = focusedNamed(*this); still && still->get_name().raw() == focused) return;
    if (auto* widget = findNamed(*groups_, focused)) {
        if (auto* entry = dynamic_cast<Gtk::Entry*>(widget)) {
            // A plain grab_focus selects the whole text of an entry, and the next key typed would
            // replace it. The caret then goes back to where it was before the rebuild.
            entry->grab_focus_without_selecting();
            entry->set_position(position);
        } else {
            widget->grab_focus();
        }
    }
}

// Serves both the signed-out pane and a device waiting for approval. The two share recoveryText_,
// so a half-typed key is still there when the group is made anew, and both buttons call the
// model's recover.
Gtk::Box& AccountView::recoveryEntry(const std::string& buttonTitle) {
    auto& box = *Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
    // A monospaced field that grows from two to four lines as the key is typed.
    auto& field = *Gtk::make_managed<Gtk::TextView>();
    field.set_name("account-recovery-text");
    field.add_css_class("account-recovery-text");
    field.set_wrap_mode(Gtk::WrapMode::CHAR);
    // Tab moves on to the next control instead of putting a tab character into the key.
    field.set_accepts_tab(false);
    field.set_top_margin(6);
    field.set_bottom_margin(6);
    field.set_left_margin(8);
    field.set_right_margin(8);
    // The text goes in before the change handler is connected, so restoring it does not run the
    // handler. For that reason the placeholder and the button get their first state by hand below.
    field.get_buffer()->set_text(recoveryText_);
    gtk_accessible_update_property(GTK_ACCESSIBLE(field.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   tr("Recovery key").c_str(), -1);
    auto& scroller = *Gtk::make_managed<Gtk::ScrolledWindow>();
    scroller.add_css_class("account-recovery-field");
    scroller.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    // Lets the scroller take the height of its text, within the two limits set below; past the
    // upper one it scrolls.
    scroller.set_propagate_natural_height(true);
    scroller.set_hexpand(true);
    scroller.set_child(field);
    int lineWidth = 0, lineHeight = 0;
    field.create_pango_layout("Q")->get_pixel_size(lineWidth, lineHeight);
    scroller.set_min_content_height(2 * lineHeight + 12);
    scroller.set_max_content_height(4 * lineHeight + 12);
    // The placeholder, over the field while it is empty.
    auto& overlay = *Gtk::make_managed<Gtk::Overlay>();
    overlay.set_child(scroller);
    auto& placeholder = VeruText::label(tr("QRN1-XXXX-XXXX-…"),
                                        {.size = VeruText::calloutSize, .family = VeruText::Family::monospace},
                                        VeruText::Style::tertiary);
    placeholder.set_halign(Gtk::Align::START);
    placeholder.set_valign(Gtk::Align::START);
    // The field's left margin of 8 plus the frame's 1-pixel border gives 9, and its top margin of
    // 6 plus the border gives 7, so the placeholder starts where typed text will. Change these
    // together with the field's margins.
    placeholder.set_margin_start(9);
    placeholder.set_margin_top(7);
    // Clicks pass through the placeholder to the field beneath it.
    placeholder.set_can_target(false);
    placeholder.set_visible(recoveryText_.empty());
    overlay.add_overlay(placeholder);
    box.append(overlay);

    auto& button = *Gtk::make_managed<Gtk::Button>(buttonTitle);
    button.set_name("account-recover");
    button.set_halign(Gtk::Align::START);
    button.set_sensitive(P::canRecover(recoveryText_));
    box.append(button);
    // The handler updates the member, the placeholder and the button in place, without a rebuild
    // that would replace the field being typed in.
    field.get_buffer()->signal_changed().connect([this, &field, &button, &placeholder] {
        recoveryText_ = field.get_buffer()->get_text();
        placeholder.set_visible(recoveryText_.empty());
        button.set_sensitive(P::canRecover(recoveryText_));
    });
    button.signal_clicked().connect([this] {
        // The action gets its own copy of the text as it was at the click, so later edits do not
        // reach a running recovery.
        perform([m = model_.get(), text = recoveryText_](auto done) { m->recover(text, done); });
    });
    return box;
}

// Whether the section is open is remembered in showsRecoveryEntry_, so a rebuilt group opens as
// the old one was left. It is applied before the handler is connected, and both places that use
// this section share it.
Gtk::Expander& AccountView::recoveryDisclosure(const std::string& title, const std::string& buttonTitle) {
    auto& expander = *Gtk::make_managed<Gtk::Expander>(title);
    expander.set_name("account-recovery");
    expander.set_child(recoveryEntry(buttonTitle));
    expander.set_expanded(showsRecoveryEntry_);
    expander.property_expanded().signal_changed().connect(
        [this, &expander] { showsRecoveryEntry_ = expander.get_expanded(); });
    return expander;
}

// The signatures are empty, so no model change can replace a field while someone types in it.
// After signing in and out again the groups are made anew and filled from the members.
void AccountView::planSignedOut(std::vector<Part>& parts) {
    // These groups show nothing of the model: they stay while signed out.
    parts.push_back({"intro", "", [this](SettingsGroup& intro) {
        auto& column = *Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 6);
        column.append(symbolLabel("person.crop.circle.badge.checkmark",
                                  VeruText::label(tr("Quarn Browser account"),
                                                  {.size = VeruText::headlineSize, .weight = VeruText::semibold}),
                                  15));
        column.append(wrapped(VeruText::label(
            tr("Sign in to keep history, bookmarks, open tabs, reading list and search history in step between your "
               "devices. Everything synchronized is encrypted on your devices: the server cannot read it."),
            {.size = VeruText::calloutSize}, VeruText::Style::secondary)));
        intro.addRow(column);
        auto& signIn = symbolButton("person.badge.key", tr("Sign In with a Passkey"), "account-sign-in");
        signIn.signal_clicked().connect([this] { perform([m = model_.get()](auto done) { m->signIn(done); }); });
        intro.addRow(signIn);
    }});

    parts.push_back({"new-account", "", [this](SettingsGroup& create) {
        auto& name = create.addEntry(tr("Your name"), "", "account-name");
        // Filled before its handler is connected, so restoring the text does not count as an edit;
        // the invitation field below is done the same way.
        name.set_text(name_);
        auto& invite = create.addEntry(tr("Invitation code"), "", "account-invite");
        invite.set_text(invite_);
        auto& button = symbolButton("plus.circle", tr("Create Account with a Passkey"), "account-create");
        button.set_sensitive(P::canCreateAccount(name_));
        create.addRow(button);
        create.addRow(caption(tr("A passkey is created on this computer, kept in your keyring, or on a security key. "
                                 "There is no password.")));
        name.signal_changed().connect([this, &name, &button] {
            name_ = name.get_text();
            button.set_sensitive(P::canCreateAccount(name_));
        });
        invite.signal_changed().connect([this, &invite] { invite_ = invite.get_text(); });
        button.signal_clicked().connect([this] {
            // The name is trimmed at the click and not while typing, which would fight with the
            // spaces being entered. The invitation code is passed on as typed.
            perform([m = model_.get(), name = P::trimmedName(name_), invite = invite_](auto done) {
                m->createAccount(name, invite, done);
            });
        });
    }, tr("New account")});

    parts.push_back({"lost", "", [this](SettingsGroup& lost) {
        lost.addRow(recoveryDisclosure(tr("Lost your passkeys?"), tr("Recover Account")));
    }});
}

// Works with or without loaded details. Until they arrive the summary holds just the account name,
// and a lone Sign Out button stands in for the full security group.
void AccountView::planSignedIn(std::vector<Part>& parts) {
    auto& account = environment_.services().account();
    const auto& details = model_->details.get();

    const auto& session = account.session.get();
    const std::string displayName = session ? session->user.displayName : std::string();
    std::optional<std::pair<std::string, std::string>> since;
    if (details) {
        // The date stays empty when the creation time cannot be converted; the row is still shown
        // then, with an empty value.
        std::string date;
        if (auto created = dateFromMillisecondsSince1970(details->user.createdAt))
            date = formatAbbreviatedDate(*created);
        since = std::pair{date, formatCount(static_cast<int64_t>(details->sessions.size()))};
    }
    // A dash marks details that are not loaded, which keeps that state apart from a loaded account
    // whose date is empty.
    parts.push_back({"summary", joined({displayName, since ? since->first : "-", since ? since->second : "-"}),
                     [displayName, since](SettingsGroup& summary) {
                         summary.addValue(tr("Account"), displayName, "account-display-name");
                         if (!since) return;
                         summary.addValue(tr("Member since"), since->first, "account-member-since");
                         summary.addValue(tr("Active sessions"), since->second, "account-sessions");
                     }});

    parts.push_back(syncPart());
    if (auto pending = pendingPart()) parts.push_back(std::move(*pending));
    if (details) {
        planDetails(parts);
    } else {
        // This key differs from "security", so the group goes away by itself in the rebuild after
        // the details have loaded.
        parts.push_back({"lone-sign-out", "", [this](SettingsGroup& lone) {
            auto& signOut = symbolButton("rectangle.portrait.and.arrow.right", tr("Sign Out"), "");
            signOut.signal_clicked().connect(
                [this] { perform([m = model_.get()](auto done) { m->signOut(done); }); });
            lone.addRow(signOut);
        }});
    }
}

AccountView::Part AccountView::syncPart() {
    auto& account = environment_.services().account();
    auto& sync = environment_.services().sync();
    const auto& details = model_->details.get();
    // The same layout rules are asked here for the sync section alone, so passkeyCount and
    // hasError get fixed values. Only the section's state, its three row flags and the state of
    // the Synchronize Now button are taken from the result.
    const auto layout = P::layout({.signedIn = true,
                                   .keyStatus = account.keyStatus.get(),
                                   .hasDetails = details.has_value(),
                                   .pendingCount = model_->pending.get().size(),
                                   .passkeyCount = 0,
                                   .phase = sync.phase.get(),
                                   .syncEnabled = syncEnabled_,
                                   .lastSync = sync.lastSync.get(),
                                   .pendingChanges = sync.pendingChanges.get(),
                                   .hasError = false});

    // What the section shows, worked out once for its signature and its rows.
    struct Content {
        P::SyncPart part;
        bool enabled;
        std::string code;
        std::string status;
        // For this text and the two after it, no value means that the row is left out.
        std::optional<std::string> last;
        std::optional<std::string> changes;
        std::optional<std::string> records;
        bool syncNowEnabled;
    };
    Content content{layout.syncPart, syncEnabled_, account.keyStatus.get().verificationCode,
                    P::statusText(sync.phase.get()), std::nullopt, std::nullopt, std::nullopt,
                    layout.syncNowEnabled};
    // The flag guards the dereference: lastSyncRow must be set only when there is a last
    // synchronization, just as recordsRow below must be set only with loaded details. The relative
    // text is worked out at planning time, so it moves on when the pane is next planned.
    if (layout.lastSyncRow)
        content.last = formatRelativeDate(*sync.lastSync.get(), std::chrono::system_clock::now());
    if (layout.pendingChangesRow) content.changes = formatCount(sync.pendingChanges.get());
    if (layout.recordsRow) content.records = formatCount(details->sync.records);

    // The signature uses the formatted texts, not the raw values, so the group is remade only when
    // something visible changes. Going from 3 waiting changes to 2 remakes it; a newer sync time
    // that reads the same does not.
    const std::string signature =
        joined({std::to_string(static_cast<int>(content.part)), content.enabled ? "on" : "off", content.code,
                content.status, content.last.value_or("-"), content.changes.value_or("-"),
                content.records.value_or("-"), content.syncNowEnabled ? "now" : "-"});

    // The content is captured by value, because the builder runs after this function has returned.
    return {"sync", signature, [this, content](SettingsGroup& group) {
        auto& toggle = group.addSwitch(tr("Synchronize this device"), "sync-toggle");
        // Set before the handler is connected, so showing the stored state does not write it back
        // to the settings.
        toggle.set_active(content.enabled);
        toggle.property_active().signal_changed().connect([this, &toggle] {
            // Writes only a real difference. The settings are copied whole and one field is
            // changed, which leaves the others as they are; settingsChanged then sees the new
            // value when the settings signal arrives.
            if (toggle.get_active() == environment_.settings().syncEnabled) return;
            auto settings = environment_.settings();
            settings.syncEnabled = toggle.get_active();
            environment_.setSettings(settings);
        });

        switch (content.part) {
            // In this state the group is just the switch and the closing caption.
            case P::SyncPart::none: break;
            case P::SyncPart::notSetUp: {
                group.addRow(wrapped(VeruText::label(tr("Synchronization is not set up for this account yet."),
                                                     {.size = VeruText::calloutSize}, VeruText::Style::secondary)));
                auto& setUp = *Gtk::make_managed<Gtk::Button>(tr("Set Up Synchronization"));
                setUp.set_name("sync-set-up");
                setUp.set_halign(Gtk::Align::START);
                setUp.signal_clicked().connect(
                    [this] { perform([m = model_.get()](auto done) { m->setUpSync(done); }); });
                group.addRow(setUp);
                break;
            }
            case P::SyncPart::ready: {
                group.addValue(tr("Status"), content.status, "sync-status");
                if (content.last) group.addValue(tr("Last synchronization"), *content.last, "sync-last");
                if (content.changes)
                    group.addValue(tr("Changes waiting to be sent"), *content.changes, "sync-pending-changes");
                if (content.records)
                    group.addValue(tr("Encrypted records on the server"), *content.records, "sync-records");
                auto& now = *Gtk::make_managed<Gtk::Button>(tr("Synchronize Now"));
                now.set_name("sync-now");
                now.set_halign(Gtk::Align::START);
                now.set_sensitive(content.syncNowEnabled);
                now.signal_clicked().connect([this] { syncNow(); });
                group.addRow(now);
                break;
            }
            case P::SyncPart::waitingForApproval: {
                auto& column = *Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 6);
                column.append(symbolLabel(
                    "lock.rotation",
                    VeruText::label(tr("Waiting for one of your other devices"),
                                    {.size = VeruText::headlineSize, .weight = VeruText::semibold}),
                    14));
                column.append(wrapped(VeruText::label(
                    tr("Open Quarn Browser → Settings → Account on a device that is already synchronized and "
                       "approve this one. Check that it shows this code:"),
                    {.size = VeruText::calloutSize}, VeruText::Style::secondary)));
                // The code comes from this device's key status. The person compares it with the
                // one that pendingPart shows on a device that can approve.
                auto& code = VeruText::label(content.code, {.size = 22,
                                                            .weight = VeruText::semibold,
                                                            .family = VeruText::Family::monospace});
                code.set_name("verification-code");
                code.set_selectable(true);
                code.set_xalign(0);
                column.append(code);
                auto& again = *Gtk::make_managed<Gtk::Button>(tr("Check Again"));
                again.set_name("sync-check-again");
                again.set_halign(Gtk::Align::START);
                // The same request as Synchronize Now; when it changes the key status, the
                // observer rebuilds this group.
                again.signal_clicked().connect([this] { syncNow(); });
                column.append(again);
                group.addRow(column);
                group.addRow(recoveryDisclosure(tr("Use the recovery key instead"), tr("Unlock with Recovery Key")));
                break;
            }
        }
        group.addRow(caption(tr("History, bookmarks, favorites, open tabs, reading list, search history and search "
                                "preferences are synchronized. They are encrypted on this device with a key the "
                                "server never receives. Private windows are never synchronized.")));
    }, tr("Quarn Sync")};
}

std::optional<AccountView::Part> AccountView::pendingPart() {
    // Copied, because the builder keeps the list beyond this call. An empty list gives no part at
    // all, so no empty group appears.
    const auto pending = model_->pending.get();
    if (pending.empty()) return std::nullopt;
    std::string signature;
    // The public key belongs in the signature: should a device come back with the same id and
    // another key, the code on screen would no longer match it, and the group has to be made anew.
    for (const auto& device : pending) signature += joined({device.id, device.name, device.platform, device.encPublicKey});
    return Part{"pending", signature, [this, pending](SettingsGroup& group) {
        for (const auto& device : pending) {
            auto& column = *Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 6);
            column.set_name("account-pending-device");
            column.set_margin_top(2);
            column.set_margin_bottom(2);
            column.append(symbolLabel(std::string(P::deviceSymbol(device.platform)),
                                      VeruText::label(device.name, {.size = VeruText::headlineSize,
                                                                    .weight = VeruText::semibold}),
                                      14));
            column.append(caption(tr("Approve only if this code is the one shown on that device:")));
            // The code is computed here from the very key that would be approved, not taken from a
            // text sent with the device, so equal codes on both screens speak for the same key.
            auto& code = VeruText::label(SyncCrypto::approvalCode(device.encPublicKey),
                                         {.size = VeruText::title2Size,
                                          .weight = VeruText::semibold,
                                          .family = VeruText::Family::monospace});
            code.set_name("account-approval-code");
            code.set_selectable(true);
            code.set_xalign(0);
            column.append(code);
            auto& buttons = *Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
            auto& approve = *Gtk::make_managed<Gtk::Button>(tr("Approve"));
            approve.set_name("account-approve");
            approve.add_css_class("suggested-action");
            // The whole device is captured by value, so approval applies to the key whose code is
            // on screen, even if the pending list has changed since.
            approve.signal_clicked().connect([this, device] {
                perform([m = model_.get(), device](auto done) { m->approve(device, done); });
            });
            auto& remove = *Gtk::make_managed<Gtk::Button>(tr("Remove Device"));
            remove.set_name("account-remove-pending");
            remove.add_css_class("destructive-action");
            remove.signal_clicked().connect([this, id = device.id] {
                perform([m = model_.get(), id](auto done) { m->removeDevice(id, done); });
            });
            buttons.append(approve);
            buttons.append(remove);
            column.append(buttons);
            group.addRow(column);
        }
    }, tr("Devices waiting for approval")};
}

void AccountView::planDetails(std::vector<Part>& parts) {
    // Needs loaded details; planSignedIn calls this only when there are some.
    const auto& details = *model_->details.get();
    const bool ready = environment_.services().account().keyStatus.get().kind == SyncKeyStatus::Case::ready;
    // One moment for all rows, so that their relative times agree with each other.
    const auto now = std::chrono::system_clock::now();

    struct DeviceRow {
        std::string id, name, symbol, detail;
        bool isCurrent;
    };
    std::vector<DeviceRow> devices;
    std::string deviceSignature;
    for (const auto& device : details.devices) {
        // The texts are prepared before the group is built, so that the signature and the rows
        // come from the same values. A device whose detail text has changed therefore remakes the
        // group.
        devices.push_back({device.id, device.name, std::string(P::deviceSymbol(device.platform)),
                           P::deviceDetail(device, now), device.isCurrent});
        const auto& row = devices.back();
        deviceSignature += joined({row.id, row.name, row.symbol, row.detail, row.isCurrent ? "this" : "-"});
    }
    parts.push_back({"devices", deviceSignature, [this, devices](SettingsGroup& group) {
        for (const auto& device : devices) {
            auto& top = *Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
            auto& name = *Gtk::make_managed<Gtk::Label>(device.name);
            name.set_xalign(0);
            top.append(name);
            if (device.isCurrent) {
                auto& badge = VeruText::label(tr("This device"), {.size = 9, .weight = VeruText::semibold});
                badge.set_name("account-this-device");
                badge.add_css_class("account-badge");
                VeruAppearance::followSystem(badge);
                badge.set_valign(Gtk::Align::CENTER);
                top.append(badge);
            }
            // Stays empty for the device in use, and accountRow then makes no Remove button for
            // it.
            std::function<void()> remove;
            if (!device.isCurrent)
                remove = [this, id = device.id] {
                    perform([m = model_.get(), id](auto done) { m->removeDevice(id, done); });
                };
            auto& row = accountRow("account-device", 10, device.symbol, top, device.detail, remove);
            group.addRow(row);
        }
    }, tr("Registered devices")});

    struct PasskeyRow {
        std::string id, title, detail;
    };
    std::vector<PasskeyRow> passkeys;
    // The last passkey cannot be removed from here. With two, both rows have a Remove button; once
    // one is gone, the rebuild shows the other without it.
    const bool removable = details.passkeys.size() >= 2;
    std::string passkeySignature = removable ? "removable" : "-";
    for (const auto& passkey : details.passkeys) {
        passkeys.push_back({passkey.id, P::passkeyTitle(passkey), P::passkeyDetail(passkey)});
        passkeySignature += joined({passkeys.back().id, passkeys.back().title, passkeys.back().detail});
    }
    parts.push_back({"passkeys", passkeySignature, [this, passkeys, removable](SettingsGroup& group) {
        for (const auto& passkey : passkeys) {
            auto& title = *Gtk::make_managed<Gtk::Label>(passkey.title);
            title.set_xalign(0);
            std::function<void()> remove;
            if (removable)
                remove = [this, id = passkey.id] {
                    perform([m = model_.get(), id](auto done) { m->removePasskey(id, done); });
                };
            auto& row = accountRow("account-passkey", 8, "person.badge.key", title, passkey.detail, remove);
            group.addRow(row);
        }
        auto& add = symbolButton("plus", tr("Add a Passkey on This Device"), "account-add-passkey");
        add.signal_clicked().connect([this] { perform([m = model_.get()](auto done) { m->addPasskey(done); }); });
        group.addRow(add);
        group.addRow(caption(tr("A passkey on a security key works on every computer you plug it into. Otherwise, "
                                "add one on each device or keep your recovery key.")));
    }, tr("Passkeys")});

    // Key readiness is all that varies in this group, so it is the whole signature. Without a
    // ready key, the rows for a new recovery key and for erasing synchronized data are left out.
    parts.push_back({"security", ready ? "ready" : "-", [this, ready](SettingsGroup& security) {
        if (ready) {
            auto& renew = symbolButton("key", tr("Create a New Recovery Key…"), "account-new-recovery-key");
            renew.signal_clicked().connect(
                [this] { perform([m = model_.get()](auto done) { m->renewRecoveryKey(done); }); });
            security.addRow(renew);
        }
        auto& signOut = symbolButton("rectangle.portrait.and.arrow.right", tr("Sign Out"), "account-sign-out");
        signOut.signal_clicked().connect([this] { perform([m = model_.get()](auto done) { m->signOut(done); }); });
        security.addRow(signOut);
        auto& everywhere =
            symbolButton("xmark.shield", tr("Sign Out of All Devices…"), "account-sign-out-everywhere");
        // This row, erasing and deleting the account go through ask; a new recovery key and the
        // plain Sign Out start at once.
        everywhere.signal_clicked().connect([this] { ask(AccountViewConfirmation::signOutEverywhere); });
        security.addRow(everywhere);
        if (ready) {
            auto& erase = symbolButton("icloud.slash", tr("Erase Synchronized Data…"), "account-erase");
            erase.add_css_class("destructive-action");
            erase.signal_clicked().connect([this] { ask(AccountViewConfirmation::erase); });
            security.addRow(erase);
        }
        auto& remove = symbolButton("trash", tr("Delete Account and Synchronized Data…"), "account-delete");
        remove.add_css_class("destructive-action");
        remove.signal_clicked().connect([this] { ask(AccountViewConfirmation::deleteAccount); });
        security.addRow(remove);
    }, tr("Security")});
}

// ---------------------------------------------------------------------------
// Confirmation and recovery sheet

void AccountView::ask(AccountViewConfirmation confirmation) {
    // A held value means a question is open, so a further click cannot put a second dialog on top
    // of it.
    if (confirm_) return;
    confirm_ = confirmation;
    const auto texts = confirmationTexts(confirmation);
    // The answer may come after the view is gone, so the callback tests alive_ first. It works
    // with its own copy of the choice, since confirm_ is cleared before the action runs.
    confirmDestructive(*this, texts.title, texts.message, texts.action,
                       [this, alive = std::weak_ptr<bool>(alive_), confirmation](bool confirmed) {
                           if (alive.expired()) return;
                           // Cleared on refusal as well as on consent; otherwise ask would ignore
                           // every later request.
                           confirm_ = std::nullopt;
                           if (!confirmed) return;
                           perform([m = model_.get(), confirmation](auto done) {
                               // Each case hands done to the model. A new kind of confirmation
                               // needs a case here too, or its action would end without calling
                               // the model or done.
                               switch (confirmation) {
                                   case AccountViewConfirmation::signOutEverywhere: return m->signOutEverywhere(done);
                                   case AccountViewConfirmation::erase: return m->eraseSyncedData(done);
                                   case AccountViewConfirmation::deleteAccount: return m->deleteAccount(done);
                               }
                           });
                       });
}

// Brings the sheet in line with the model's recoveryKit: no kit closes it, the same kit leaves it
// alone, and another kit replaces it. A key that cannot be written as text counts as empty text in
// that comparison.
void AccountView::showRecoverySheet() {
    const auto& kit = model_->recoveryKit.get();
    const std::string text = kit ? SyncCrypto::recoveryKeyText(*kit).value_or(std::string()) : std::string();
    // The same kit keeps the sheet that is up; another one gets a fresh sheet.
    if (sheet_ && kit && text == sheetKeyText_) return;
    // Moving the sheet out leaves sheet_ null at once, while the idle call keeps the object alive
    // until it has run. The shared pointer is there because a slot has to be copyable, which a
    // unique pointer is not.
    if (sheet_) {
        sheet_->finish();
        // Done may be what brought us here, from inside the sheet's own handler.
        Glib::signal_idle().connect_once([sheet = std::shared_ptr<RecoveryKitSheet>(std::move(sheet_))] {});
    }
    // Forgotten together with the sheet, so a later kit is not taken for the one already shown.
    sheetKeyText_.clear();
    if (!kit) return;
    auto* window = dynamic_cast<Gtk::Window*>(get_root());
    // The sheet needs a parent window. Without one nothing is presented, and the kit stays in the
    // model.
    if (!window) return;
    sheetKeyText_ = text;
    sheet_ = std::make_unique<RecoveryKitSheet>(*window, *kit, [this, alive = std::weak_ptr<bool>(alive_)] {
        if (alive.expired()) return;
        // Clearing the kit notifies the observer, which enters this function again without a kit
        // and takes the sheet down. The sheet is thus closed along one path, whether the change
        // began in it or in the model.
        model_->recoveryKit = std::nullopt;
    });
    sheet_->present();
}

}  // namespace quarn
