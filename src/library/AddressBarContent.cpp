/*
 * Turns the selected tab's address, security state, warnings and zoom into the texts, symbols and
 * colours of the address field. The functions keep no state: each result follows from the
 * arguments, and only the bookmark check reads a store. Results pages are recognised before
 * ordinary addresses, so the field shows their query instead of their URL.
 */
#include "library/AddressBarContent.hpp"

#include "base/I18n.hpp"
#include "library/BookmarkStore.hpp"
#include "search/SearchResultsAddress.hpp"
#include "tabs/SafetyRules.hpp"

#include <algorithm>
#include <cmath>

namespace quarn {

namespace {

constexpr double kZoomTolerance = 0.01;

bool isResultsPage(const std::optional<Url>& address) {
    // Url keeps schemes lower-cased.
    return address && address->scheme() == kSearchScheme;
}

bool hasHost(const Url& address) { return address.hasAuthority() && !address.host().empty(); }

}  // namespace

std::string AddressBarContent::IdleLabel::text() const {
    std::string all;
    for (const auto& run : runs) all += run.text;
    return all;
}

AddressBarContent::IdleLabel AddressBarContent::idleLabel(const std::optional<Url>& address, bool showFullURL) {
    // Comes before the showFullURL test, so a results page shows its query even when full
    // addresses are asked for.
    if (auto query = searchQueryFromURL(address)) return {{{query->first}}, Truncation::tail};
    if (!address) return {{{tr("Search or enter address"), Tone::tertiary}}, Truncation::tail};
    if (showFullURL || !hasHost(*address)) return {{{address->absoluteString()}}, Truncation::middle};

    IdleLabel label;
    const std::string& host = address->host();
    const std::string domain = registrableDomain(host);
    if (!domain.empty() && host.ends_with(domain)) {
        const std::string lead = host.substr(0, host.size() - domain.size());
        if (!lead.empty()) label.runs.push_back({lead, Tone::secondary});
        label.runs.push_back({domain, Tone::primary, true});
    } else {
        label.runs.push_back({host, Tone::primary, true});
    }
    if (address->path() != "/" && !address->path().empty()) label.runs.push_back({address->path(), Tone::secondary});
    return label;
}

std::string AddressBarContent::fillText(const std::optional<Url>& address) {
    if (auto query = searchQueryFromURL(address)) return query->first;
    return address ? address->absoluteString() : std::string();
}

bool AddressBarContent::hasSevereWarning(const std::vector<URLWarning>& warnings) {
    return std::ranges::any_of(warnings, [](URLWarning warning) {
        return warning == URLWarning::embeddedCredentials || warning == URLWarning::mixedScriptHost;
    });
}

std::string AddressBarContent::securitySymbol(SecurityState security) {
    switch (security) {
        case SecurityState::none: return "magnifyingglass";
        case SecurityState::secure: return "lock.fill";
        case SecurityState::mixed: return "lock.trianglebadge.exclamationmark";
        case SecurityState::insecure: return "exclamationmark.triangle.fill";
        case SecurityState::local: return "desktopcomputer";
    }
    return "magnifyingglass";
}

AddressBarContent::Indicator AddressBarContent::indicator(const std::optional<Url>& address, SecurityState security,
                                                          const std::vector<URLWarning>& warnings) {
    Indicator indicator;
    const bool severe = hasSevereWarning(warnings);
    // A severe warning outranks both the results page and the security state: a secure page with a
    // mixed-script host gets the orange triangle, while its tooltip still names the security
    // state.
    if (severe)
        indicator.symbol = "exclamationmark.triangle.fill";
    else if (isResultsPage(address))
        indicator.symbol = "magnifyingglass";
    else
        indicator.symbol = securitySymbol(security);

    if (severe || security == SecurityState::insecure)
        indicator.color = Color::orange;
    else if (security == SecurityState::mixed)
        indicator.color = Color::yellow;

    const std::string stateLabel = label(security);
    // A state with an empty label falls back to the search wording, so neither text is left empty.
    indicator.tooltip = stateLabel.empty() ? tr("Search or enter address") : stateLabel;
    indicator.accessibilityLabel = stateLabel.empty() ? tr("Search") : stateLabel;
    indicator.focusesField = security == SecurityState::none;
    return indicator;
}

bool AddressBarContent::showsAccessories(const std::optional<Url>& address, bool editing) {
    return address && !editing && !isResultsPage(address);
}

std::optional<std::string> AddressBarContent::zoomBadgeText(std::optional<double> pageZoom) {
    // lround has no defined result for NaN or infinity, so these stop here. A zoom of 0.995 lies
    // within the tolerance and shows no badge; 1.25 becomes "125 %".
    if (!pageZoom || !std::isfinite(*pageZoom)) return std::nullopt;
    if (*pageZoom >= 1 - kZoomTolerance && *pageZoom <= 1 + kZoomTolerance) return std::nullopt;
    // std::lround rounds halves away from zero.
    return trFormat("%s %", {std::to_string(std::lround(*pageZoom * 100))});
}

bool AddressBarContent::isBookmarked(BookmarkStore& bookmarks, const Url& address) {
    return !bookmarks.fetch("SELECT * FROM bookmarks WHERE is_folder = 0 AND url = ?", {address.absoluteString()}).empty();
}

std::string AddressBarContent::suggestionSymbol(AddressSuggestion::Kind kind) {
    switch (kind) {
        case AddressSuggestion::Kind::tab: return "square.on.square";
        case AddressSuggestion::Kind::search: return "magnifyingglass";
        case AddressSuggestion::Kind::pastSearch: return "clock.arrow.circlepath";
        case AddressSuggestion::Kind::address: return "globe";
        case AddressSuggestion::Kind::history: return "clock";
        case AddressSuggestion::Kind::bookmark: return "bookmark.fill";
    }
    return "globe";
}

}  // namespace quarn
