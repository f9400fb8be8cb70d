/*
 * Classifies a page's connection from its address and gives the resulting state a label. The
 * engine's content report matters for https alone, where it separates secure from mixed.
 */
#include "tabs/SecurityState.hpp"

#include "base/I18n.hpp"
#include "library/HostKind.hpp"

namespace quarn {

std::string label(SecurityState state) {
    switch (state) {
        case SecurityState::none: return {};
        case SecurityState::secure: return tr("Secure connection");
        case SecurityState::mixed: return tr("Connection partly insecure");
        case SecurityState::insecure: return tr("Connection not secure");
        case SecurityState::local: return tr("Local page");
    }
    return {};
}

SecurityState securityState(const std::optional<Url>& address, bool hasOnlySecureContent) {
    if (!address || address->scheme().empty()) return SecurityState::none;
    const std::string& scheme = address->scheme();  // lower-case
    if (scheme == "https") return hasOnlySecureContent ? SecurityState::secure : SecurityState::mixed;
    // The host decides here: plain http to a local host counts as local, to another host as
    // insecure.
    if (scheme == "http")
        return hostKind(address->host()) == HostKind::local ? SecurityState::local : SecurityState::insecure;
    if (scheme == "file") return SecurityState::local;
    // Other schemes, such as about, get no state and therefore an empty label.
    return SecurityState::none;
}

}  // namespace quarn
