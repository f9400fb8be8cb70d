/*
 * Checks which commands are offered for a window's situation, and the symbols and short labels
 * they get. A context of flags and a tab count goes into makeOrbitCommands, and the ordered result
 * is joined into one string of raw names, so that the choice and the order are compared together.
 * Symbols and labels are looked up by command, without a context.
 */
#include "windows/CommandSymbol.hpp"
#include "windows/OrbitCatalogue.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace quarn;

namespace {

// Puts one space between names and none at the ends, so an empty list gives an empty string and a
// mismatch prints as readable text.
std::string names(const std::vector<CommandID>& commands) {
    std::string out;
    for (CommandID command : commands) {
        if (!out.empty()) out += ' ';
        out += rawValue(command);
    }
    return out;
}

// Five flags stand side by side and a swapped pair would still compile, so count the positions
// when adding a case. For example, context(true, false, true, false, false, 1, false) is a private
// page with one tab.
OrbitContext context(bool hasPage, bool search, bool isPrivate, bool ai, bool signedIn, int tabs, bool devices) {
    OrbitContext c;
    c.hasPage = hasPage;
    c.isSearchResults = search;
    c.isPrivate = isPrivate;
    c.aiEnabled = ai;
    c.isSignedIn = signedIn;
    c.tabCount = tabs;
    c.hasOtherDevices = devices;
    return c;
}

}  // namespace

TEST(OrbitCatalogue, ChoosesCommandsForTheWindowsSituation) {
    struct Case {
        const char* name;
        OrbitContext context;
        std::string expected;
    };
    // Cases that lie close together show where a choice turns. Three tabs give newTab and four
    // give showConstellation. Without a page, showPortal needs an account, other devices and a
    // window that is not private. The private page has addBookmark where the signed-in pages have
    // addToReadingList. Search results leave out toggleReader, and toggleIntelligence too, even
    // with the assistant on.
    const Case cases[] = {
        {"no page, 2 tabs, signed out", context(false, false, false, false, false, 2, false),
         "openLocation newTab showFlow showCanvas showBookmarks showHistory"},
        {"no page, 4 tabs, signed in with devices", context(false, false, false, false, true, 4, true),
         "openLocation showConstellation showFlow showCanvas showPortal showBookmarks showHistory"},
        {"page, assistant on: Flow and Portal cut", context(true, false, false, true, true, 5, true),
         "openLocation toggleReader addToCanvas sharePage toggleIntelligence addToReadingList capturePage "
         "showConstellation"},
        {"page, assistant off: Portal cut", context(true, false, false, false, true, 5, true),
         "openLocation toggleReader addToCanvas sharePage addToReadingList capturePage showConstellation showFlow"},
        {"private page, 1 tab", context(true, false, true, false, false, 1, false),
         "openLocation toggleReader addToCanvas sharePage addBookmark capturePage newTab showFlow"},
        {"private window never offers the Portal", context(false, false, true, false, true, 2, true),
         "openLocation newTab showFlow showCanvas showBookmarks showHistory"},
        {"search results, 3 tabs, signed out", context(true, true, false, true, false, 3, false),
         "openLocation addToCanvas sharePage newTab showFlow"},
        {"exactly 4 tabs", context(true, true, false, false, false, 4, false),
         "openLocation addToCanvas sharePage showConstellation showFlow"},
        {"signed in without other devices", context(false, false, false, false, true, 1, false),
         "openLocation newTab showFlow showCanvas showBookmarks showHistory"},
    };
    for (const Case& c : cases) {
        const auto commands = makeOrbitCommands(c.context);
        EXPECT_EQ(names(commands), c.expected) << c.name;
        // When too many commands suit the situation, the last ones are dropped. With the assistant
        // on, toggleIntelligence takes one of the eight places and showFlow falls off the end;
        // with it off, showFlow is back as the eighth.
        EXPECT_LE(commands.size(), kOrbitCommandLimit) << c.name;
    }
}

TEST(OrbitCatalogue, SymbolsAndShortLabels) {
    // peekLink stands for the commands without a symbol of their own, which get this fallback.
    EXPECT_EQ(symbol(CommandID::peekLink), "command");
    EXPECT_EQ(symbol(CommandID::addToReadingList), "eyeglasses");
    // Two commands may share a symbol, so the total below counts commands and not distinct
    // symbols.
    EXPECT_EQ(symbol(CommandID::newPrivateWindow), "eyeglasses");
    EXPECT_EQ(symbol(CommandID::showFlow), "point.3.connected.trianglepath.dotted");

    // A command without a short label falls back to its ordinary title.
    EXPECT_EQ(orbitTitle(CommandID::reload), title(CommandID::reload));
    EXPECT_EQ(orbitTitle(CommandID::openLocation), "Search");
    EXPECT_EQ(orbitTitle(CommandID::addToReadingList), "Read Later");
    EXPECT_EQ(orbitTitle(CommandID::toggleIntelligence), "Summarize");
    EXPECT_EQ(orbitTitle(CommandID::addToCanvas), "To Canvas");

    // 21 commands have a symbol of their own, every other one "command".
    size_t own = 0;
    // The comparison adds 1 when true and 0 when false. Giving a command its own symbol changes
    // the total; a new command left with the fallback does not.
    for (CommandID command : allCommands()) own += symbol(command) != "command";
    EXPECT_EQ(own, 21u);
}
