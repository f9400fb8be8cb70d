#pragma once

#include "app/SettingsSection.hpp"
#include "views/settings/SettingsBinding.hpp"
#include "views/settings/SettingsForm.hpp"

#include <memory>

namespace quarn {

class AppEnvironment;
class FileLauncher;

// The base of a section's view: a grouped form and the binding of its
// controls to the settings. Made anew each time its section is shown.
class SettingsSectionView : public SettingsForm {
public:
    explicit SettingsSectionView(AppEnvironment& environment) : binding_(environment) {}

protected:
    AppEnvironment& environment() { return binding_.environment(); }
    SettingsBinding& binding() { return binding_; }
    // Held weakly by completions that may outlive the view (dialogs).
    std::weak_ptr<bool> aliveToken() const { return alive_; }

private:
    SettingsBinding binding_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class GeneralSettings : public SettingsSectionView {
public:
    explicit GeneralSettings(AppEnvironment& environment);
};

class AppearanceSettings : public SettingsSectionView {
public:
    explicit AppearanceSettings(AppEnvironment& environment);
};

class PrivacySettings : public SettingsSectionView {
public:
    explicit PrivacySettings(AppEnvironment& environment);
    // Forgets every stored site choice and zoom of the default profile.
    void resetSitePermissions();

private:
    void refreshCount();
    Gtk::Label* count_;
    Gtk::Button* reset_;
    bool confirmReset_ = false;
};

class AdvancedSettings : public SettingsSectionView {
public:
    // `files` reveals the log and the data folder; may be null.
    AdvancedSettings(AppEnvironment& environment, std::shared_ptr<FileLauncher> files);

private:
    std::shared_ptr<FileLauncher> files_;
};

// The view for a section; nullptr for sections that have none yet.
Gtk::Widget* makeSettingsSectionView(SettingsSection section, AppEnvironment& environment,
                                     const std::shared_ptr<FileLauncher>& files);

}  // namespace quarn
