#include "views/settings/SettingsSectionView.hpp"

#include "account/views/AccountView.hpp"

namespace quarn {

Gtk::Widget* makeSettingsSectionView(SettingsSection section, AppEnvironment& environment,
                                     const std::shared_ptr<FileLauncher>& files) {
    switch (section) {
        case SettingsSection::general: return Gtk::make_managed<GeneralSettings>(environment);
        case SettingsSection::account: return Gtk::make_managed<AccountView>(environment);
        case SettingsSection::appearance: return Gtk::make_managed<AppearanceSettings>(environment);
        case SettingsSection::privacy: return Gtk::make_managed<PrivacySettings>(environment);
        case SettingsSection::advanced: return Gtk::make_managed<AdvancedSettings>(environment, files);
        default: return nullptr;  // built by their own views
    }
}

}  // namespace quarn
