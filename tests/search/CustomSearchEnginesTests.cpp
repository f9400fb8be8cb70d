/*
 * Checks the rules for adding and removing custom search engines, with AppSettings as the state
 * that the functions read and change. The stored list, customSearchEngines, may hold invalid
 * engines, while searchEngines() leaves them out and their shortcuts stay free. Removing an engine
 * takes two calls in order: remove() drops it from the stored list, then resetChoiceAfterRemoval()
 * replaces the chosen id if it was the removed one.
 */
#include "search/CustomSearchEngines.hpp"

#include "base/Uuid.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace quarn {
namespace {

namespace cse = customSearchEngines;

// The id stays empty because add() makes one. Engines that a test pushes into the list directly
// get theirs by hand.
SearchEngine draft(std::string name, std::string urlTemplate, std::string shortcut) {
    return {.id = "", .name = std::move(name), .urlTemplate = std::move(urlTemplate), .shortcut = std::move(shortcut)};
}

TEST(CustomSearchEngines, AddRule) {
    // The built-in Wikipedia engine has the shortcut "w".
    struct Case {
        const char* what;
        SearchEngine draft;
        bool allowed;
    };
    // Shortcuts are compared without blanks and tabs around them and without regard to case: " W "
    // becomes "w", which is taken, while " Q\t" becomes "q", which is free. A line break stays, so
    // "w\n" is a different shortcut from "w". The template needs "%s", an http or https scheme in
    // either case, and a host, for which "%s" itself will do.
    const std::vector<Case> cases = {
        {"fine", draft("Kagi", "https://kagi.com/search?q=%s", "k"), true},
        {"a capital W with blanks is the stored w", draft("Wiki", "https://w.example/?q=%s", " W "), false},
        {"a new capital letter with blanks", draft("Wiki", "https://w.example/?q=%s", " Q\t"), true},
        {"an existing longer shortcut in capitals", draft("Hub", "https://h.example/?q=%s", "GH"), false},
        {"a shortcut that only begins like one", draft("Hub", "https://h.example/?q=%s", "ghx"), true},
        {"a blank shortcut", draft("Kagi", "https://kagi.com/search?q=%s", " \t "), false},
        {"a line break is not trimmed", draft("Kagi", "https://kagi.com/search?q=%s", "w\n"), true},
        {"a blank name", draft(" \t", "https://kagi.com/search?q=%s", "k"), false},
        {"an empty name", draft("", "https://kagi.com/search?q=%s", "k"), false},
        {"no %s", draft("Kagi", "https://kagi.com/search?q=", "k"), false},
        {"ftp", draft("Kagi", "ftp://kagi.com/search?q=%s", "k"), false},
        {"no host", draft("Kagi", "https://?q=%s", "k"), false},
        {"only a port", draft("Kagi", "https://:8080/?q=%s", "k"), false},
        {"%s as the host", draft("Kagi", "https://%s/", "k"), true},
        {"a capital scheme", draft("Kagi", "HTTP://kagi.com/search?q=%s", "k"), true},
        {"not an address", draft("Kagi", "kagi %s", "k"), false},
    };
    const AppSettings settings;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(cse::canAdd(settings, c.draft), c.allowed);
    }
}

TEST(CustomSearchEngines, ShortcutsOfCustomEnginesCountOnlyWhileTheyAreValid) {
    AppSettings settings;
    cse::add(settings, draft("Kagi", "https://kagi.com/search?q=%s", "k"));
    // "K" is the same shortcut as the "k" just added, so a different name and address do not help.
    EXPECT_FALSE(cse::canAdd(settings, draft("Other", "https://o.example/?q=%s", "K")));
    // An engine edited by hand into an invalid one is not selectable, so its shortcut is free.
    settings.customSearchEngines.push_back(draft("Broken", "https://b.example/?q=", "z"));
    settings.customSearchEngines.back().id = "custom-broken";
    EXPECT_TRUE(cse::canAdd(settings, draft("Other", "https://o.example/?q=%s", "z")));
}

TEST(CustomSearchEngines, AddKeepsNameAndTemplateAsTypedAndTheChoice) {
    AppSettings settings;
    settings.searchEngineID = "google";
    const auto first = cse::add(settings, draft("  Kagi ", "https://kagi.com/search?q=%s ", " K\t"));
    // The same name and template are accepted a second time; the shortcut is what has to differ.
    const auto second = cse::add(settings, draft("Kagi", "https://kagi.com/search?q=%s", "kk"));

    EXPECT_EQ(first.name, "  Kagi ");
    EXPECT_EQ(first.urlTemplate, "https://kagi.com/search?q=%s ");
    EXPECT_EQ(first.shortcut, "k");
    // 43 characters are the 7 of "custom-" and the 36 of a UUID in text form.
    ASSERT_EQ(first.id.size(), 43u);
    EXPECT_TRUE(first.id.starts_with("custom-"));
    const auto uuid = first.id.substr(7);
    ASSERT_TRUE(Uuid::parse(uuid));
    // The parsed UUID is written out in capitals, so the texts are equal only if the id had
    // capitals already.
    EXPECT_EQ(Uuid::parse(uuid)->toString(), uuid) << "upper-case";
    EXPECT_NE(first.id, second.id);

    EXPECT_EQ(settings.customSearchEngines, (std::vector<SearchEngine>{first, second}));
    EXPECT_EQ(settings.searchEngineID, "google") << "a new engine is not chosen";
    EXPECT_EQ(settings.searchEngines().back(), second);
}

TEST(CustomSearchEngines, RemoveResetsOnlyTheChosenEngineAndKeepsInvalidOnes) {
    AppSettings settings;
    const auto a = cse::add(settings, draft("A", "https://a.example/?q=%s", "aa"));
    const auto b = cse::add(settings, draft("B", "https://b.example/?q=%s", "bb"));
    SearchEngine invalid = draft("Broken", "https://broken.example/?q=", "x");
    invalid.id = "custom-broken";
    // Goes into the stored list directly, between two valid engines, so that the order check at
    // the end covers it as well.
    settings.customSearchEngines.push_back(invalid);
    const auto c = cse::add(settings, draft("C", "https://c.example/?q=%s", "cc"));

    struct Case {
        std::string chosen;
        std::string removed;
        std::string chosenAfter;
    };
    // Only the first case removes the chosen engine and falls back to "zododezozod". The others
    // keep their choice, be it another custom engine or a built-in one.
    for (const auto& k : std::vector<Case>{{b.id, b.id, "zododezozod"},
                                           {a.id, b.id, a.id},
                                           {"google", b.id, "google"},
                                           {b.id, a.id, b.id}}) {
        SCOPED_TRACE(k.chosen + " removing " + k.removed);
        // Each case works on a copy and so starts with four stored engines, of which three remain.
        AppSettings edited = settings;
        edited.searchEngineID = k.chosen;
        cse::remove(edited, k.removed);
        // The return value tells whether the choice was changed, which is so just where the
        // expected id differs from the chosen one.
        EXPECT_EQ(cse::resetChoiceAfterRemoval(edited, k.removed), k.chosenAfter != k.chosen);
        EXPECT_EQ(edited.searchEngineID, k.chosenAfter);
        EXPECT_EQ(edited.customSearchEngines.size(), 3u);
        EXPECT_TRUE(std::ranges::none_of(edited.customSearchEngines, [&](auto& e) { return e.id == k.removed; }));
        EXPECT_NE(std::ranges::find(edited.customSearchEngines, invalid), edited.customSearchEngines.end())
            << "an invalid engine stays stored";
        const auto listed = edited.searchEngines();
        EXPECT_EQ(std::ranges::find(listed, invalid), listed.end()) << "but is not listed";
    }
    // Every engine with the id goes, the others keep their order.
    AppSettings twice = settings;
    // The list is now a, b, invalid, c, a, and one call must take out both the first and the last
    // entry.
    twice.customSearchEngines.push_back(a);
    cse::remove(twice, a.id);
    EXPECT_EQ(twice.customSearchEngines, (std::vector<SearchEngine>{b, invalid, c}));
}

}  // namespace
}  // namespace quarn
