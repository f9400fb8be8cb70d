/*
 * Works out what the content blocker says about one tab and carries out the popover's two actions.
 * makeForButton settles the host, the protection state and the symbol; make starts from that
 * result and adds the texts, so the button and the open popover agree. Both actions clear showing
 * first and then act on the window state.
 */
#include "windows/presenters/PrivacyPopover.hpp"

#include "base/I18n.hpp"
#include "base/LocaleFormat.hpp"
#include "tabs/BrowserTab.hpp"
#include "tabs/SafetyRules.hpp"
#include "windows/BrowserWindowState.hpp"

namespace quarn {

PrivacyPopoverContent PrivacyPopoverContent::makeForButton(const BrowserTab& tab, const AppSettings& settings) {
    PrivacyPopoverContent content;
    // Without an address the host stays empty, and the exemption test below runs on that empty
    // string.
    if (tab.url()) content.host = tab.url()->host();
    content.isProtected = settings.contentBlockerEnabled && !settings.isBlockerDisabled(content.host);
    content.symbol = content.isProtected ? "shield.lefthalf.filled" : "shield.slash";
    return content;
}

PrivacyPopoverContent PrivacyPopoverContent::make(const BrowserTab& tab, const AppSettings& settings, int ruleCount) {
    PrivacyPopoverContent content = makeForButton(tab, settings);
    content.title = content.isProtected ? tr("Content blocker is on for this site")
                                        : tr("Content blocker is off for this site");
    content.explanation =
        fillFormat(tr("%d rules block known third-party trackers and ad servers before they load. Quarn Browser "
                      "cannot count what was blocked: WebKit applies the rules itself and reports nothing back."),
                   {formatCount(ruleCount)});
    if (!settings.contentBlockerEnabled)
        content.settingsNote = tr("The content blocker is turned off in Settings.");
    else if (!content.host.empty())
        content.siteSwitchTitle = content.isProtected
                                      ? trFormat("Turn Off for %s", {registrableDomain(content.host)})
                                      : trFormat("Turn On for %s", {registrableDomain(content.host)});
    return content;
}

std::string PrivacyPopover::buttonLabel() { return tr("Privacy protection"); }

std::string PrivacyPopover::pageInformationTitle() { return tr("Page Information…"); }

void PrivacyPopover::chooseSiteSwitch() {
    showing = false;
    state_.performCommand(CommandID::toggleBlockerForSite);
}

bool PrivacyPopover::pageInformationAvailable() const { return state_.canPerformCommand(CommandID::pageInfo); }

void PrivacyPopover::choosePageInformation() {
    showing = false;
    // Only this step is conditional: the popover has closed even when the panel is unavailable or
    // already open.
    if (pageInformationAvailable() && state_.rightPanel() != RightPanel::pageInfo)
        state_.rightPanel = RightPanel::pageInfo;
}

}  // namespace quarn
