#pragma once

#include "base/Uuid.hpp"
#include "views/settings/SettingsSectionView.hpp"
#include "windows/UserScript.hpp"

#include <gtkmm/textview.h>
#include <sigc++/connection.h>

#include <memory>
#include <optional>
#include <vector>

namespace quarn {

class VeruSymbolView;

// The User Scripts section: the switch that allows user scripts at all, and one
// disclosure row per script whose editor writes every change straight into the
// environment's list (saved and installed anew in open tabs). At most one
// editor is open.
class ScriptSettings : public SettingsSectionView {
public:
    explicit ScriptSettings(AppEnvironment& environment);
    ~ScriptSettings() override;

    // The script whose editor is open.
    const std::optional<Uuid>& selection() const { return selection_; }
    void setSelection(std::optional<Uuid> id);
    // Appends a new script and opens its editor.
    void addScript();
    // Removes the script at once, without asking.
    void deleteScript(const Uuid& id);

private:
    struct Row {
        Uuid id;
        Gtk::ListBoxRow* row;
        Gtk::Button* disclosure;
        Gtk::Switch* enabled;
        Gtk::Label* title;
        Gtk::Label* sites;
        Gtk::Box* editor;
        Gtk::Entry* nameField;
        Gtk::Entry* sitesField;
        Gtk::Box* invalidRow;
        Gtk::Label* invalidText;
        Gtk::DropDown* runAt;
        Gtk::Switch* mainFrameOnly;
        Gtk::TextView* source;
    };

    void refresh(const std::vector<UserScript>& scripts);
    void refreshRow(Row& row, const UserScript& script);
    std::unique_ptr<Row> makeRow(const UserScript& script);
    void writeScript(const Uuid& id, const std::function<void(UserScript&)>& change);

    Gtk::ListBox* rowsList_;
    std::vector<std::unique_ptr<Row>> rows_;  // in list order
    std::optional<Uuid> selection_;
    sigc::connection scriptChanges_;
    // Set while the rows are brought to the stored scripts: their change
    // signals then write nothing back.
    bool refreshing_ = false;
};

}  // namespace quarn
