#pragma once

#include "app/AppSettings.hpp"
#include "app/HTTPCookie.hpp"
#include "base/Url.hpp"
#include "tabs/PermissionDecision.hpp"
#include "tabs/SecurityState.hpp"
#include "tabs/SitePermission.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarn {

// What the page-information panel shows, decided without GTK: the site line,
// the connection label, the permission pickers, the content-blocker button and
// the cookie rows.
struct PageInfoContent {
    enum class Tint { primary, green, orange };

    struct ConnectionLook {
        std::string text;
        std::string symbol;
        Tint tint = Tint::primary;
    };

    // One item of a permission picker.
    struct Choice {
        std::string tag;  // "default", "ask", "allow" or "deny"
        std::string title;
        bool operator==(const Choice&) const = default;
    };

    struct BlockerButton {
        std::string title;  // "On" or "Off"
        bool enabled = false;
        bool operator==(const BlockerButton&) const = default;
    };

    // The registrable domain of the address's host; "Local file" without a host.
    static std::string siteText(const Url& address);
    static ConnectionLook connection(SecurityState state);

    // The decision a site gets while none is stored for it.
    static PermissionDecision defaultDecision(SitePermission permission);
    static std::string symbol(SitePermission permission);
    // "Default (…)" first, then Ask (camera and microphone only), Allow, Deny.
    static std::vector<Choice> choices(SitePermission permission);
    // The picker's tag for a stored decision; "default" for none.
    static std::string tag(std::optional<PermissionDecision> decision);
    // The decision a picked tag stores; none (forget the decision) for any other tag.
    static std::optional<PermissionDecision> decision(std::string_view tag);

    // "On" while the blocker works for the site; disabled while it is off for all sites.
    static BlockerButton blockerButton(const AppSettings& settings, std::string_view host);

    // "Cookies (n)".
    static std::string cookiesCaption(size_t count);
    // Domain as stored, "Secure", "HttpOnly", then "until <date>" or "session",
    // joined by " · ".
    static std::string cookieDetails(const HTTPCookie& cookie);
    static std::string deleteCookieLabel(const HTTPCookie& cookie);
};

}  // namespace quarn
