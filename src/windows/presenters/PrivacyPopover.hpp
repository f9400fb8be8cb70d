#pragma once

#include "app/AppSettings.hpp"
#include "base/Property.hpp"

#include <optional>
#include <string>

namespace quarn {

class BrowserTab;
class BrowserWindowState;

// What the privacy button and its popover say about the content blocker on
// the selected tab's site.
struct PrivacyPopoverContent {
    // The tab's host; empty without an address or a host.
    std::string host;
    // The blocker is on in the settings and the host is not exempt.
    bool isProtected = false;
    std::string symbol;
    std::string title;
    std::string explanation;
    // "Turn Off for …" / "Turn On for …" with the site name; nothing when the
    // blocker is off in the settings or there is no host.
    std::optional<std::string> siteSwitchTitle;
    // Shown instead of the switch while the blocker is off in the settings.
    std::optional<std::string> settingsNote;

    static PrivacyPopoverContent make(const BrowserTab& tab, const AppSettings& settings, int ruleCount);
    // The button's part alone (host, isProtected, symbol), all a closed popover
    // needs: the texts are left empty, unformatted.
    static PrivacyPopoverContent makeForButton(const BrowserTab& tab, const AppSettings& settings);

    bool operator==(const PrivacyPopoverContent&) const = default;
};

// The privacy button's popover state and actions.
class PrivacyPopover {
public:
    explicit PrivacyPopover(BrowserWindowState& state) : state_(state) {}

    static std::string buttonLabel();
    static std::string pageInformationTitle();

    Property<bool> showing{false};

    void toggle() { showing = !showing(); }
    // Closes the popover, then switches the blocker for the site.
    void chooseSiteSwitch();
    // Whether the window can show the page information panel.
    bool pageInformationAvailable() const;
    // Closes the popover and opens the page information panel when it is
    // available; never closes it.
    void choosePageInformation();

private:
    BrowserWindowState& state_;
};

}  // namespace quarn
