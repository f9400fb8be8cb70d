#include "app/ProfileContext.hpp"
#include "design/AnimationTransaction.hpp"
#include "search/SearchResultsAddress.hpp"
#include "tabs/BrowserTab.hpp"
#include "windows/BrowserWindowState.hpp"
#include "windows/WindowEnvironment.hpp"
#include "windows/WindowHandle.hpp"

namespace quarn {

OrbitContext BrowserWindowState::orbitContext() const {
    OrbitContext context;
    const auto tab = selectedTab();
    const std::optional<Url> address = tab ? tab->url() : std::nullopt;
    context.hasPage = address.has_value();
    // Url keeps schemes lower-cased.
    context.isSearchResults = address && address->scheme() == kSearchScheme;
    context.isPrivate = profile->isPrivate;
    context.hasReader = tab && tab->readerArticle() != nullptr;
    context.aiEnabled = environment.settings().aiEnabled;
    // The account and the other devices' tabs are not known to windows yet.
    context.isSignedIn = false;
    context.tabCount = static_cast<int>(visibleTabs().size());
    context.hasOtherDevices = false;
    return context;
}

void BrowserWindowState::toggleOrbit() {
    closePeek();
    if (orbitVisible()) {
        withAnimation(MotionToken::quick, [this] { orbitVisible = false; });
        return;
    }
    paletteVisible = false;
    // The pointer as the window reports it, already y-down in the window's
    // content; off the window the ring chooses its own place.
    std::optional<Point> anchor;
    if (auto* handle = window()) anchor = handle->pointerPosition();
    orbitAnchor = anchor;
    withAnimation(MotionToken::spring, [this] { orbitVisible = true; });
}

void BrowserWindowState::runOrbitCommand(CommandID command) {
    withAnimation(MotionToken::quick, [this] { orbitVisible = false; });
    // The command acts on the page, so the page has the keyboard first.
    if (window()) pageFocusRequest = pageFocusRequest() + 1;
    performCommand(command);
}

void BrowserWindowState::closeOrbit() {
    orbitVisible = false;
    paletteVisible = true;
}

}  // namespace quarn
