#include "views/settings/SettingsSectionView.hpp"

#include "views/settings/IntelligenceSettings.hpp"
#include "views/settings/ShortcutSettings.hpp"

namespace quarn {

Gtk::Widget* makeSettingsSectionView(SettingsSection section, AppEnvironment& environment,
                                     const std::shared_ptr<FileLauncher>& files) {
    switch (section) {
        case SettingsSection::general: return Gtk::make_managed<GeneralSettings>(environment);
        case SettingsSection::appearance: return Gtk::make_managed<AppearanceSettings>(environment);
        case SettingsSection::privacy: return Gtk::make_managed<PrivacySettings>(environment);
        case SettingsSection::shortcuts: return Gtk::make_managed<ShortcutSettings>(environment);
        case SettingsSection::intelligence: return Gtk::make_managed<IntelligenceSettings>(environment);
        case SettingsSection::advanced: return Gtk::make_managed<AdvancedSettings>(environment, files);
        default: return nullptr;  // built by their own views
    }
}

}  // namespace quarn
