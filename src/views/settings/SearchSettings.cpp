/*
 * Lays out the search section once, in the constructor, and from then on only adjusts it to the
 * settings. User actions leave through binding().write(), and a follower registered last in the
 * constructor brings stored values back into refresh(). That pass updates the drop-down, the
 * built-in service's preferences, the shortcut rows and the Add button, rebuilding a part only
 * when its own data differs. The draft of a new engine stays outside the settings until
 * addEngine() writes it.
 */
#include "views/settings/SearchSettings.hpp"

#include "app/AppEnvironment.hpp"
#include "base/I18n.hpp"
#include "design/components/VeruText.hpp"
#include "search/CustomSearchEngines.hpp"
#include "search/views/ZododEzozodPreferencesSection.hpp"

#include <algorithm>

namespace quarn {

namespace {

// A common width for the shortcut labels, so that the engine names beside them start at the same
// place in each row.
constexpr int kShortcutColumnWidth = 44;

}  // namespace

SearchSettings::SearchSettings(AppEnvironment& environment) : SettingsSectionView(environment) {
    auto& b = binding();

    auto& defaults = addGroup(tr("Default search engine"));
    engineNames_ = Gtk::StringList::create({});
    engine_ = &defaults.addDropDown(tr("Search with"), {}, "settings-search-engine");
    engine_->set_model(engineNames_);
    // Set before the handler below is connected, so this first selection cannot be written back.
    engine_->set_selected(GTK_INVALID_LIST_POSITION);
    engine_->property_selected().signal_changed().connect([this] {
        // This is the section's own flag, separate from the binding's. The drop-down is filled by
        // hand here because its choices change with the engine list, while bindDropDown() works
        // with a fixed list of values.
        if (refreshing_) return;
        const auto index = engine_->get_selected();
        // GTK_INVALID_LIST_POSITION is the largest guint, so having no selection also ends here.
        if (index >= engineIDs_.size()) return;
        // The id is copied into the change, so nothing depends on engineIDs_, which a refresh set
        // off by this write may replace.
        binding().write([id = engineIDs_[index]](AppSettings& s) { s.searchEngineID = id; });
    });
    b.bindSwitch(defaults.addSwitch(tr("Suggest pages from history"), "settings-suggest-history"),
                 [](AppSettings& s) -> bool& { return s.suggestFromHistory; });
    b.bindSwitch(defaults.addSwitch(tr("Suggest bookmarks"), "settings-suggest-bookmarks"),
                 [](AppSettings& s) -> bool& { return s.suggestFromBookmarks; });
    defaults.addNote(tr("Suggestions come only from this computer. What you type is not sent to the search engine "
                        "until you press Return."));

    // The search service's own group comes and goes with the engine in effect.
    preferencesSlot_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL);
    addToColumn(*preferencesSlot_);

    shortcuts_ = &addGroup(tr("Search shortcuts"));
    shortcuts_->addNote(tr("Type the shortcut, a space, then your query — for example “w Montréal” searches "
                           "Wikipedia."));

    auto& add = addGroup(tr("Add a search engine"));
    name_ = &add.addEntry(tr("Name"), "", "settings-search-new-name");
    template_ = &add.addEntry(tr("Address with %s for the query"), "https://example.com/search?q=%s",
                              "settings-search-new-template");
    shortcut_ = &add.addEntry(tr("Shortcut"), "", "settings-search-new-shortcut");
    add_ = &add.addButton(tr("Add"), false, "settings-search-add");
    name_->signal_changed().connect([this] {
        draft_.name = name_->get_text();
        refreshAddButton();
    });
    template_->signal_changed().connect([this] {
        draft_.urlTemplate = template_->get_text();
        refreshAddButton();
    });
    shortcut_->signal_changed().connect([this] {
        draft_.shortcut = shortcut_->get_text();
        refreshAddButton();
    });
    add_->signal_clicked().connect([this] { addEngine(); });

    // Must come last: follow() runs refresh() at once, and that uses preferencesSlot_, shortcuts_
    // and add_, which are set above.
    b.follow([this](const AppSettings& settings) { refresh(settings); });
}

void SearchSettings::refresh(const AppSettings& settings) {
    refreshEngineChoices(settings);

    // Compared by id with the first built-in engine. The preferences widget is created or dropped
    // only when this answer changes, so other settings changes leave the existing one in place.
    const bool builtInService = settings.searchEngine().id == AppSettings::builtInSearchEngines().front().id;
    if (builtInService && !preferences_) {
        preferences_ = Gtk::make_managed<ZododEzozodPreferencesSection>(environment().services());
        preferences_->set_name("settings-search-service");
        preferencesSlot_->append(*preferences_);
    } else if (!builtInService && preferences_) {
        // The box held the managed widget, so removing it lets the widget go. The pointer is
        // cleared so that preferences() reports null and a later refresh can build a new one.
        preferencesSlot_->remove(*preferences_);
        preferences_ = nullptr;
    }

    refreshShortcuts(settings);
    refreshAddButton();
}

void SearchSettings::refreshEngineChoices(const AppSettings& settings) {
    const auto engines = settings.searchEngines();
    std::vector<std::string> ids;
    std::vector<std::string> names;
    for (const auto& engine : engines) {
        ids.push_back(engine.id);
        names.push_back(engine.name);
    }
    // Replacing the model's items can move the selection by itself. Without the flag, the
    // selection handler would store an engine the user never chose.
    refreshing_ = true;
    // Names are compared as well as ids, so a renamed engine also updates the list. When both
    // match, the model is left untouched.
    if (ids != engineIDs_ || names != choiceNames_) {
        engineNames_->splice(0, engineNames_->get_n_items(), std::vector<Glib::ustring>(names.begin(), names.end()));
        engineIDs_ = std::move(ids);
        choiceNames_ = std::move(names);
    }
    // An id that names no selectable engine selects nothing.
    auto found = std::ranges::find(engineIDs_, settings.searchEngineID);
    // With ids {"a", "b", "c"}, a stored "b" gives position 1, while a stored "x" reaches end()
    // and gives no selection.
    const guint wanted =
        found == engineIDs_.end() ? GTK_INVALID_LIST_POSITION : static_cast<guint>(found - engineIDs_.begin());
    if (engine_->get_selected() != wanted) engine_->set_selected(wanted);
    refreshing_ = false;
}

void SearchSettings::refreshShortcuts(const AppSettings& settings) {
    const auto engines = settings.searchEngines();
    std::vector<std::string> customIDs;
    for (const auto& engine : settings.customSearchEngines) customIDs.push_back(engine.id);
    // Runs after every settings change, so rows are rebuilt only if the engines differ or the set
    // of custom ones does. The custom ids count separately because they decide which rows get a
    // Remove button.
    if (engines == shownEngines_ && customIDs == shownCustomIDs_) return;
    shownEngines_ = engines;
    shownCustomIDs_ = customIDs;

    // The list held these rows, so the stored pointers must not be used once the rows are removed;
    // the vector is emptied right after.
    for (auto* row : shortcutRows_) shortcuts_->removeRow(*row);
    shortcutRows_.clear();
    // Rows go in from the top, above the note the constructor added. With three engines they take
    // positions 0, 1 and 2, and the note ends at 3.
    int position = 0;
    for (const auto& engine : engines) {
        auto& line = *Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
        line.set_name("settings-search-shortcut-" + engine.id);
        auto& shortcut = VeruText::label(engine.shortcut, {.size = VeruText::calloutSize,
                                                           .family = VeruText::Family::monospace});
        shortcut.set_size_request(kShortcutColumnWidth, -1);
        shortcut.set_xalign(0);
        shortcut.set_ellipsize(Pango::EllipsizeMode::END);
        // Together with the ellipsis this keeps a long shortcut from asking for more than the
        // column's width.
        shortcut.set_max_width_chars(1);
        line.append(shortcut);
        auto& name = *Gtk::make_managed<Gtk::Label>(engine.name);
        name.set_xalign(0);
        name.set_hexpand(true);
        name.set_ellipsize(Pango::EllipsizeMode::END);
        line.append(name);
        if (std::ranges::find(customIDs, engine.id) != customIDs.end()) {
            auto& remove = *Gtk::make_managed<Gtk::Button>(tr("Remove"));
            remove.set_name("settings-search-remove-" + engine.id);
            remove.add_css_class("small");
            remove.set_valign(Gtk::Align::CENTER);
            remove.signal_clicked().connect([this, id = engine.id] { removeEngine(id); });
            line.append(remove);
        }
        line.set_valign(Gtk::Align::CENTER);
        shortcutRows_.push_back(&shortcuts_->insertRow(line, position++));
    }
}

// The rule depends on both the settings and the draft, so this runs after each edit of the three
// fields and after each settings change.
void SearchSettings::refreshAddButton() {
    add_->set_sensitive(customSearchEngines::canAdd(environment().settings(), draft_));
}

void SearchSettings::addEngine() {
    // The button's state may lag a change made elsewhere: the rule is asked again.
    if (!customSearchEngines::canAdd(environment().settings(), draft_)) return;
    binding().write([draft = draft_](AppSettings& s) { customSearchEngines::add(s, draft); });
    // The draft is cleared only after the write has taken its copy. Emptying the fields then sends
    // their change signals, which put empty text into a draft that is already blank.
    draft_ = {};
    for (auto* field : {name_, template_, shortcut_}) field->set_text("");
    refreshAddButton();
}

void SearchSettings::removeEngine(std::string id) {
    // Capturing by reference is fine here because write() calls the change before it returns.
    binding().write([&](AppSettings& s) { customSearchEngines::remove(s, id); });
    // Reads the settings as they stand after the first write, so the choice is reset only if it
    // still names the removed engine.
    if (environment().settings().searchEngineID == id)
        binding().write([&](AppSettings& s) { customSearchEngines::resetChoiceAfterRemoval(s, id); });
}

}  // namespace quarn
