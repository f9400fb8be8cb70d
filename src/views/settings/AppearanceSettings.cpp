/*
 * Builds the appearance section: groups of controls tied to fields of AppSettings. A group makes
 * each row, and the section's binding receives the control together with a lambda that returns a
 * reference to the field, so the same accessor can serve for reading and for writing. The ambient
 * theme swatches are wired by hand instead: a click writes the record, and a follower of the
 * record marks the matching swatch. The start page switches come from a table that is walked once
 * at the end.
 */
#include "app/AppEnvironment.hpp"
#include "base/I18n.hpp"
#include "design/components/AmbientThemeSwatch.hpp"
#include "views/settings/SettingsSectionView.hpp"

namespace quarn {

namespace {

// One start page switch: its untranslated title, its widget name and the setting it controls. The
// strings are plain pointers so that the table can be constexpr; tr() is applied to the title when
// the section is built.
struct StartPageToggle {
    const char* title;
    const char* name;
    // A pointer to member names a field without naming a record. With
    // &StartPageSettings::showGreeting here, s.startPage.*field reads and writes
    // s.startPage.showGreeting of whatever record s is.
    bool StartPageSettings::*field;
};

// In the order the start page's blocks are offered, not the record's.
constexpr int kSwatchSpacing = 14;

// A row here is all it takes to offer another switch, since the constructor loops over the table.
// Mind the two favorites rows: "Favorites" controls showSyncedFavorites, while "Workspace
// favorites" controls showFavorites, so title and field must not be matched by their wording
// alone.
constexpr StartPageToggle kStartPageToggles[] = {
    {"Greeting", "settings-start-greeting", &StartPageSettings::showGreeting},
    {"Workspaces", "settings-start-workspaces", &StartPageSettings::showWorkspaces},
    {"Recent sessions", "settings-start-recent-sessions", &StartPageSettings::showRecentSessions},
    {"Search field", "settings-start-search", &StartPageSettings::showSearch},
    {"Favorites", "settings-start-synced-favorites", &StartPageSettings::showSyncedFavorites},
    {"Workspace favorites", "settings-start-favorites", &StartPageSettings::showFavorites},
    {"Frequently visited", "settings-start-top-sites", &StartPageSettings::showTopSites},
    {"Recently visited", "settings-start-recently-visited", &StartPageSettings::showRecentlyVisited},
    {"Recent searches", "settings-start-recent-searches", &StartPageSettings::showRecentSearches},
    {"Continue from another device", "settings-start-other-devices", &StartPageSettings::showOtherDevices},
    {"Bookmarks", "settings-start-bookmarks", &StartPageSettings::showBookmarks},
    {"Reading list", "settings-start-reading-list", &StartPageSettings::showReadingList},
    {"Recently closed tabs", "settings-start-recently-closed", &StartPageSettings::showRecentlyClosed},
    {"Privacy dashboard", "settings-start-privacy-dashboard", &StartPageSettings::showPrivacyDashboard},
    {"Privacy note", "settings-start-privacy-note", &StartPageSettings::showPrivacyNote},
};

}  // namespace

AppearanceSettings::AppearanceSettings(AppEnvironment& environment) : SettingsSectionView(environment) {
    auto& b = binding();
    using Field = SettingsBinding::Field<bool>;
    // Joins the two steps that a plain switch needs, adding the row and binding it. The field
    // accessor is taken by value and moved on, so the binding gets its own callable rather than a
    // reference to a temporary of the call.
    auto bindSwitch = [&](SettingsGroup& group, const std::string& title, const std::string& name, Field field) {
        b.bindSwitch(group.addSwitch(title, name), std::move(field));
    };

    auto& theme = addGroup(tr("Theme"));
    // Labels and values are parallel lists: the second label, "Light", stands for the second
    // value, AppearanceMode::light. A new mode has to be put at the same position in both.
    b.bindToggles<AppearanceMode>(
        theme.addSegmented(tr("Appearance"), {tr("Match system"), tr("Light"), tr("Dark")}, "settings-appearance"),
        {AppearanceMode::system, AppearanceMode::light, AppearanceMode::dark},
        [](AppSettings& s) -> AppearanceMode& { return s.appearance; });

    auto& layout = addGroup(tr("Layout"));
    // Here too the position links label and value, so horizontal has to stay first in both lists.
    b.bindDropDown<TabLayout>(
        layout.addDropDown(tr("Tabs"), {tr("Horizontal, under the toolbar"), tr("Vertical, in the sidebar")},
                           "settings-tab-layout"),
        {TabLayout::horizontal, TabLayout::vertical}, [](AppSettings& s) -> TabLayout& { return s.tabLayout; });
    bindSwitch(layout, tr("Show the sidebar in new windows"), "settings-sidebar-visible",
               [](AppSettings& s) -> bool& { return s.sidebarVisible; });
    bindSwitch(layout, tr("Always show the full address"), "settings-show-full-url",
               [](AppSettings& s) -> bool& { return s.showFullURL; });
    layout.addNote(tr("When off, the address bar emphasises the site's real domain, which makes look-alike "
                      "addresses easier to notice."));

    auto& ambient = addGroup(tr("Ambient theme"));
    // One cell per theme; exactly the stored theme's cell is marked. Choosing the marked one again writes an
    // unchanged record, which the environment does not save.
    auto& themes = *Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, kSwatchSpacing);
    themes.set_name("settings-ambient-themes");
    themes.set_valign(Gtk::Align::CENTER);
    // Plain pointers for the follower below. The box holds the managed swatches, so this vector
    // does not own them.
    std::vector<AmbientThemeSwatch*> swatches;
    for (const auto& themeCase : enumCases(AmbientTheme{})) {
        // Copied out of the loop variable because the click handler keeps it long after this
        // iteration has ended.
        const AmbientTheme theme = themeCase.value;
        auto* swatch = Gtk::make_managed<AmbientThemeSwatch>(theme, false);
        swatch->set_name("settings-ambient-" + std::string(themeCase.raw));
        swatch->set_valign(Gtk::Align::CENTER);
        // The handler changes the record and leaves the swatches alone; the mark moves when the
        // follower sees the new settings. That way a theme changed elsewhere is shown by the same
        // path as a click.
        swatch->signal_clicked().connect(
            [&b, theme] { b.write([theme](AppSettings& s) { s.startPage.ambient = theme; }); });
        themes.append(*swatch);
        swatches.push_back(swatch);
    }
    // The vector is captured by value, since the local one is gone once the constructor returns.
    b.follow([swatches](const AppSettings& settings) {
        for (auto* swatch : swatches) {
            const bool selected = swatch->theme() == settings.startPage.ambient;
            // Touches just the swatches whose mark is out of date. When the stored theme goes from
            // the first to the third, the first is cleared, the third is set and the others get no
            // call.
            if (swatch->isSelected() != selected) swatch->setSelected(selected);
        }
    });
    ambient.addRow(themes);
    bindSwitch(ambient, tr("Animate the background"), "settings-ambient-motion",
               [](AppSettings& s) -> bool& { return s.ambientMotionEnabled; });
    ambient.addNote(tr("Motion always stops when animations are turned off in the system settings, in power-saver "
                       "mode and when the window is in the background."));

    auto& focus = addGroup(tr("Reading and focus"));
    bindSwitch(focus, tr("Focus Trail: show reading progress"), "settings-focus-trail",
               [](AppSettings& s) -> bool& { return s.focusTrailEnabled; });
    bindSwitch(focus, tr("Hide browser notices in Focus Mode"), "settings-focus-hides-distractions",
               [](AppSettings& s) -> bool& { return s.focusHidesDistractions; });
    focus.addNote(tr("Focus Mode never changes a page: it only hides Quarn Browser's own bars, badges and "
                     "confirmations. Errors are still shown."));

    auto& links = addGroup(tr("Links and path"));
    bindSwitch(links, tr("Peek at a link when the pointer rests on it"), "settings-peek-on-hover",
               [](AppSettings& s) -> bool& { return s.peekOnHover; });
    links.addNote(tr("Holding Alt over a link, or Ctrl+Alt+P, always shows the preview. A preview is fetched "
                     "without cookies and without running the page's scripts; the site still sees one request "
                     "from your address."));
    bindSwitch(links, tr("Record my path (Flow)"), "settings-flow",
               [](AppSettings& s) -> bool& { return s.flowEnabled; });
    links.addNote(tr("Flow remembers which page led to which, on this computer only. It is never recorded to disk "
                     "in private windows and is cleared with the history."));

    auto& startPage = addGroup(tr("Start page"));
    for (const auto& toggle : kStartPageToggles) {
        // The member pointer is copied into the accessor, which thus depends neither on the loop
        // variable nor on the table row. The title is translated here, at the time the section is
        // built.
        bindSwitch(startPage, tr(toggle.title), toggle.name,
                   [field = toggle.field](AppSettings& s) -> bool& { return s.startPage.*field; });
    }
}

}  // namespace quarn
