/*
 * Turns a settings section into the widget that shows it, building a new view on every call that
 * matches a case. The result is a managed widget: the container it is put into takes over its
 * lifetime, so the caller adds it to a parent and does not delete it. Sections without a case give
 * a null pointer, which the caller has to test for before adding it anywhere.
 */
#include "views/settings/SettingsSectionView.hpp"

#include "account/views/AccountView.hpp"
#include "views/settings/BlockerSettings.hpp"
#include "views/settings/IntelligenceSettings.hpp"
#include "views/settings/ProfileSettings.hpp"
#include "views/settings/ScriptSettings.hpp"
#include "views/settings/SearchSettings.hpp"
#include "views/settings/ShortcutSettings.hpp"

namespace quarn {

Gtk::Widget* makeSettingsSectionView(SettingsSection section, AppEnvironment& environment,
                                     const std::shared_ptr<FileLauncher>& files) {
    switch (section) {
        case SettingsSection::general: return Gtk::make_managed<GeneralSettings>(environment);
        case SettingsSection::account: return Gtk::make_managed<AccountView>(environment);
        case SettingsSection::appearance: return Gtk::make_managed<AppearanceSettings>(environment);
        case SettingsSection::search: return Gtk::make_managed<SearchSettings>(environment);
        case SettingsSection::privacy: return Gtk::make_managed<PrivacySettings>(environment);
        case SettingsSection::profiles: return Gtk::make_managed<ProfileSettings>(environment);
        case SettingsSection::blocker: return Gtk::make_managed<BlockerSettings>(environment);
        case SettingsSection::shortcuts: return Gtk::make_managed<ShortcutSettings>(environment);
        case SettingsSection::intelligence: return Gtk::make_managed<IntelligenceSettings>(environment);
        case SettingsSection::scripts: return Gtk::make_managed<ScriptSettings>(environment);
        // The one view here that also takes the launcher. The shared pointer is copied into the
        // view, so the launcher lives at least as long as the view does.
        case SettingsSection::advanced: return Gtk::make_managed<AdvancedSettings>(environment, files);
        default: return nullptr;  // built by their own views
    }
}

}  // namespace quarn
