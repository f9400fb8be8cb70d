/*
 * Holds the settings sections to a fixed table of raw values, titles and symbols, and checks that
 * text turns back into a section only by its exact raw value. The table fixes the order too, since
 * both lists are walked by the same index. A new section needs a row here at its own position.
 */
#include "app/SettingsSection.hpp"
#include "design/SymbolCatalogue.hpp"

#include <gtest/gtest.h>

using namespace quarn;

TEST(SettingsSection, CasesComeInOrderWithTheirTitlesAndKnownSymbols) {
    struct Row {
        SettingsSection section;
        const char* raw;
        const char* title;
        const char* symbol;
    };
    const Row table[] = {
        {SettingsSection::general, "general", "General", "gearshape"},
        {SettingsSection::account, "account", "Account & Sync", "person.crop.circle"},
        {SettingsSection::appearance, "appearance", "Appearance", "paintbrush"},
        {SettingsSection::search, "search", "Search Engine", "magnifyingglass"},
        {SettingsSection::privacy, "privacy", "Privacy & Security", "hand.raised"},
        {SettingsSection::blocker, "blocker", "Content Blocker", "shield.lefthalf.filled"},
        {SettingsSection::profiles, "profiles", "Profiles", "person.2"},
        {SettingsSection::shortcuts, "shortcuts", "Keyboard", "keyboard"},
        {SettingsSection::intelligence, "intelligence", "Intelligence", "sparkles"},
        {SettingsSection::scripts, "scripts", "User Scripts", "curlybraces"},
        {SettingsSection::advanced, "advanced", "Advanced", "wrench.and.screwdriver"},
    };
    // The argument only names the enum type; its value has no meaning.
    const auto cases = enumCases(SettingsSection{});
    // Stops the test when the counts differ, because the loop indexes the table by the number of
    // cases.
    ASSERT_EQ(cases.size(), std::size(table));
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(table[i].raw);
        EXPECT_EQ(cases[i].value, table[i].section);
        EXPECT_EQ(cases[i].raw, table[i].raw);
        EXPECT_EQ(title(table[i].section), table[i].title);
        EXPECT_EQ(symbol(table[i].section), table[i].symbol);
        // A symbol name has to be known to the catalogue as well as match the table.
        EXPECT_TRUE(SymbolCatalogue::contains(symbol(table[i].section)));
    }
}

TEST(SettingsSection, OnlyAnExactRawValueMakesASection) {
    EXPECT_EQ(enumFromText<SettingsSection>("scripts"), SettingsSection::scripts);
    EXPECT_EQ(enumFromText<SettingsSection>("shortcuts"), SettingsSection::shortcuts);
    // "keyboard" is the symbol of the shortcuts section and "Keyboard" its title, yet neither is
    // its raw value. The other texts differ by case, a space or a missing letter, so nothing is
    // trimmed, folded or completed.
    for (const char* text : {"Scripts", "keyboard", "Keyboard", "", " scripts", "scripts ", "script", "SCRIPTS"})
        EXPECT_EQ(enumFromText<SettingsSection>(text), std::nullopt) << '"' << text << '"';
}
