#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/dropdown.h>
#include <gtkmm/label.h>
#include <gtkmm/messagedialog.h>
#include <gtkmm/switch.h>

#include <memory>
#include <string>
#include <vector>

namespace quarn {

class BrowserServices;
struct SearchPreferences;

// The settings section of the built-in search service: language and region
// of results, safe search, the summary, keeping the search history, and
// clearing that history after a confirmation. It keeps no copy of the
// preferences: it shows the stored ones again whenever synchronised data
// changes, and every change stores a whole record through the services hub.
class ZododEzozodPreferencesSection : public Gtk::Box {
public:
    explicit ZododEzozodPreferencesSection(BrowserServices& services);
    ~ZododEzozodPreferencesSection() override;

    // For tests and the settings window.
    Gtk::DropDown& languagePicker() { return language_; }
    Gtk::DropDown& regionPicker() { return region_; }
    Gtk::Switch& safeSearchSwitch() { return safeSearch_; }
    Gtk::Switch& summarySwitch() { return summary_; }
    Gtk::Switch& historySwitch() { return history_; }
    Gtk::Button& clearButton() { return clear_; }
    // The open confirmation for clearing the history; null while none shows.
    Gtk::MessageDialog* confirmation() { return confirmation_.get(); }
    bool confirmClear() const { return confirmation_ != nullptr; }

private:
    // The stored preferences, or the defaults.
    SearchPreferences current() const;
    void refresh();
    void store(const SearchPreferences& preferences);
    void askToClear();
    void answered(int response);

    BrowserServices& services_;
    Gtk::Label header_;
    Gtk::Box rows_{Gtk::Orientation::VERTICAL};
    Gtk::DropDown language_;
    Gtk::DropDown region_;
    Gtk::Switch safeSearch_;
    Gtk::Switch summary_;
    Gtk::Switch history_;
    Gtk::Button clear_;
    Gtk::Label note_;
    std::vector<std::string> languageCodes_;
    std::vector<std::string> regionCodes_;
    bool refreshing_ = false;
    std::unique_ptr<Gtk::MessageDialog> confirmation_;
    sigc::connection revision_;
};

}  // namespace quarn
