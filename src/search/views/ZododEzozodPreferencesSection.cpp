/*
 * Builds a settings form and keeps its controls in step with the stored search preferences. A
 * change by the user reads the stored record, replaces one field and saves it through store();
 * refresh() goes the other way and sets the controls from storage. The refreshing_ flag separates
 * the two directions, so that values set by refresh() are not taken for the user's. Clearing the
 * history runs apart from this, from askToClear() through a dialog to answered().
 */
#include "search/views/ZododEzozodPreferencesSection.hpp"

#include "app/BrowserServices.hpp"
#include "base/I18n.hpp"
#include "search/SearchLanguage.hpp"
#include "search/SearchPreferences.hpp"
#include "search/SearchRegion.hpp"
#include "sync/SyncedLibrary.hpp"

#include <gtkmm/stringlist.h>
#include <gtkmm/window.h>

#include <algorithm>

namespace quarn {

namespace {

// A row of the form: the label at the start, the control at the end.
Gtk::Box& row(Gtk::Box& rows, const std::string& text, Gtk::Widget& control) {
    // The label expands and so pushes the control to the end of the line. Line and label are
    // managed and go with their container, while the control remains a member of the section.
    auto* line = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
    auto* label = Gtk::make_managed<Gtk::Label>(text);
    label->set_xalign(0);
    label->set_hexpand(true);
    line->append(*label);
    control.set_valign(Gtk::Align::CENTER);
    line->append(control);
    rows.append(*line);
    return *line;
}

// The result serves directly as a dropdown position, since codes and names are filled in the same
// order. With the codes "", "de", "en", looking up "en" gives 2.
guint indexOf(const std::vector<std::string>& codes, const std::string& code) {
    auto found = std::ranges::find(codes, code);
    // A stored code the lists do not offer selects nothing.
    return found == codes.end() ? GTK_INVALID_LIST_POSITION : static_cast<guint>(found - codes.begin());
}

}  // namespace

ZododEzozodPreferencesSection::ZododEzozodPreferencesSection(BrowserServices& services)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 8), services_(services) {
    add_css_class("settings-section");
    header_.set_text(tr("Quarn Search"));
    header_.set_xalign(0);
    header_.add_css_class("heading");
    append(header_);
    rows_.set_spacing(10);
    append(rows_);

    std::vector<Glib::ustring> languageNames;
    for (const auto& entry : searchLanguages()) {
        languageCodes_.emplace_back(entry.code);
        // An entry with an empty code stands for no restriction and gets a translated name. Adding
        // to both lists in one pass keeps code and name at the same index.
        languageNames.emplace_back(entry.code.empty() ? tr("Any language") : std::string(entry.name));
    }
    // The models are set before the handlers below are connected, because a new model can change
    // the selection, which would then be stored as if the user had chosen it.
    language_.set_model(Gtk::StringList::create(languageNames));
    std::vector<Glib::ustring> regionNames;
    for (const auto code : searchRegions()) {
        regionCodes_.emplace_back(code);
        regionNames.emplace_back(regionDisplayName(code));
    }
    region_.set_model(Gtk::StringList::create(regionNames));

    row(rows_, tr("Language of results"), language_);
    row(rows_, tr("Region"), region_);
    row(rows_, tr("Safe search"), safeSearch_);
    row(rows_, tr("Show an AI summary above web results"), summary_);
    row(rows_, tr("Keep search history"), history_);

    clear_.set_label(tr("Clear Search History…"));
    clear_.add_css_class("destructive-action");
    clear_.set_halign(Gtk::Align::START);
    rows_.append(clear_);

    note_.set_text(tr("Searches are sent to the Quarn Browser server, which queries the search provider without "
                      "your account or address attached and keeps no log of what you search. Suggestions come "
                      "from your own search history only."));
    note_.set_wrap(true);
    note_.set_xalign(0);
    note_.set_max_width_chars(60);
    note_.add_css_class("caption");
    note_.add_css_class("dim-label");
    rows_.append(note_);

    // Each control changes its one field of the stored record.
    language_.property_selected().signal_changed().connect([this] {
        const guint selected = language_.get_selected();
        // GTK_INVALID_LIST_POSITION is the largest guint, so the range check also covers an empty
        // selection.
        if (refreshing_ || selected >= languageCodes_.size()) return;
        auto preferences = current();
        preferences.language = languageCodes_[selected];
        store(preferences);
    });
    region_.property_selected().signal_changed().connect([this] {
        const guint selected = region_.get_selected();
        if (refreshing_ || selected >= regionCodes_.size()) return;
        auto preferences = current();
        preferences.region = regionCodes_[selected];
        store(preferences);
    });
    // One handler serves the three switches, with a member pointer naming the field to change. The
    // inner lambda may keep a reference to the control because the switches are members of this
    // section.
    const auto bindSwitch = [this](Gtk::Switch& control, bool SearchPreferences::*field) {
        control.property_active().signal_changed().connect([this, &control, field] {
            if (refreshing_) return;
            auto preferences = current();
            preferences.*field = control.get_active();
            store(preferences);
        });
    };
    bindSwitch(safeSearch_, &SearchPreferences::safeSearch);
    bindSwitch(summary_, &SearchPreferences::showSummary);
    bindSwitch(history_, &SearchPreferences::keepSearchHistory);
    clear_.signal_clicked().connect(sigc::mem_fun(*this, &ZododEzozodPreferencesSection::askToClear));

    // Changes that arrive from elsewhere, such as by sync, reach the controls this way. The
    // callback holds a bare `this`, so the connection is kept for the destructor to cut.
    revision_ = services_.libraryRevision.observe([this](int64_t) { refresh(); });
    refresh();
}

ZododEzozodPreferencesSection::~ZododEzozodPreferencesSection() { revision_.disconnect(); }

// Reading afresh before each change matters: a record held from earlier would overwrite fields
// that were changed elsewhere in the meantime.
SearchPreferences ZododEzozodPreferencesSection::current() const {
    const auto stored = services_.library().storedPreferences();
    return stored ? stored->search : SearchPreferences{};
}

void ZododEzozodPreferencesSection::refresh() {
    const SearchPreferences preferences = current();
    // Setting a control emits the same property signal as a user's change. Without the flag,
    // showing the preferences would also store them.
    refreshing_ = true;
    // A stored code missing from the list leaves the dropdown empty and the record untouched until
    // the user picks an entry.
    language_.set_selected(indexOf(languageCodes_, preferences.language));
    region_.set_selected(indexOf(regionCodes_, preferences.region));
    safeSearch_.set_active(preferences.safeSearch);
    summary_.set_active(preferences.showSummary);
    history_.set_active(preferences.keepSearchHistory);
    refreshing_ = false;
}

void ZododEzozodPreferencesSection::store(const SearchPreferences& preferences) {
    // Stores only a real change; a change raises the revision, which redraws.
    services_.saveSearchPreferences(preferences);
    // When nothing was changed no revision is raised, so this call brings the controls back to
    // what is stored.
    refresh();
}

void ZododEzozodPreferencesSection::askToClear() {
    // The pointer doubles as the sign that a dialog is open, so a second click does not stack
    // another one.
    if (confirmation_) return;
    // The root is null, or not a window, while the section is outside one; the dialog then shows
    // without a parent.
    auto* parent = dynamic_cast<Gtk::Window*>(get_root());
    confirmation_ = std::make_unique<Gtk::MessageDialog>(tr("Clear your search history?"), false,
                                                         Gtk::MessageType::WARNING, Gtk::ButtonsType::NONE, true);
    if (parent) confirmation_->set_transient_for(*parent);
    confirmation_->set_secondary_text(
        tr("Past searches are removed from this device and, when sync is on, from your other devices."));
    confirmation_->add_button(tr("Cancel"), Gtk::ResponseType::CANCEL);
    auto* destroy = confirmation_->add_button(tr("Clear Search History"), Gtk::ResponseType::ACCEPT);
    destroy->add_css_class("destructive-action");
    // Pressing Enter cancels, so clearing takes a deliberate choice.
    confirmation_->set_default_response(Gtk::ResponseType::CANCEL);
    confirmation_->signal_response().connect(sigc::mem_fun(*this, &ZododEzozodPreferencesSection::answered));
    confirmation_->show();
}

// Releasing the pointer first makes confirmClear() false at once and allows a new dialog. A shared
// pointer is used because the idle slot must be copyable; the empty callback only holds the dialog
// until the main loop has run it.
void ZododEzozodPreferencesSection::answered(int response) {
    // The dialog goes after its own signal has returned.
    auto closing = std::shared_ptr<Gtk::MessageDialog>(confirmation_.release());
    closing->hide();
    Glib::signal_idle().connect_once([closing] {});
    // Other responses, closing the dialog among them, leave the history as it is.
    if (response == Gtk::ResponseType::ACCEPT) services_.clearSearchHistory();
}

}  // namespace quarn
