#pragma once

#include "base/Uuid.hpp"
#include "tabs/BlockListSource.hpp"
#include "views/settings/SettingsSectionView.hpp"

#include <gtkmm/spinner.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quarn {

struct BlockListState;

// The Content Blocker section: the blocker and its two built-in categories,
// the state of the compiled rules, the sites where blocking is off, and the
// extra block lists (suggestions, lists added by address, switching, updating
// and removing them). Downloads are the environment's: leaving the section
// does not stop one, and its result is kept all the same.
class BlockerSettings : public SettingsSectionView {
public:
    explicit BlockerSettings(AppEnvironment& environment);
    ~BlockerSettings() override;

    // The section's own state: the list whose download runs, and the outcome
    // of the last update.
    struct State {
        std::optional<Uuid> updating;
        std::optional<std::string> message;
    };
    const State& state() const { return *state_; }

    void removeDisabledHost(const std::string& host);
    void setListEnabled(const Uuid& id, bool enabled);
    void updateList(const BlockListSource& source);
    void removeList(const Uuid& id);
    void addSuggestedList(const BlockListSource& suggestion);
    void addCustomList();

private:
    void refreshRules();
    void refreshSites(const AppSettings& settings);
    void refreshLists();

    std::shared_ptr<State> state_ = std::make_shared<State>();
    std::vector<sigc::connection> observers_;

    Gtk::Switch* trackers_;
    Gtk::Switch* ads_;
    Gtk::Label* ruleCount_;
    Gtk::Widget* errorRow_;
    Gtk::Label* error_;

    SettingsGroup* sites_;
    Gtk::Widget* noSites_;
    std::vector<Gtk::ListBoxRow*> siteRows_;
    std::vector<std::string> shownSites_;

    SettingsGroup* lists_;
    std::vector<Gtk::ListBoxRow*> listRows_;
    Gtk::Entry* address_;
    Gtk::Button* addAddress_;
    Gtk::Widget* messageRow_;
    Note* message_;
};

}  // namespace quarn
