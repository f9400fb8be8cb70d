#pragma once

#include "search/SearchEngine.hpp"
#include "views/settings/SettingsSectionView.hpp"

#include <gtkmm/stringlist.h>

#include <string>
#include <vector>

namespace quarn {

class ZododEzozodPreferencesSection;

// The Search Engine section: the engine typed searches go to, the local
// suggestion sources, the built-in search service's own preferences while it
// is the engine in effect, the shortcuts of every engine, and adding and
// removing the user's own engines. The draft of a new engine lives only as
// long as the section.
class SearchSettings : public SettingsSectionView {
public:
    explicit SearchSettings(AppEnvironment& environment);

    // Shown while the built-in search service is the engine in effect; null otherwise.
    ZododEzozodPreferencesSection* preferences() { return preferences_; }

private:
    void refresh(const AppSettings& settings);
    void refreshEngineChoices(const AppSettings& settings);
    void refreshShortcuts(const AppSettings& settings);
    void refreshAddButton();
    void addEngine();
    // By value: the row that asks goes with the first write.
    void removeEngine(std::string id);

    SearchEngine draft_;
    Gtk::DropDown* engine_;
    Glib::RefPtr<Gtk::StringList> engineNames_;
    std::vector<std::string> engineIDs_;
    std::vector<std::string> choiceNames_;
    Gtk::Box* preferencesSlot_;
    ZododEzozodPreferencesSection* preferences_ = nullptr;
    SettingsGroup* shortcuts_;
    std::vector<Gtk::ListBoxRow*> shortcutRows_;
    std::vector<SearchEngine> shownEngines_;
    std::vector<std::string> shownCustomIDs_;
    Gtk::Entry* name_;
    Gtk::Entry* template_;
    Gtk::Entry* shortcut_;
    Gtk::Button* add_;
    bool refreshing_ = false;
};

}  // namespace quarn
