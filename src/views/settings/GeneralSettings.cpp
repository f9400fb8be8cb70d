/*
 * Builds the general section: startup, tab and download options, each tied to one field of
 * AppSettings. The constructor does all the work; it adds a row, hands the control to the binding
 * with an accessor for the field, and keeps no pointers of its own.
 */
#include "app/AppEnvironment.hpp"
#include "base/I18n.hpp"
#include "views/settings/SettingsSectionView.hpp"

namespace quarn {

GeneralSettings::GeneralSettings(AppEnvironment& environment) : SettingsSectionView(environment) {
    auto& b = binding();

    auto& startup = addGroup(tr("Startup"));
    b.bindSwitch(startup.addSwitch(tr("Restore windows and tabs from the last session"), "settings-restore-session"),
                 [](AppSettings& s) -> bool& { return s.restoreSessionOnLaunch; });
    // Labels and values correspond by position, so "Homepage" selects NewTabContent::homepage.
    b.bindDropDown<NewTabContent>(
        startup.addDropDown(tr("New tabs open with"), {tr("Start page"), tr("Homepage")}, "settings-new-tab-content"),
        {NewTabContent::startPage, NewTabContent::homepage},
        [](AppSettings& s) -> NewTabContent& { return s.newTabContent; });
    b.bindEntry(startup.addEntry(tr("Homepage"), "https://example.com", "settings-homepage"),
                [](AppSettings& s) -> std::string& { return s.homepage; });

    auto& tabs = addGroup(tr("Tabs"));
    // The setting is a number of minutes, and the values follow the order of the labels: "1 hour"
    // is the fourth entry and stores 60, "4 hours" stores 240. Zero stands for "Never".
    b.bindDropDown<int>(tabs.addDropDown(tr("Unload background tabs after"),
                                         {tr("Never"), tr("10 minutes"), tr("30 minutes"), tr("1 hour"), tr("4 hours")},
                                         "settings-suspend-tabs"),
                        {0, 10, 30, 60, 240}, [](AppSettings& s) -> int& { return s.suspendTabsAfterMinutes; });
    tabs.addNote(tr("Unloaded tabs keep their place, title and back/forward list, and reload when you return to "
                    "them. Pinned tabs are never unloaded."));
    b.bindSwitch(tabs.addSwitch(tr("Ask before closing a window with several tabs"), "settings-confirm-closing"),
                 [](AppSettings& s) -> bool& { return s.confirmBeforeClosingManyTabs; });

    auto& downloads = addGroup(tr("Downloads"));
    b.bindSwitch(downloads.addSwitch(tr("Ask where to save each file"), "settings-ask-where-to-save"),
                 [](AppSettings& s) -> bool& { return s.askWhereToSaveDownloads; });
    // "Otherwise" refers to the switch just above being off, so this note has to stay directly
    // below it.
    downloads.addNote(tr("Otherwise files go to your Downloads folder under a safe, unique name."));
}

}  // namespace quarn
