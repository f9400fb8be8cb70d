#pragma once

#include "app/Profile.hpp"
#include "views/settings/SettingsSectionView.hpp"

#include <sigc++/connection.h>

#include <optional>
#include <vector>

namespace quarn {

class VeruSymbolView;

// The Profiles section: every profile with its name, colour, a new window of
// it and its deletion (asked first; never the default profile), and the
// creation of a new one. Every edit goes to the profile store at once.
class ProfileSettings : public SettingsSectionView {
public:
    explicit ProfileSettings(AppEnvironment& environment);
    ~ProfileSettings() override;

    void renameProfile(const Profile& profile, const std::string& name);
    void setProfileColor(const Profile& profile, int colorIndex);
    // Adds a profile named as typed, with the next colour, and empties the field.
    void createProfile();
    // The profile whose deletion is being asked about.
    const std::optional<Profile>& deleting() const { return deleting_; }

private:
    struct Row {
        Uuid id;
        Gtk::Widget* content;
        VeruSymbolView* symbol;
        Gtk::Entry* name;
        Gtk::DropDown* color;
        Gtk::Button* remove;
    };

    void refresh(const std::vector<Profile>& profiles);
    Row makeRow(const Profile& profile);
    void refreshRow(Row& row, const Profile& profile, const Uuid& defaultID);
    // The row's profile as now stored; none once it is gone.
    std::optional<Profile> current(const Uuid& id);
    // Writes the profile and has every view of the profiles follow.
    void store(const Profile& profile);
    void askToDelete(const Profile& profile);

    SettingsGroup* profilesGroup_;
    std::vector<Row> rows_;
    Gtk::Entry* newName_;
    Gtk::Button* create_;
    std::optional<Profile> deleting_;
    sigc::connection profileChanges_;
    bool refreshing_ = false;
};

}  // namespace quarn
