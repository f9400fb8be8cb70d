/*
 * Turns a permission decision into its localised label; a value matching no case leaves the switch
 * and gives an empty string.
 */
#include "tabs/PermissionDecision.hpp"

#include "base/I18n.hpp"

namespace quarn {

std::string title(PermissionDecision decision) {
    switch (decision) {
    case PermissionDecision::ask: return tr("Ask");
    case PermissionDecision::allow: return tr("Allow");
    case PermissionDecision::deny: return tr("Deny");
    }
    return {};
}

}  // namespace quarn
