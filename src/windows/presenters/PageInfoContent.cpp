/*
 * Turns a page's address, security state, permissions, blocker settings and cookies into the
 * texts, symbols and tints of a page information view, keeping no state. For permissions, choices
 * lists tags with their titles, tag finds the one that stands for a decision, and decision turns a
 * tag back into one. These three must agree on the raw names of PermissionDecision and on
 * "default", which stands for no decision of the site's own.
 */
#include "windows/presenters/PageInfoContent.hpp"

#include "base/I18n.hpp"
#include "base/LocaleFormat.hpp"
#include "tabs/SafetyRules.hpp"

namespace quarn {

std::string PageInfoContent::siteText(const Url& address) {
    // The missing host alone decides this, whatever the scheme of the address.
    if (address.host().empty()) return tr("Local file");
    return registrableDomain(address.host());
}

PageInfoContent::ConnectionLook PageInfoContent::connection(SecurityState state) {
    switch (state) {
        case SecurityState::none: return {label(state), "magnifyingglass", Tint::primary};
        case SecurityState::secure: return {label(state), "lock.fill", Tint::green};
        case SecurityState::mixed: return {label(state), "lock.trianglebadge.exclamationmark", Tint::primary};
        case SecurityState::insecure: return {label(state), "exclamationmark.triangle.fill", Tint::orange};
        case SecurityState::local: return {label(state), "desktopcomputer", Tint::primary};
    }
    // Reached only by a value that none of the cases names.
    return {};
}

PermissionDecision PageInfoContent::defaultDecision(SitePermission permission) {
    switch (permission) {
        case SitePermission::camera:
        case SitePermission::microphone: return PermissionDecision::ask;
        case SitePermission::popups: return PermissionDecision::deny;
        case SitePermission::javascript: return PermissionDecision::allow;
    }
    return PermissionDecision::ask;
}

std::string PageInfoContent::symbol(SitePermission permission) {
    switch (permission) {
        case SitePermission::camera: return "video";
        case SitePermission::microphone: return "mic";
        case SitePermission::popups: return "macwindow.on.rectangle";
        case SitePermission::javascript: return "curlybraces";
    }
    return {};
}

std::vector<PageInfoContent::Choice> PageInfoContent::choices(SitePermission permission) {
    std::vector<Choice> out;
    // The label spells out what the default amounts to: for the camera it holds the title of ask,
    // for pop-ups that of deny. A change in defaultDecision therefore changes this label too.
    out.push_back({"default", trFormat("Default (%s)", {title(defaultDecision(permission))})});
    const bool offersAsk = permission == SitePermission::camera || permission == SitePermission::microphone;
    for (const auto& item : enumCases(PermissionDecision{})) {
        // Pop-ups and JavaScript cannot be set to ask, so their list is the default followed by
        // the other decisions in the order of enumCases.
        if (item.value == PermissionDecision::ask && !offersAsk) continue;
        out.push_back({std::string(item.raw), title(item.value)});
    }
    return out;
}

std::string PageInfoContent::tag(std::optional<PermissionDecision> decision) {
    if (!decision) return "default";
    for (const auto& item : enumCases(PermissionDecision{}))
        if (item.value == *decision) return std::string(item.raw);
    return "default";
}

std::optional<PermissionDecision> PageInfoContent::decision(std::string_view tag) {
    for (const auto& item : enumCases(PermissionDecision{}))
        if (item.raw == tag) return item.value;
    // "default" and an unknown tag both end here and give no decision. No decision may therefore
    // have the raw name "default", or the two could not be told apart.
    return std::nullopt;
}

PageInfoContent::BlockerButton PageInfoContent::blockerButton(const AppSettings& settings, std::string_view host) {
    // Both must hold: the blocker is on as a whole and not disabled for this host. For a host
    // where it is disabled the label is Off, while the second value below still follows the
    // general setting and stays true.
    const bool active = settings.contentBlockerEnabled && !settings.isBlockerDisabled(host);
    return {active ? tr("On") : tr("Off"), settings.contentBlockerEnabled};
}

std::string PageInfoContent::cookiesCaption(size_t count) {
    // The count goes in as text already formatted by formatCount, although the placeholder is %d.
    return fillFormat(tr("Cookies (%d)"), {formatCount(static_cast<int64_t>(count))});
}

std::string PageInfoContent::cookieDetails(const HTTPCookie& cookie) {
    // "Secure", "HttpOnly" and the separator are protocol words: never translated.
    std::string out = cookie.domain;
    // Writes the separator only between parts, so a cookie with an empty domain does not begin
    // with one.
    auto add = [&out](const std::string& part) {
        if (!out.empty()) out += " · ";
        out += part;
    };
    if (cookie.secure) add("Secure");
    if (cookie.httpOnly) add("HttpOnly");
    // A cookie without an expiry date counts as a session cookie. A secure one of example.com
    // reads "example.com · Secure · session" in English.
    add(cookie.expires ? trFormat("until %s", {formatAbbreviatedDate(*cookie.expires)}) : tr("session"));
    return out;
}

std::string PageInfoContent::deleteCookieLabel(const HTTPCookie& cookie) {
    return trFormat("Delete cookie %s", {cookie.name});
}

}  // namespace quarn
