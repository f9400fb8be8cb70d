/*
 * Maps each settings section to its sidebar title and symbol name through two independent
 * switches. A new section needs a case in both, besides its entry in the header's case table.
 */
#include "app/SettingsSection.hpp"

#include "base/I18n.hpp"

namespace quarn {

// The title passes through tr(), so it is for display only; stored data uses the untranslated case
// names from the header's table.
std::string title(SettingsSection section) {
    switch (section) {
        case SettingsSection::general: return tr("General");
        case SettingsSection::account: return tr("Account & Sync");
        case SettingsSection::appearance: return tr("Appearance");
        case SettingsSection::search: return tr("Search Engine");
        case SettingsSection::privacy: return tr("Privacy & Security");
        case SettingsSection::blocker: return tr("Content Blocker");
        case SettingsSection::profiles: return tr("Profiles");
        case SettingsSection::shortcuts: return tr("Keyboard");
        case SettingsSection::intelligence: return tr("Intelligence");
        case SettingsSection::scripts: return tr("User Scripts");
        case SettingsSection::advanced: return tr("Advanced");
    }
    // Reached only by a value outside the listed cases, such as a cast integer.
    return {};
}

// The views point at string literals, so callers may keep them for the whole run.
std::string_view symbol(SettingsSection section) {
    switch (section) {
        case SettingsSection::general: return "gearshape";
        case SettingsSection::account: return "person.crop.circle";
        case SettingsSection::appearance: return "paintbrush";
        case SettingsSection::search: return "magnifyingglass";
        case SettingsSection::privacy: return "hand.raised";
        case SettingsSection::blocker: return "shield.lefthalf.filled";
        case SettingsSection::profiles: return "person.2";
        case SettingsSection::shortcuts: return "keyboard";
        case SettingsSection::intelligence: return "sparkles";
        case SettingsSection::scripts: return "curlybraces";
        case SettingsSection::advanced: return "wrench.and.screwdriver";
    }
    return {};
}

}  // namespace quarn
