#pragma once

#include "base/Json.hpp"

#include <span>
#include <string>
#include <string_view>

namespace quarn {

// The sections of the settings window, in their order; stored and named by
// case name. enumFromText<SettingsSection>(text) answers an exact case name.
enum class SettingsSection {
    general,
    account,
    appearance,
    search,
    privacy,
    blocker,
    profiles,
    shortcuts,
    intelligence,
    scripts,
    advanced
};

inline constexpr EnumCase<SettingsSection> kSettingsSectionCases[] = {
    {SettingsSection::general, "general"},     {SettingsSection::account, "account"},
    {SettingsSection::appearance, "appearance"}, {SettingsSection::search, "search"},
    {SettingsSection::privacy, "privacy"},     {SettingsSection::blocker, "blocker"},
    {SettingsSection::profiles, "profiles"},   {SettingsSection::shortcuts, "shortcuts"},
    {SettingsSection::intelligence, "intelligence"}, {SettingsSection::scripts, "scripts"},
    {SettingsSection::advanced, "advanced"},
};
constexpr std::span<const EnumCase<SettingsSection>> enumCases(SettingsSection) {
    return kSettingsSectionCases;
}

// The sidebar title, localised ("Keyboard" for shortcuts).
std::string title(SettingsSection section);
// The symbol name of the sidebar row.
std::string_view symbol(SettingsSection section);

}  // namespace quarn
