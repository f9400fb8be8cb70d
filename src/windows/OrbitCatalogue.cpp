/*
 * Chooses the Orbit ring's commands from a snapshot of the window's situation and supplies their
 * short labels. Candidates are gathered in order of priority, then copied without duplicates until
 * the ring is full, so the order of the pushes decides both the position on the ring and what is
 * dropped. The result depends on the context alone.
 */
#include "windows/OrbitCatalogue.hpp"

#include "base/I18n.hpp"

#include <algorithm>

namespace quarn {

std::vector<CommandID> makeOrbitCommands(const OrbitContext& context) {
    using C = CommandID;
    std::vector<C> candidates{C::openLocation};
    if (context.hasPage) {
        if (context.isSearchResults) {
            candidates.insert(candidates.end(), {C::addToCanvas, C::sharePage});
        } else {
            candidates.insert(candidates.end(), {C::toggleReader, C::addToCanvas, C::sharePage});
            if (context.aiEnabled) candidates.push_back(C::toggleIntelligence);
            // A private window offers a bookmark where other windows offer the reading list.
            candidates.push_back(context.isPrivate ? C::addBookmark : C::addToReadingList);
            candidates.push_back(C::capturePage);
        }
    }
    // With three tabs the ring offers a new tab; from the fourth on, this place goes to the
    // constellation.
    candidates.push_back(context.tabCount < 4 ? C::newTab : C::showConstellation);
    candidates.push_back(C::showFlow);
    // Both page branches above add addToCanvas, so showCanvas appears just when there is no page.
    if (std::ranges::find(candidates, C::addToCanvas) == candidates.end()) candidates.push_back(C::showCanvas);
    if (!context.isPrivate && context.isSignedIn && context.hasOtherDevices) candidates.push_back(C::showPortal);
    if (!context.hasPage) candidates.insert(candidates.end(), {C::showBookmarks, C::showHistory});

    std::vector<C> commands;
    for (C command : candidates) {
        // An ordinary page with AI on already yields eight candidates up to newTab or
        // showConstellation, so showFlow and showPortal are cut. With AI off, showFlow takes the
        // eighth place.
        if (commands.size() == kOrbitCommandLimit) break;
        if (std::ranges::find(commands, command) == commands.end()) commands.push_back(command);
    }
    return commands;
}

std::string orbitTitle(CommandID command) {
    switch (command) {
    case CommandID::newTab: return tr("New Tab");
    case CommandID::openLocation: return tr("Search");
    case CommandID::capturePage: return tr("Capture");
    case CommandID::sharePage: return tr("Share");
    case CommandID::toggleReader: return tr("Reader");
    case CommandID::addBookmark: return tr("Bookmark");
    case CommandID::showBookmarks: return tr("Bookmarks");
    case CommandID::showHistory: return tr("History");
    case CommandID::toggleIntelligence: return tr("Summarize");
    case CommandID::addToReadingList: return tr("Read Later");
    case CommandID::showConstellation: return tr("Constellation");
    case CommandID::showFlow: return tr("Flow");
    case CommandID::showCanvas: return tr("Canvas");
    case CommandID::addToCanvas: return tr("To Canvas");
    case CommandID::showPortal: return tr("Portal");
    default: return title(command);
    }
}

}  // namespace quarn
