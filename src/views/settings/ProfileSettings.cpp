/*
 * Shows one row of controls per profile and a line that creates a new one. An edit travels in a
 * circle: a control's signal looks the profile up by id, a changed copy goes to the profile store,
 * the environment's list is reassigned, and its observer refreshes the rows. The refreshing_ flag
 * breaks the circle, so that values set by a refresh are not stored again. Rows keep ids instead
 * of profiles, which makes their handlers work on the current state. Deletion is asked first and
 * then run from the scheduler.
 */
#include "views/settings/ProfileSettings.hpp"

#include "app/AppEnvironment.hpp"
#include "app/ProfileStore.hpp"
#include "base/I18n.hpp"
#include "base/LocaleFormat.hpp"
#include "base/Text.hpp"
#include "design/Veru.hpp"
#include "design/components/VeruSymbolView.hpp"

#include <gtkmm/stringlist.h>

#include <algorithm>

namespace quarn {

namespace {

// Bounds both the index a row can show and the index its handler accepts: 0 to 5, labelled 1 to 6.
constexpr int kColorChoices = 6;

// An Entry hands the keyboard focus to an inner text widget, so FOCUS_WITHIN is tested instead of
// the entry's own focus.
bool hasFocus(const Gtk::Widget& widget) {
    return (widget.get_state_flags() & Gtk::StateFlags::FOCUS_WITHIN) == Gtk::StateFlags::FOCUS_WITHIN;
}

// The C call takes pairs of property and value, ended by -1.
void setAccessibleLabel(Gtk::Widget& widget, const std::string& label) {
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(), -1);
}

// Takes a row of a settings group out of its list.
void removeGroupRow(Gtk::Widget& content) {
    // Expects the content's parent to be the list row and that row's parent to be the list. The
    // whole row is removed, since removing the content alone would leave an empty row behind.
    // Content outside a list is left as it is.
    auto* row = content.get_parent();
    if (auto* list = row ? dynamic_cast<Gtk::ListBox*>(row->get_parent()) : nullptr) list->remove(*row);
}

}  // namespace

ProfileSettings::ProfileSettings(AppEnvironment& environment) : SettingsSectionView(environment) {
    addGroup("").addNote(
        tr("Each profile has its own cookies, logins, cache, history, bookmarks, permissions and workspaces. Website "
           "data is kept in a separate WebKit store per profile, so a site signed in under one profile is signed "
           "out in the others."));

    // Set before the first refresh, because makeRow adds its rows to this group.
    profilesGroup_ = &addGroup(tr("Profiles"));

    auto& creation = addGroup(tr("New profile"));
    auto& line = *Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
    auto& label = *Gtk::make_managed<Gtk::Label>(tr("Name"));
    line.append(label);
    newName_ = Gtk::make_managed<Gtk::Entry>();
    newName_->set_placeholder_text(tr("Work, School…"));
    newName_->set_hexpand(true);
    newName_->set_name("profile-new-name");
    setAccessibleLabel(*newName_, tr("Name"));
    line.append(*newName_);
    create_ = Gtk::make_managed<Gtk::Button>(tr("Create"));
    create_->set_name("profile-create");
    // The field starts empty and no change signal has fired yet, so the button is disabled by
    // hand.
    create_->set_sensitive(false);
    line.append(*create_);
    creation.addRow(line);

    // Only blanks and tabs make a name empty here; the store trims line breaks too.
    newName_->signal_changed().connect(
        [this] { create_->set_sensitive(!text::trimSpaces(std::string(newName_->get_text())).empty()); });
    newName_->signal_activate().connect([this] {
        // Enter obeys the button's state, so a blank name is refused on both paths.
        if (create_->get_sensitive()) createProfile();
    });
    create_->signal_clicked().connect([this] { createProfile(); });

    profileChanges_ = environment.profiles.observe([this](const std::vector<Profile>& list) { refresh(list); });
    refresh(environment.profiles());
}

// The observer captures this and must not run once the section is gone.
ProfileSettings::~ProfileSettings() { profileChanges_.disconnect(); }

// Returns a copy, so callers can use it while the environment's list is being replaced.
std::optional<Profile> ProfileSettings::current(const Uuid& id) {
    for (const auto& profile : environment().profiles())
        if (profile.id == id) return profile;
    return std::nullopt;
}

void ProfileSettings::store(const Profile& profile) {
    auto& profiles = environment().profileStore();
    profiles.update(profile);
    // Assigned after the update, so that the list handed to the observers already holds the
    // change.
    environment().profiles = profiles.store().cached().profiles;
}

// Every field but the name is stored as the caller passed it. The caller should therefore pass a
// fresh profile, as the row handler does through current(); an old copy would undo later edits.
void ProfileSettings::renameProfile(const Profile& profile, const std::string& name) {
    Profile copy = profile;
    copy.name = name;  // as typed: an empty name is stored empty
    store(copy);
}

void ProfileSettings::setProfileColor(const Profile& profile, int colorIndex) {
    Profile copy = profile;
    copy.colorIndex = colorIndex;
    store(copy);
}

void ProfileSettings::createProfile() {
    const std::string name = newName_->get_text();
    // The number of existing profiles serves as the new colour index: with two profiles the third
    // gets index 2.
    environment().addProfile(name, static_cast<int>(environment().profiles().size()));
    // Emptying the field fires its change signal, which disables the Create button again.
    newName_->set_text("");
}

void ProfileSettings::askToDelete(const Profile& profile) {
    // deleting_ doubles as the guard against a second question while one is open.
    if (deleting_) return;
    deleting_ = profile;
    confirmDestructive(
        *this, fillFormat(tr("Delete the profile “%s”?"), {profile.name}),
        tr("Its windows will close. Its history, bookmarks, notes, cookies and website data will be permanently "
           "removed."),
        tr("Delete Profile and Its Data"), [this, alive = aliveToken()](bool confirmed) {
            if (alive.expired()) return;
            // Takes the profile and clears the member in one step, so that another deletion can be
            // asked about even after a cancel.
            const auto profile = std::exchange(deleting_, std::nullopt);
            if (!confirmed || !profile) return;
            // The deletion closes windows; it runs after the dialog's answer has been handled.
            AppEnvironment* environment = &this->environment();
            // The task captures the environment and the id but not this, because the section may
            // be gone when it runs.
            environment->scheduler().post([environment, id = profile->id] { environment->deleteProfile(id); });
        });
}

void ProfileSettings::refresh(const std::vector<Profile>& profiles) {
    std::vector<Uuid> shown;
    for (const auto& row : rows_) shown.push_back(row.id);
    std::vector<Uuid> wanted;
    // The ids are compared in order, so a moved profile rebuilds the rows just as an added or
    // removed one does.
    for (const auto& profile : profiles) wanted.push_back(profile.id);
    // Rows stay while the same profiles are listed, so a name being typed keeps its cursor.
    if (shown != wanted) {
        // The widgets leave the list before rows_ is cleared, as rows_ holds the pointers needed
        // to find them.
        for (const auto& row : rows_) removeGroupRow(*row.content);
        rows_.clear();
        for (const auto& profile : profiles) rows_.push_back(makeRow(profile));
    }
    const Uuid defaultID = environment().profileStore().store().cached().defaultID;
    // Setting a control's value emits the same signal as a user's edit; the flag makes the row
    // handlers ignore it.
    refreshing_ = true;
    // Sharing one index is valid because the rows now have the same ids in the same order as the
    // profiles.
    for (size_t i = 0; i < rows_.size(); ++i) refreshRow(rows_[i], profiles[i], defaultID);
    refreshing_ = false;
}

void ProfileSettings::refreshRow(Row& row, const Profile& profile, const Uuid& defaultID) {
    row.symbol->setSymbol(profile.symbol);
    row.symbol->setColor(DynamicColor::fixed(Veru::paletteColor(profile.colorIndex)));
    // A name being typed is left alone, and an equal text is not set again, which would disturb
    // the cursor for nothing.
    if (!hasFocus(*row.name) && std::string(row.name->get_text()) != profile.name) row.name->set_text(profile.name);
    // An index past the six choices (the seventh profile on) shows no choice.
    const guint color = profile.colorIndex >= 0 && profile.colorIndex < kColorChoices
                            ? static_cast<guint>(profile.colorIndex)
                            : GTK_INVALID_LIST_POSITION;
    if (row.color->get_selected() != color) row.color->set_selected(color);
    row.remove->set_sensitive(profile.id != defaultID);
}

// Creates the controls and their handlers; the name, the colour and the state of the delete button
// are filled in by refreshRow, which must follow.
ProfileSettings::Row ProfileSettings::makeRow(const Profile& profile) {
    Row row;
    row.id = profile.id;
    const Uuid id = profile.id;

    auto& box = *Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    box.set_name("profile-row-" + id.toString());
    row.content = &box;

    row.symbol = Gtk::make_managed<VeruSymbolView>(profile.symbol, 18);
    row.symbol->set_valign(Gtk::Align::CENTER);
    row.symbol->set_name("profile-symbol");
    box.append(*row.symbol);

    row.name = Gtk::make_managed<Gtk::Entry>();
    row.name->set_hexpand(true);
    row.name->set_valign(Gtk::Align::CENTER);
    row.name->set_name("profile-name");
    setAccessibleLabel(*row.name, tr("Name"));
    // Captures the field pointer and the id, not the row, which is a local that moves into rows_
    // after this method returns.
    row.name->signal_changed().connect([this, id, field = row.name] {
        if (refreshing_) return;
        if (auto profile = current(id)) renameProfile(*profile, field->get_text());
    });
    box.append(*row.name);

    std::vector<Glib::ustring> colors;
    for (int i = 0; i < kColorChoices; ++i) colors.push_back(fillFormat(tr("Color %d"), {formatCount(i + 1)}));
    row.color = Gtk::make_managed<Gtk::DropDown>(Gtk::StringList::create(colors));
    // A drop-down selects its first item by itself. The selection is cleared before the handler is
    // connected, so no colour is stored by accident.
    row.color->set_selected(GTK_INVALID_LIST_POSITION);
    row.color->set_valign(Gtk::Align::CENTER);
    row.color->set_name("profile-color");
    setAccessibleLabel(*row.color, tr("Color"));
    row.color->property_selected().signal_changed().connect([this, id, control = row.color] {
        if (refreshing_) return;
        const guint index = control->get_selected();
        // "No selection" is the largest guint value, so this one comparison rejects it too.
        if (index >= static_cast<guint>(kColorChoices)) return;
        if (auto profile = current(id)) setProfileColor(*profile, static_cast<int>(index));
    });
    box.append(*row.color);

    auto& open = *Gtk::make_managed<Gtk::Button>(tr("Open Window"));
    open.set_valign(Gtk::Align::CENTER);
    open.set_name("profile-open-window");
    open.signal_clicked().connect([this, id] {
        if (auto profile = current(id)) environment().openWindow(*profile, false, std::nullopt, std::nullopt);
    });
    box.append(open);

    row.remove = Gtk::make_managed<Gtk::Button>(tr("Delete…"));
    row.remove->add_css_class("destructive-action");
    row.remove->set_valign(Gtk::Align::CENTER);
    row.remove->set_name("profile-delete");
    row.remove->signal_clicked().connect([this, id] {
        if (auto profile = current(id)) askToDelete(*profile);
    });
    box.append(*row.remove);

    profilesGroup_->addRow(box);
    return row;
}

}  // namespace quarn
